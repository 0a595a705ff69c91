// Editing operations of TextBuffer. Undo keeps full copies of the lines (at most
// max_undo_steps); runs of short typing at one place share a single step.
#include "tenopenno/text_buffer.hpp"

#include <algorithm>
#include <cctype>

namespace tenopenno {

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

int32_t next_char_start(std::string_view line, int32_t column) {
    const auto size = static_cast<int32_t>(line.size());
    if (column >= size) return size;
    ++column;
    while (column < size && is_continuation_byte(static_cast<unsigned char>(line[static_cast<std::size_t>(column)]))) ++column;
    return column;
}

int32_t previous_char_start(std::string_view line, int32_t column) {
    if (column <= 0) return 0;
    --column;
    while (column > 0 && column < static_cast<int32_t>(line.size()) &&
           is_continuation_byte(static_cast<unsigned char>(line[static_cast<std::size_t>(column)])))
        --column;
    return column;
}

int32_t char_start_at_or_before(std::string_view line, int32_t column) {
    column = std::clamp(column, 0, static_cast<int32_t>(line.size()));
    while (column > 0 && column < static_cast<int32_t>(line.size()) &&
           is_continuation_byte(static_cast<unsigned char>(line[static_cast<std::size_t>(column)])))
        --column;
    return column;
}

namespace {

bool is_word_byte(unsigned char byte) { return std::isalnum(byte) || byte == '_' || byte >= 0x80; }

}

std::string TextBuffer::text() const {
    std::string joined;
    std::size_t size = lines.size();
    for (const auto& line : lines) size += line.size();
    joined.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

TextRange TextBuffer::selection_range() const {
    if (anchor <= cursor) return {anchor, cursor};
    return {cursor, anchor};
}

std::string TextBuffer::selected_text() const {
    if (!has_selection()) return {};
    const auto [start, end] = selection_range();
    const std::string& first = line_at(start.line);
    if (start.line == end.line)
        return first.substr(static_cast<std::size_t>(start.column), static_cast<std::size_t>(end.column - start.column));
    std::string out = first.substr(static_cast<std::size_t>(start.column));
    for (int32_t line = start.line + 1; line < end.line; ++line) {
        out += '\n';
        out += line_at(line);
    }
    out += '\n';
    out += line_at(end.line).substr(0, static_cast<std::size_t>(end.column));
    return out;
}

void TextBuffer::select_all() {
    anchor = {0, 0};
    cursor = {last_line(), line_length(last_line())};
}

void TextBuffer::clamp_cursor() {
    if (lines.empty()) lines.emplace_back();
    for (TextPos* pos : {&cursor, &anchor}) {
        pos->line = std::clamp(pos->line, 0, last_line());
        pos->column = std::clamp(pos->column, 0, line_length(pos->line));
    }
}

void TextBuffer::mark_changed() {
    dirty = true;
    ++edit_count;
    preferred_column = -1;
}

void TextBuffer::delete_selection() {
    if (!has_selection()) return;
    const auto [start, end] = selection_range();
    std::string joined = line_at(start.line).substr(0, static_cast<std::size_t>(start.column));
    joined += std::string_view(line_at(end.line)).substr(static_cast<std::size_t>(end.column));
    line_at(start.line) = std::move(joined);
    lines.erase(lines.begin() + start.line + 1, lines.begin() + end.line + 1);
    cursor = anchor = start;
    mark_changed();
}

void TextBuffer::set_cursor(int32_t line, int32_t column, bool extend) {
    cursor = {line, column};
    clamp_cursor();
    if (!extend) anchor = cursor;
    preferred_column = -1;
}

void TextBuffer::finish_move(bool extend) {
    if (!extend) anchor = cursor;
    preferred_column = -1;
}

void TextBuffer::move_horizontal(bool forward, bool extend) {
    if (!extend && has_selection()) {
        const auto [start, end] = selection_range();
        cursor = anchor = forward ? end : start;
        preferred_column = -1;
        return;
    }
    const std::string& line = line_at(cursor.line);
    if (forward) {
        if (cursor.column < line_length(cursor.line))
            cursor.column = next_char_start(line, cursor.column);
        else if (cursor.line < last_line())
            cursor = {cursor.line + 1, 0};
    } else {
        if (cursor.column > 0)
            cursor.column = previous_char_start(line, cursor.column);
        else if (cursor.line > 0)
            cursor = {cursor.line - 1, line_length(cursor.line - 1)};
    }
    finish_move(extend);
}

void TextBuffer::move_word(bool forward, bool extend) {
    const std::string& line = line_at(cursor.line);
    const auto size = static_cast<int32_t>(line.size());
    auto byte = [&](int32_t i) { return static_cast<unsigned char>(line[static_cast<std::size_t>(i)]); };
    if ((forward && cursor.column >= size) || (!forward && cursor.column <= 0)) {
        move_horizontal(forward, extend);
        return;
    }
    int32_t column = cursor.column;
    if (forward) {
        while (column < size && !is_word_byte(byte(column))) ++column;
        while (column < size && is_word_byte(byte(column))) ++column;
    } else {
        while (column > 0 && !is_word_byte(byte(column - 1))) --column;
        while (column > 0 && is_word_byte(byte(column - 1))) --column;
    }
    cursor.column = column;
    finish_move(extend);
}

void TextBuffer::move_line_edge(bool to_end, bool extend) {
    cursor.column = to_end ? line_length(cursor.line) : 0;
    finish_move(extend);
}

void TextBuffer::move_document_edge(bool to_end, bool extend) {
    cursor = to_end ? TextPos{last_line(), line_length(last_line())} : TextPos{0, 0};
    finish_move(extend);
}

void TextBuffer::go_to_column_on_line(int32_t line) {
    const int32_t column = std::min(line_length(line), preferred_column);
    cursor = {line, char_start_at_or_before(line_at(line), column)};
}

void TextBuffer::move_vertical(bool down, bool extend) {
    if (preferred_column < 0) preferred_column = cursor.column;
    if (!down && cursor.line == 0)
        cursor.column = 0;
    else if (down && cursor.line == last_line())
        cursor.column = line_length(cursor.line);
    else
        go_to_column_on_line(cursor.line + (down ? 1 : -1));
    if (!extend) anchor = cursor;
}

void TextBuffer::move_page(bool down, int32_t count, bool extend) {
    count = std::max(count, 1);
    const int64_t target = static_cast<int64_t>(cursor.line) + (down ? count : -static_cast<int64_t>(count));
    if (preferred_column < 0) preferred_column = cursor.column;
    go_to_column_on_line(static_cast<int32_t>(std::clamp<int64_t>(target, 0, last_line())));
    if (!extend) anchor = cursor;
}

void TextBuffer::push_undo() {
    undo_stack.push_back({lines, cursor});
    if (undo_stack.size() > max_undo_steps) undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
}

void TextBuffer::insert_text(std::string_view text) {
    if (text.empty()) return;
    const bool typing = text.size() <= 4 && text.find('\n') == std::string_view::npos;
    const bool continues_run = typing && !has_selection() && cursor == typing_at;
    if (!continues_run) push_undo();
    delete_selection();

    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '\n')
            pieces.emplace_back();
        else if (c != '\r')
            pieces.back() += c;
    }
    std::string& line = line_at(cursor.line);
    std::string tail = line.substr(static_cast<std::size_t>(cursor.column));
    line.resize(static_cast<std::size_t>(cursor.column));
    line += pieces.front();
    if (pieces.size() == 1) {
        cursor.column = static_cast<int32_t>(line.size());
        line += tail;
    } else {
        lines.insert(lines.begin() + cursor.line + 1, std::make_move_iterator(pieces.begin() + 1),
                     std::make_move_iterator(pieces.end()));
        cursor.line += static_cast<int32_t>(pieces.size()) - 1;
        std::string& last = line_at(cursor.line);
        cursor.column = static_cast<int32_t>(last.size());
        last += tail;
    }
    mark_changed();
    anchor = cursor;
    typing_at = typing ? cursor : no_text_pos;
}

void TextBuffer::insert_tab() { insert_text("  "); }

void TextBuffer::insert_newline() {
    push_undo();
    typing_at = no_text_pos;
    delete_selection();
    std::string& line = line_at(cursor.line);
    std::string tail = line.substr(static_cast<std::size_t>(cursor.column));
    line.resize(static_cast<std::size_t>(cursor.column));
    const std::size_t indent_length = std::min(line.find_first_not_of(" \t"), line.size());
    std::string next = line.substr(0, indent_length) + tail;
    lines.insert(lines.begin() + cursor.line + 1, std::move(next));
    cursor = anchor = {cursor.line + 1, static_cast<int32_t>(indent_length)};
    mark_changed();
}

void TextBuffer::delete_forward() {
    typing_at = no_text_pos;
    if (has_selection()) {
        push_undo();
        delete_selection();
        return;
    }
    std::string& line = line_at(cursor.line);
    if (cursor.column < line_length(cursor.line)) {
        push_undo();
        const int32_t end = next_char_start(line, cursor.column);
        line.erase(static_cast<std::size_t>(cursor.column), static_cast<std::size_t>(end - cursor.column));
    } else if (cursor.line == last_line()) {
        return;
    } else {
        push_undo();
        line += line_at(cursor.line + 1);
        lines.erase(lines.begin() + cursor.line + 1);
    }
    mark_changed();
    anchor = cursor;
}

void TextBuffer::delete_backward() {
    typing_at = no_text_pos;
    if (has_selection()) {
        push_undo();
        delete_selection();
        return;
    }
    if (cursor == TextPos{0, 0}) return;
    push_undo();
    if (cursor.column == 0) {
        const int32_t previous = cursor.line - 1;
        const int32_t joint = line_length(previous);
        line_at(previous) += line_at(cursor.line);
        lines.erase(lines.begin() + cursor.line);
        cursor = {previous, joint};
    } else {
        std::string& line = line_at(cursor.line);
        const int32_t start = previous_char_start(line, cursor.column);
        line.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(cursor.column - start));
        cursor.column = start;
    }
    mark_changed();
    anchor = cursor;
}

void TextBuffer::restore(std::vector<UndoSnapshot>& from, std::vector<UndoSnapshot>& to) {
    typing_at = no_text_pos;
    if (from.empty()) return;
    to.push_back({lines, cursor});
    lines = std::move(from.back().lines);
    cursor = from.back().cursor;
    from.pop_back();
    clamp_cursor();
    anchor = cursor;
    mark_changed();
}

void TextBuffer::undo() { restore(undo_stack, redo_stack); }

void TextBuffer::redo() { restore(redo_stack, undo_stack); }

void TextBuffer::set_text(std::string_view text) {
    lines.assign(1, std::string{});
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    ++edit_count;
    dirty = false;
    loaded = true;
    scroll_y = 0.0f;
    preferred_column = -1;
    cursor = anchor = {0, 0};
    typing_at = no_text_pos;
    undo_stack.clear();
    redo_stack.clear();
}

}
