// EditorView: the per-line wrap cache, the pane geometry, hit tests and event handling.
// Drawing is in editor_view_render.cpp.
#include "tenopenno/editor_view.hpp"

#include "tenopenno/clipboard_copy.hpp"
#include "tenopenno/soft_wrap.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace tenopenno {

namespace {

constexpr uint64_t caret_half_period_ms = 500;

}

uint64_t EditorView::blink_phase(uint64_t now) const
{
    const uint64_t elapsed = now > blink_start ? now - blink_start : 0;
    return std::min(elapsed, blink_for_ms) / caret_half_period_ms;
}

bool EditorView::caret_shown(uint64_t now) const
{
    const uint64_t elapsed = now > blink_start ? now - blink_start : 0;
    return elapsed >= blink_for_ms || (elapsed / caret_half_period_ms) % 2 == 0;
}

uint64_t EditorView::next_blink_change(uint64_t now) const
{
    const uint64_t elapsed = now > blink_start ? now - blink_start : 0;
    if (elapsed >= blink_for_ms)
        return 0;
    return blink_start + (elapsed / caret_half_period_ms + 1) * caret_half_period_ms;
}

void LineLayout::clear()
{
    text_hash = 0;
    text_size = 0;
    row_starts.clear();
    rendered_rows.clear();
    number_label = {};
    valid = false;
}

EditorView::~EditorView() { invalidate(); }

bool EditorView::open_font(SDL_Renderer*, const std::string& fonts_dir, float size)
{
    const std::string path = fonts_dir + "/JetBrainsMonoNerdFont-Regular.ttf";
    font.reset(TTF_OpenFont(path.c_str(), size));
    if (!font) {
        SDL_Log("Editor: failed to load font %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    int w = 0, h = 0;
    glyph_width = TTF_GetStringSize(font.get(), "0", 1, &w, &h) && w > 0 ? static_cast<float>(w) : 8.0f;
    return true;
}

void EditorView::invalidate()
{
    line_layouts.clear();
    layout_edit_count = 0;
    wrap_columns = 0;
    total_rows = 0;
}

float EditorView::char_width() const { return glyph_width > 0 ? glyph_width : 8.0f; }

float EditorView::line_height() const
{
    const int height = font ? TTF_GetFontHeight(font.get()) : 0;
    return height > 0 ? static_cast<float>(height + 2) : 18.0f;
}

int32_t EditorView::visible_lines(const SDL_FRect& pane) const
{
    return std::max(1, static_cast<int32_t>((pane.h - 16) / line_height()));
}

float EditorView::gutter_width(const TextBuffer& buffer) const
{
    int32_t digits = 1;
    for (std::size_t count = buffer.lines.size(); count >= 10; count /= 10)
        ++digits;
    return static_cast<float>(std::max(digits, 2)) * char_width() + 20;
}

float EditorView::max_scroll(const SDL_FRect& pane) const
{
    return std::max(0.0f, static_cast<float>(total_rows) * line_height() - (pane.h - 16));
}

int32_t EditorView::wrap_columns_for(const TextBuffer& buffer, const SDL_FRect& pane) const
{
    return std::max(8, static_cast<int32_t>((pane.w - gutter_width(buffer) - 10 - 14) / char_width()));
}

void EditorView::layout(const TextBuffer& buffer, const SDL_FRect& pane)
{
    const int32_t columns = wrap_columns_for(buffer, pane);
    if (buffer.edit_count == layout_edit_count && columns == wrap_columns && line_layouts.size() == buffer.lines.size())
        return;
    line_layouts.resize(buffer.lines.size());
    total_rows = 0;
    for (std::size_t i = 0; i < buffer.lines.size(); ++i) {
        LineLayout& entry = line_layouts[i];
        const std::string& text = buffer.lines[i];
        const auto size = static_cast<int32_t>(text.size());
        if (!entry.valid || columns != wrap_columns || entry.text_size != size
            || entry.text_hash != std::hash<std::string_view> {}(text)) {
            entry.clear();
            entry.text_hash = std::hash<std::string_view> {}(text);
            entry.text_size = size;
            entry.row_starts = wrap_line(text, columns);
            entry.valid = true;
        }
        total_rows += static_cast<int32_t>(entry.row_starts.size());
    }
    layout_edit_count = buffer.edit_count;
    wrap_columns = columns;
}

int32_t EditorView::rows_of_line(int32_t line) const
{
    if (line < 0 || line >= static_cast<int32_t>(line_layouts.size()))
        return 1;
    return std::max<int32_t>(1, static_cast<int32_t>(line_layouts[static_cast<std::size_t>(line)].row_starts.size()));
}

int32_t EditorView::rows_before_line(int32_t line) const
{
    int32_t rows = 0;
    for (int32_t i = 0; i < line; ++i)
        rows += rows_of_line(i);
    return rows;
}

int32_t EditorView::visual_row_of(int32_t line, int32_t column) const
{
    if (line < 0 || line >= static_cast<int32_t>(line_layouts.size()))
        return 0;
    const auto& starts = line_layouts[static_cast<std::size_t>(line)].row_starts;
    int32_t row = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (starts[i] <= column)
            row = static_cast<int32_t>(i);
    return rows_before_line(line) + row;
}

std::pair<int32_t, int32_t> EditorView::row_range(int32_t line, int32_t row) const
{
    const LineLayout& entry = line_layouts[static_cast<std::size_t>(line)];
    if (entry.row_starts.empty())
        return { 0, entry.text_size };
    const auto index = static_cast<std::size_t>(row);
    const int32_t start = entry.row_starts[index];
    const int32_t end = index + 1 < entry.row_starts.size() ? entry.row_starts[index + 1] : entry.text_size;
    return { start, end };
}

TextPos EditorView::position_at(const TextBuffer& buffer, int32_t row, int32_t chars) const
{
    // The wrap is of this buffer (layout() ran since its last edit), so the counts agree.
    const auto lines = static_cast<int32_t>(std::min(line_layouts.size(), buffer.lines.size()));
    if (lines == 0)
        return { 0, 0 };
    row = std::max(row, 0);
    for (int32_t line = 0; line < lines; ++line) {
        const int32_t rows = rows_of_line(line);
        if (row < rows) {
            const auto [start, end] = row_range(line, row);
            return { line, utf8_advance_chars(buffer.lines[static_cast<std::size_t>(line)], start, end, chars) };
        }
        row -= rows;
    }
    return { lines - 1, line_layouts[static_cast<std::size_t>(lines - 1)].text_size };
}

void EditorView::move_cursor_row(TextBuffer& buffer, bool down, bool extend)
{
    const int32_t row = visual_row_of(buffer.cursor.line, buffer.cursor.column);
    if (buffer.preferred_column < 0) {
        const int32_t row_in_line = row - rows_before_line(buffer.cursor.line);
        const int32_t start = buffer.cursor.line < static_cast<int32_t>(line_layouts.size())
            ? row_range(buffer.cursor.line, row_in_line).first
            : 0;
        buffer.preferred_column =
            utf8_count_chars(buffer.lines[static_cast<std::size_t>(buffer.cursor.line)], start, buffer.cursor.column);
    }
    const int32_t target = row + (down ? 1 : -1);
    if (target >= 0 && target < total_rows) {
        buffer.cursor = position_at(buffer, target, buffer.preferred_column);
        buffer.clamp_cursor();
        if (!extend)
            buffer.anchor = buffer.cursor;
        return;
    }
    const auto last = static_cast<int32_t>(buffer.lines.size()) - 1;
    buffer.cursor = down ? TextPos { last, buffer.line_length(last) } : TextPos { 0, 0 };
    if (!extend)
        buffer.anchor = buffer.cursor;
    buffer.preferred_column = -1;
}

void EditorView::scroll_to_cursor(TextBuffer& buffer, const SDL_FRect& pane)
{
    const float lh = line_height();
    const float y = static_cast<float>(visual_row_of(buffer.cursor.line, buffer.cursor.column)) * lh;
    const float viewport = pane.h - 16;
    if (buffer.scroll_y > y)
        buffer.scroll_y = y;
    else if (y + lh > buffer.scroll_y + viewport)
        buffer.scroll_y = y + lh - viewport;
    buffer.scroll_y = std::clamp(buffer.scroll_y, 0.0f, max_scroll(pane));
}

ScrollThumb EditorView::scroll_thumb(const TextBuffer& buffer, const SDL_FRect& pane) const
{
    const float track = std::max(0.0f, pane.h - 6);
    const float viewport = pane.h - 16;
    const float overflow = max_scroll(pane);
    ScrollThumb thumb;
    thumb.length = std::min(track, std::max(28.0f, track * viewport / (viewport + overflow)));
    thumb.free = track - thumb.length;
    const float position = overflow > 0 ? std::clamp(buffer.scroll_y / overflow, 0.0f, 1.0f) : 0.0f;
    thumb.top = pane.y + 3 + thumb.free * position;
    return thumb;
}

namespace {

bool in_pane(const SDL_FRect& pane, float x, float y)
{
    return x >= pane.x && x < pane.x + pane.w && y >= pane.y && y < pane.y + pane.h;
}

bool in_scrollbar_zone(const SDL_FRect& pane, float x, float y)
{
    return x >= pane.x + pane.w - 14 && x <= pane.x + pane.w && y >= pane.y && y <= pane.y + pane.h;
}

}

void EditorView::drag_thumb_to(float y, TextBuffer& buffer, const SDL_FRect& pane)
{
    const ScrollThumb thumb = scroll_thumb(buffer, pane);
    if (thumb.free <= 0) {
        buffer.scroll_y = 0;
        return;
    }
    buffer.scroll_y = std::clamp((y - scrollbar_grab - (pane.y + 3)) / thumb.free, 0.0f, 1.0f) * max_scroll(pane);
}

TextPos EditorView::position_under(float x, float y, const TextBuffer& buffer, const SDL_FRect& pane) const
{
    const auto row = static_cast<int32_t>((y - pane.y - 8 + buffer.scroll_y) / line_height());
    const float text_left = pane.x + gutter_width(buffer) + 10;
    const auto column = std::max(0, static_cast<int32_t>(0.5f + (x - text_left) / char_width()));
    return position_at(buffer, std::clamp(row, 0, std::max(0, total_rows - 1)), column);
}

void EditorView::press(float x, float y, TextBuffer& buffer, const SDL_FRect& pane)
{
    if (max_scroll(pane) > 0.5f && in_scrollbar_zone(pane, x, y)) {
        const ScrollThumb thumb = scroll_thumb(buffer, pane);
        if (y >= thumb.top && y <= thumb.top + thumb.length) {
            scrollbar_grab = y - thumb.top;
        } else {
            scrollbar_grab = thumb.length / 2;
            drag_thumb_to(y, buffer, pane);
        }
        scrollbar_dragging = true;
        return;
    }
    buffer.cursor = position_under(x, y, buffer, pane);
    buffer.clamp_cursor();
    if (!(SDL_GetModState() & SDL_KMOD_SHIFT))
        buffer.anchor = buffer.cursor;
    buffer.preferred_column = -1;
    selecting = true;
}

std::optional<std::string> EditorView::copy_selection(const TextBuffer& buffer) const
{
    return copy_to_clipboard(
        buffer.selected_size(), [&] { return buffer.selected_text(); }, clipboard_check);
}

bool EditorView::handle_key(const SDL_KeyboardEvent& key, TextBuffer& buffer, const SDL_FRect& pane)
{
    const bool shift = key.mod & SDL_KMOD_SHIFT;
    const bool ctrl = key.mod & SDL_KMOD_CTRL;
    switch (key.key) {
    case SDLK_BACKSPACE:
        buffer.delete_backward();
        return true;
    case SDLK_DELETE:
        buffer.delete_forward();
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        buffer.insert_newline();
        return true;
    case SDLK_TAB:
        if (ctrl)
            return false;
        buffer.insert_tab();
        return true;
    case SDLK_LEFT:
    case SDLK_RIGHT:
        if (ctrl)
            buffer.move_word(key.key == SDLK_RIGHT, shift);
        else
            buffer.move_horizontal(key.key == SDLK_RIGHT, shift);
        return false;
    case SDLK_UP:
    case SDLK_DOWN:
        move_cursor_row(buffer, key.key == SDLK_DOWN, shift);
        return false;
    case SDLK_HOME:
    case SDLK_END:
        if (ctrl)
            buffer.move_document_edge(key.key == SDLK_END, shift);
        else
            buffer.move_line_edge(key.key == SDLK_END, shift);
        return false;
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
        buffer.move_page(key.key == SDLK_PAGEDOWN, visible_lines(pane), shift);
        return false;
    default:
        break;
    }
    if (!ctrl)
        return false;
    switch (key.key) {
    case SDLK_A:
        buffer.select_all();
        return false;
    case SDLK_C:
        if (!buffer.has_selection())
            return false;
        if (const auto why = copy_selection(buffer))
            clipboard_failure = "Nothing was copied: " + *why;
        return false;
    case SDLK_X:
        if (!buffer.has_selection())
            return false;
        // What could not be copied stays where it is.
        if (const auto why = copy_selection(buffer)) {
            clipboard_failure = "Nothing was cut: " + *why;
            return false;
        }
        buffer.typing_at = no_text_pos;
        buffer.push_undo();
        buffer.delete_selection();
        return true;
    case SDLK_V: {
        SDL_ClearError();
        char* clipboard = SDL_GetClipboardText();
        const bool inserted = clipboard && *clipboard;
        if (inserted)
            buffer.insert_text(clipboard);
        else if (const char* why = SDL_GetError(); why && *why)
            clipboard_failure = std::string("Nothing was pasted: ") + why;
        SDL_free(clipboard);
        return inserted;
    }
    case SDLK_Z:
        if (shift)
            buffer.redo();
        else
            buffer.undo();
        return true;
    case SDLK_Y:
        buffer.redo();
        return true;
    default:
        return false;
    }
}

bool EditorView::handle_event(const SDL_Event& event, TextBuffer& buffer, const SDL_FRect& pane)
{
    layout(buffer, pane);
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
        const bool changed = handle_key(event.key, buffer, pane);
        layout(buffer, pane);
        scroll_to_cursor(buffer, pane);
        return changed;
    }
    case SDL_EVENT_TEXT_INPUT:
        buffer.insert_text(event.text.text ? event.text.text : "");
        layout(buffer, pane);
        scroll_to_cursor(buffer, pane);
        return true;
    case SDL_EVENT_MOUSE_WHEEL: {
        float x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (in_pane(pane, x, y))
            buffer.scroll_y = std::clamp(buffer.scroll_y - event.wheel.y * line_height() * 3, 0.0f, max_scroll(pane));
        return false;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (event.button.button == SDL_BUTTON_LEFT && in_pane(pane, event.button.x, event.button.y))
            press(event.button.x, event.button.y, buffer, pane);
        return false;
    case SDL_EVENT_MOUSE_MOTION:
        if (scrollbar_dragging) {
            drag_thumb_to(event.motion.y, buffer, pane);
            return false;
        }
        scrollbar_hover = in_scrollbar_zone(pane, event.motion.x, event.motion.y);
        if (selecting) {
            buffer.cursor = position_under(event.motion.x, event.motion.y, buffer, pane);
            scroll_to_cursor(buffer, pane);
        }
        return false;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            selecting = false;
            scrollbar_dragging = false;
        }
        return false;
    default:
        return false;
    }
}

}
