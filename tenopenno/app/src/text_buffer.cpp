// Editing operations of TextBuffer. Every change of the text replaces a range of lines through
// replace_lines, which records the lines it removes in the newest undo step (at most
// max_undo_steps steps); runs of short typing at one place share a single step.
#include "tenopenno/text_buffer.hpp"

#include "teno_base/text.hpp"

#include <algorithm>
#include <cctype>

namespace tenopenno {

using teno_base::text::is_continuation_byte;

int32_t next_char_start(std::string_view line, int32_t column)
{
    const auto size = static_cast<int32_t>(line.size());
    if (column >= size)
        return size;
    ++column;
    while (column < size && is_continuation_byte(line[static_cast<std::size_t>(column)]))
        ++column;
    return column;
}

int32_t previous_char_start(std::string_view line, int32_t column)
{
    if (column <= 0)
        return 0;
    --column;
    while (column > 0 && column < static_cast<int32_t>(line.size())
        && is_continuation_byte(line[static_cast<std::size_t>(column)]))
        --column;
    return column;
}

int32_t char_start_at_or_before(std::string_view line, int32_t column)
{
    column = std::clamp(column, 0, static_cast<int32_t>(line.size()));
    while (column > 0 && column < static_cast<int32_t>(line.size())
        && is_continuation_byte(line[static_cast<std::size_t>(column)]))
        --column;
    return column;
}

namespace {

bool is_word_byte(unsigned char byte) { return std::isalnum(byte) || byte == '_' || byte >= 0x80; }

constexpr std::string_view byte_order_mark_bytes = "\xEF\xBB\xBF";

}

std::string TextBuffer::text(std::size_t spare) const { return joined_lines(m_lines.chunks(), spare); }

std::string TextBuffer::file_bytes() const { return file_bytes_of(m_lines.chunks(), byte_order_mark); }

std::string file_bytes_of(const LineChunks& chunks, bool byte_order_mark)
{
    std::string bytes;
    std::size_t size = byte_order_mark ? byte_order_mark_bytes.size() : 0;
    for (const auto& chunk : chunks)
        size += chunk->end - chunk->begin;
    bytes.reserve(size);
    if (byte_order_mark)
        bytes += byte_order_mark_bytes;
    for (const auto& chunk : chunks)
        bytes.append(*chunk->bytes, chunk->begin, chunk->end - chunk->begin);
    return bytes;
}

TextRange TextBuffer::selection_range() const
{
    if (anchor <= cursor)
        return { anchor, cursor };
    return { cursor, anchor };
}

std::string TextBuffer::selected_text() const
{
    if (!has_selection())
        return {};
    const auto [start, end] = selection_range();
    const std::string_view first = line(start.line);
    if (start.line == end.line)
        return std::string(
            first.substr(static_cast<std::size_t>(start.column), static_cast<std::size_t>(end.column - start.column)));
    std::string out(first.substr(static_cast<std::size_t>(start.column)));
    for (int32_t line = start.line + 1; line < end.line; ++line) {
        out += '\n';
        out += this->line(line);
    }
    out += '\n';
    out += line(end.line).substr(0, static_cast<std::size_t>(end.column));
    return out;
}

std::size_t TextBuffer::selected_size() const
{
    if (!has_selection())
        return 0;
    const auto [start, end] = selection_range();
    // Every line from the start's to the end's, less what lies before the start and after the
    // end, and a line feed between each two.
    std::size_t size = static_cast<std::size_t>(end.line - start.line);
    for (int32_t line = start.line; line <= end.line; ++line)
        size += this->line(line).size();
    return size - static_cast<std::size_t>(start.column)
        - (line(end.line).size() - static_cast<std::size_t>(end.column));
}

void TextBuffer::select_all()
{
    anchor = { 0, 0 };
    cursor = { last_line(), line_length(last_line()) };
}

void TextBuffer::clamp_cursor()
{
    for (TextPos* pos : { &cursor, &anchor }) {
        pos->line = std::clamp(pos->line, 0, last_line());
        pos->column = std::clamp(pos->column, 0, line_length(pos->line));
    }
}

void TextBuffer::mark_changed()
{
    dirty = true;
    ++edit_count;
    preferred_column = -1;
}

LineChange TextBuffer::apply(LineChange change)
{
    LineChange inverse { change.at, static_cast<int32_t>(change.lines.size()), {}, {} };
    m_lines.replace(change.at, change.count, change.lines, change.ends, &inverse.lines, &inverse.ends);
    if (recent_splices.size() == recent_splices_kept)
        recent_splices.erase(recent_splices.begin());
    recent_splices.push_back({ change.at, change.count, inverse.count });
    ++splice_count;
    return inverse;
}

void TextBuffer::replace_lines(int32_t at, int32_t count, std::vector<std::string> new_lines,
    std::vector<LineEnd> new_ends)
{
    LineChange inverse = apply({ at, count, std::move(new_lines), std::move(new_ends) });
    if (undo_stack.empty())
        return; // nothing to undo back to: the text was just set
    redo_stack.clear();
    auto& changes = undo_stack.back().changes;
    // Typing that rewrites exactly the lines of the step's last change extends that change.
    if (!changes.empty() && changes.back().at == at && changes.back().count == count) {
        changes.back().count = inverse.count;
        return;
    }
    changes.push_back(std::move(inverse));
}

void TextBuffer::delete_selection()
{
    if (!has_selection())
        return;
    const auto [start, end] = selection_range();
    std::string joined(line(start.line).substr(0, static_cast<std::size_t>(start.column)));
    joined += line(end.line).substr(static_cast<std::size_t>(end.column));
    const LineEnd end_break = line_end(end.line);
    replace_lines(start.line, end.line - start.line + 1, { std::move(joined) }, { end_break });
    cursor = anchor = start;
    mark_changed();
}

void TextBuffer::set_cursor(int32_t line, int32_t column, bool extend)
{
    cursor = { line, column };
    clamp_cursor();
    if (!extend)
        anchor = cursor;
    preferred_column = -1;
}

void TextBuffer::finish_move(bool extend)
{
    if (!extend)
        anchor = cursor;
    preferred_column = -1;
}

void TextBuffer::move_horizontal(bool forward, bool extend)
{
    if (!extend && has_selection()) {
        const auto [start, end] = selection_range();
        cursor = anchor = forward ? end : start;
        preferred_column = -1;
        return;
    }
    const std::string_view line = this->line(cursor.line);
    if (forward) {
        if (cursor.column < line_length(cursor.line))
            cursor.column = next_char_start(line, cursor.column);
        else if (cursor.line < last_line())
            cursor = { cursor.line + 1, 0 };
    } else {
        if (cursor.column > 0)
            cursor.column = previous_char_start(line, cursor.column);
        else if (cursor.line > 0)
            cursor = { cursor.line - 1, line_length(cursor.line - 1) };
    }
    finish_move(extend);
}

void TextBuffer::move_word(bool forward, bool extend)
{
    const std::string_view line = this->line(cursor.line);
    const auto size = static_cast<int32_t>(line.size());
    auto byte = [&](int32_t i) { return static_cast<unsigned char>(line[static_cast<std::size_t>(i)]); };
    if ((forward && cursor.column >= size) || (!forward && cursor.column <= 0)) {
        move_horizontal(forward, extend);
        return;
    }
    int32_t column = cursor.column;
    if (forward) {
        while (column < size && !is_word_byte(byte(column)))
            ++column;
        while (column < size && is_word_byte(byte(column)))
            ++column;
    } else {
        while (column > 0 && !is_word_byte(byte(column - 1)))
            --column;
        while (column > 0 && is_word_byte(byte(column - 1)))
            --column;
    }
    cursor.column = column;
    finish_move(extend);
}

void TextBuffer::move_line_edge(bool to_end, bool extend)
{
    cursor.column = to_end ? line_length(cursor.line) : 0;
    finish_move(extend);
}

void TextBuffer::move_document_edge(bool to_end, bool extend)
{
    cursor = to_end ? TextPos { last_line(), line_length(last_line()) } : TextPos { 0, 0 };
    finish_move(extend);
}

void TextBuffer::go_to_column_on_line(int32_t line)
{
    const int32_t column = std::min(line_length(line), preferred_column);
    cursor = { line, char_start_at_or_before(this->line(line), column) };
}

void TextBuffer::move_vertical(bool down, bool extend)
{
    if (preferred_column < 0)
        preferred_column = cursor.column;
    if (!down && cursor.line == 0)
        cursor.column = 0;
    else if (down && cursor.line == last_line())
        cursor.column = line_length(cursor.line);
    else
        go_to_column_on_line(cursor.line + (down ? 1 : -1));
    if (!extend)
        anchor = cursor;
}

void TextBuffer::move_page(bool down, int32_t count, bool extend)
{
    count = std::max(count, 1);
    const int64_t target = static_cast<int64_t>(cursor.line) + (down ? count : -static_cast<int64_t>(count));
    if (preferred_column < 0)
        preferred_column = cursor.column;
    go_to_column_on_line(static_cast<int32_t>(std::clamp<int64_t>(target, 0, last_line())));
    if (!extend)
        anchor = cursor;
}

void TextBuffer::push_undo()
{
    undo_stack.push_back({ {}, cursor });
    if (undo_stack.size() > max_undo_steps)
        undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
}

void TextBuffer::insert_text(std::string_view text)
{
    if (text.empty())
        return;
    const bool typing = text.size() <= 4 && text.find('\n') == std::string_view::npos;
    const bool continues_run = typing && !has_selection() && cursor == typing_at;
    if (!continues_run)
        push_undo();
    delete_selection();

    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '\n')
            pieces.emplace_back();
        else if (c != '\r')
            pieces.back() += c;
    }
    const std::string_view line = this->line(cursor.line);
    const auto column = static_cast<std::size_t>(cursor.column);
    pieces.front().insert(0, line, 0, column);
    const int32_t at = cursor.line;
    cursor.line += static_cast<int32_t>(pieces.size()) - 1;
    cursor.column = static_cast<int32_t>(pieces.back().size());
    pieces.back().append(line, column);
    std::vector<LineEnd> ends(pieces.size(), new_line_end);
    ends.back() = line_end(at);
    replace_lines(at, 1, std::move(pieces), std::move(ends));
    mark_changed();
    anchor = cursor;
    typing_at = typing ? cursor : no_text_pos;
}

void TextBuffer::insert_tab() { insert_text("  "); }

void TextBuffer::insert_newline()
{
    push_undo();
    typing_at = no_text_pos;
    delete_selection();
    const std::string_view line = this->line(cursor.line);
    std::string head(line.substr(0, static_cast<std::size_t>(cursor.column)));
    const std::size_t indent_length = std::min(head.find_first_not_of(" \t"), head.size());
    std::string next = head.substr(0, indent_length);
    next.append(line, static_cast<std::size_t>(cursor.column));
    const LineEnd old_break = line_end(cursor.line);
    replace_lines(cursor.line, 1, { std::move(head), std::move(next) }, { new_line_end, old_break });
    cursor = anchor = { cursor.line + 1, static_cast<int32_t>(indent_length) };
    mark_changed();
}

void TextBuffer::delete_forward()
{
    typing_at = no_text_pos;
    if (has_selection()) {
        push_undo();
        delete_selection();
        return;
    }
    const std::string_view line = this->line(cursor.line);
    if (cursor.column < line_length(cursor.line)) {
        push_undo();
        const int32_t end = next_char_start(line, cursor.column);
        std::string shorter(line);
        shorter.erase(static_cast<std::size_t>(cursor.column), static_cast<std::size_t>(end - cursor.column));
        replace_lines(cursor.line, 1, { std::move(shorter) }, { line_end(cursor.line) });
    } else if (cursor.line == last_line()) {
        return;
    } else {
        push_undo();
        join_with_next(cursor.line);
    }
    mark_changed();
    anchor = cursor;
}

void TextBuffer::delete_backward()
{
    typing_at = no_text_pos;
    if (has_selection()) {
        push_undo();
        delete_selection();
        return;
    }
    if (cursor == TextPos { 0, 0 })
        return;
    push_undo();
    if (cursor.column == 0) {
        const int32_t previous = cursor.line - 1;
        const int32_t joint = line_length(previous);
        join_with_next(previous);
        cursor = { previous, joint };
    } else {
        const std::string_view line = this->line(cursor.line);
        const int32_t start = previous_char_start(line, cursor.column);
        std::string shorter(line);
        shorter.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(cursor.column - start));
        replace_lines(cursor.line, 1, { std::move(shorter) }, { line_end(cursor.line) });
        cursor.column = start;
    }
    mark_changed();
    anchor = cursor;
}

void TextBuffer::join_with_next(int32_t line)
{
    std::string joined(this->line(line));
    joined += this->line(line + 1);
    replace_lines(line, 2, { std::move(joined) }, { line_end(line + 1) });
}

// Undoing a step applies its recorded inverses newest first; what they give back is the step that
// redoes it, kept in the same order so that the mirror walk works both ways.
void TextBuffer::restore(std::vector<UndoStep>& from, std::vector<UndoStep>& to)
{
    typing_at = no_text_pos;
    if (from.empty())
        return;
    UndoStep step = std::move(from.back());
    from.pop_back();
    UndoStep mirror { {}, cursor };
    mirror.changes.reserve(step.changes.size());
    for (auto change = step.changes.rbegin(); change != step.changes.rend(); ++change)
        mirror.changes.push_back(apply(std::move(*change)));
    to.push_back(std::move(mirror));
    cursor = step.cursor;
    clamp_cursor();
    anchor = cursor;
    mark_changed();
}

void TextBuffer::undo() { restore(undo_stack, redo_stack); }

void TextBuffer::redo() { restore(redo_stack, undo_stack); }

LoadedText::LoadedText(std::string bytes) : byte_order_mark(std::string_view(bytes).starts_with(byte_order_mark_bytes))
{
    lines.assign(std::move(bytes), byte_order_mark ? byte_order_mark_bytes.size() : 0);
}

void TextBuffer::set_text(LoadedText text)
{
    byte_order_mark = text.byte_order_mark;
    m_lines = std::move(text.lines);
    new_line_end = line_end(0) == LineEnd::None ? LineEnd::Lf : line_end(0);
    ++edit_count;
    ++splice_count;
    recent_splices.clear();
    dirty = false;
    loaded = true;
    scroll_y = 0.0f;
    preferred_column = -1;
    cursor = anchor = { 0, 0 };
    typing_at = no_text_pos;
    undo_stack.clear();
    redo_stack.clear();
}

}
