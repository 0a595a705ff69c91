// EditorView: the per-line wrap cache, the pane geometry, hit tests and event handling.
// Drawing is in editor_view_render.cpp.
#include "tenopenno/editor_view.hpp"

#include "tenopenno/clipboard_copy.hpp"
#include "tenopenno/soft_wrap.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string_view>

namespace tenopenno {

namespace {

constexpr uint64_t caret_half_period_ms = 500;
// Lines whose rows before them are summed together.
constexpr std::size_t chunk_lines = 1024;
// Wraps kept: the cursor's line, the lines a frame draws and a few more.
constexpr std::size_t kept_wraps = 96;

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
    m_line_rows.clear();
    m_rows_before_chunk.clear();
    m_laid_out = nullptr;
    m_splices_seen = 0;
    m_drawn.clear();
    m_wraps.clear();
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
    for (std::size_t count = static_cast<std::size_t>(buffer.line_count()); count >= 10; count /= 10)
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
    const bool same_wrap = &buffer == m_laid_out && columns == wrap_columns;
    if (same_wrap && buffer.splice_count == m_splices_seen
        && m_line_rows.size() == static_cast<std::size_t>(buffer.line_count()))
        return;
    m_wraps.clear();
    m_laid_out = &buffer;
    wrap_columns = columns;
    if (!same_wrap || !wrap_spliced(buffer))
        wrap_all(buffer);
    m_splices_seen = buffer.splice_count;
}

std::optional<int32_t> EditorView::full_wrap_needed(const TextBuffer& buffer, const SDL_FRect& pane) const
{
    const int32_t columns = wrap_columns_for(buffer, pane);
    if (&buffer == m_laid_out && columns == wrap_columns && splices_kept(buffer))
        return std::nullopt;
    return columns;
}

std::vector<int32_t> EditorView::rows_of_lines(const LineChunks& lines, int32_t columns, const std::atomic<bool>* stop)
{
    std::size_t count = 0;
    for (const auto& chunk : lines)
        count += static_cast<std::size_t>(chunk->line_count());
    std::vector<int32_t> rows;
    rows.reserve(count);
    for (const auto& chunk : lines) {
        if (stop && stop->load(std::memory_order_relaxed))
            return {};
        for (int32_t i = 0; i < chunk->line_count(); ++i)
            rows.push_back(count_rows(chunk->line(i), columns));
    }
    return rows;
}

void EditorView::adopt_rows(const TextBuffer& buffer, int32_t columns, std::vector<int32_t> rows)
{
    if (rows.size() != static_cast<std::size_t>(buffer.line_count()))
        return; // not of this text: the next layout wraps it
    m_wraps.clear();
    m_laid_out = &buffer;
    wrap_columns = columns;
    m_line_rows = std::move(rows);
    m_rows_before_chunk.clear();
    sum_rows_from(0);
    m_splices_seen = buffer.splice_count;
}

bool EditorView::splices_kept(const TextBuffer& buffer) const
{
    return buffer.splice_count >= m_splices_seen
        && buffer.splice_count - m_splices_seen <= buffer.recent_splices.size();
}

void EditorView::wrap_all(const TextBuffer& buffer)
{
    m_line_rows.resize(static_cast<std::size_t>(buffer.line_count()));
    for (std::size_t i = 0; i < static_cast<std::size_t>(buffer.line_count()); ++i)
        m_line_rows[i] = count_rows(buffer.line(static_cast<int32_t>(i)), wrap_columns);
    sum_rows_from(0);
}

// The splices since the last layout, applied to the row counts in their order; the lines they
// brought are wrapped once they are all in. False when they are not all kept (set_text, or more
// than the buffer keeps), or do not end at the buffer's lines.
bool EditorView::wrap_spliced(const TextBuffer& buffer)
{
    if (!splices_kept(buffer))
        return false;
    const uint64_t missing = buffer.splice_count - m_splices_seen;
    auto first = static_cast<int32_t>(m_line_rows.size());
    int32_t end = 0;
    for (auto splice = buffer.recent_splices.end() - static_cast<std::ptrdiff_t>(missing);
         splice != buffer.recent_splices.end(); ++splice) {
        if (splice->at < 0 || splice->removed < 0
            || splice->at + splice->removed > static_cast<int32_t>(m_line_rows.size()))
            return false;
        const auto at = m_line_rows.begin() + splice->at;
        m_line_rows.erase(at, at + splice->removed);
        m_line_rows.insert(m_line_rows.begin() + splice->at, static_cast<std::size_t>(splice->inserted), 1);
        // The range to wrap again follows the lines after the splice.
        if (end > splice->at + splice->removed)
            end += splice->inserted - splice->removed;
        else
            end = std::max(end, splice->at + splice->inserted);
        end = std::max(end, splice->at + splice->inserted);
        first = std::min(first, splice->at);
    }
    if (m_line_rows.size() != static_cast<std::size_t>(buffer.line_count()))
        return false;
    end = std::min(end, static_cast<int32_t>(m_line_rows.size()));
    for (int32_t line = first; line < end; ++line)
        m_line_rows[static_cast<std::size_t>(line)] = count_rows(buffer.line(line), wrap_columns);
    sum_rows_from(static_cast<std::size_t>(std::max(first, 0)));
    return true;
}

// The rows before each chunk from the one holding `line` on (the lines before it did not change),
// and the rows of them all.
void EditorView::sum_rows_from(std::size_t line)
{
    const std::size_t summed = m_rows_before_chunk.size(); // the chunks whose sums were right
    const std::size_t chunks = (m_line_rows.size() + chunk_lines - 1) / chunk_lines;
    m_rows_before_chunk.resize(std::max<std::size_t>(chunks, 1));
    std::size_t chunk = std::min(line / chunk_lines, summed);
    if (chunk == summed && chunk > 0)
        --chunk;
    int32_t rows = chunk == 0 ? 0 : m_rows_before_chunk[chunk];
    m_rows_before_chunk[chunk] = rows;
    for (std::size_t i = chunk * chunk_lines; i < m_line_rows.size(); ++i) {
        if (i % chunk_lines == 0)
            m_rows_before_chunk[i / chunk_lines] = rows;
        rows += m_line_rows[i];
    }
    total_rows = rows;
}

int32_t EditorView::rows_of_line(int32_t line) const
{
    if (line < 0 || line >= static_cast<int32_t>(m_line_rows.size()))
        return 1;
    return m_line_rows[static_cast<std::size_t>(line)];
}

int32_t EditorView::rows_before_line(int32_t line) const
{
    line = std::clamp(line, 0, static_cast<int32_t>(m_line_rows.size()));
    if (m_rows_before_chunk.empty())
        return 0;
    const auto chunk = std::min(static_cast<std::size_t>(line) / chunk_lines, m_rows_before_chunk.size() - 1);
    int32_t rows = m_rows_before_chunk[chunk];
    for (std::size_t i = chunk * chunk_lines; i < static_cast<std::size_t>(line); ++i)
        rows += m_line_rows[i];
    return rows;
}

std::pair<int32_t, int32_t> EditorView::line_at_row(int32_t row) const
{
    if (m_line_rows.empty())
        return { 0, 0 };
    row = std::clamp(row, 0, std::max(0, total_rows - 1));
    const auto after = std::upper_bound(m_rows_before_chunk.begin(), m_rows_before_chunk.end(), row);
    const auto chunk = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - m_rows_before_chunk.begin() - 1, 0));
    int32_t before = m_rows_before_chunk[chunk];
    std::size_t line = chunk * chunk_lines;
    while (line + 1 < m_line_rows.size() && before + m_line_rows[line] <= row)
        before += m_line_rows[line++];
    return { static_cast<int32_t>(line), before };
}

const std::vector<int32_t>& EditorView::wrap_of(const TextBuffer& buffer, int32_t line) const
{
    const std::string_view text = buffer.line(line);
    const std::size_t hash = std::hash<std::string_view> {}(text);
    for (auto kept = m_wraps.begin(); kept != m_wraps.end(); ++kept) {
        if (kept->line == line && kept->columns == wrap_columns && kept->text_size == text.size()
            && kept->text_hash == hash) {
            std::rotate(kept, kept + 1, m_wraps.end());
            return m_wraps.back().starts;
        }
    }
    if (m_wraps.size() == kept_wraps)
        m_wraps.erase(m_wraps.begin());
    m_wraps.push_back({ line, hash, text.size(), wrap_columns, wrap_line(text, wrap_columns) });
    return m_wraps.back().starts;
}

std::vector<int32_t> EditorView::row_starts(const TextBuffer& buffer, int32_t line) const
{
    return wrap_of(buffer, line);
}

int32_t EditorView::visual_row_of(const TextBuffer& buffer, int32_t line, int32_t column) const
{
    if (line < 0 || line >= static_cast<int32_t>(m_line_rows.size()) || line >= buffer.line_count())
        return 0;
    int32_t row = 0;
    if (rows_of_line(line) > 1) {
        const auto& starts = wrap_of(buffer, line);
        row = static_cast<int32_t>(std::upper_bound(starts.begin() + 1, starts.end(), column) - starts.begin()) - 1;
    }
    return rows_before_line(line) + row;
}

std::pair<int32_t, int32_t> EditorView::row_range(const TextBuffer& buffer, int32_t line, int32_t row) const
{
    const auto size = static_cast<int32_t>(buffer.line(line).size());
    if (rows_of_line(line) <= 1)
        return { 0, size };
    const auto& starts = wrap_of(buffer, line);
    const auto index = static_cast<std::size_t>(std::clamp(row, 0, static_cast<int32_t>(starts.size()) - 1));
    return { starts[index], index + 1 < starts.size() ? starts[index + 1] : size };
}

TextPos EditorView::position_at(const TextBuffer& buffer, int32_t row, int32_t chars) const
{
    // The wrap is of this buffer (layout() ran since its last edit), so the counts agree.
    const auto lines =
        static_cast<int32_t>(std::min(m_line_rows.size(), static_cast<std::size_t>(buffer.line_count())));
    if (lines == 0)
        return { 0, 0 };
    row = std::max(row, 0);
    if (row >= total_rows)
        return { lines - 1, buffer.line_length(lines - 1) };
    const auto [line, before] = line_at_row(row);
    const auto [start, end] = row_range(buffer, line, row - before);
    return { line, utf8_advance_chars(buffer.line(line), start, end, chars) };
}

void EditorView::move_cursor_row(TextBuffer& buffer, bool down, bool extend)
{
    const int32_t row = visual_row_of(buffer, buffer.cursor.line, buffer.cursor.column);
    if (buffer.preferred_column < 0) {
        const int32_t row_in_line = row - rows_before_line(buffer.cursor.line);
        const int32_t start = buffer.cursor.line < static_cast<int32_t>(m_line_rows.size())
            ? row_range(buffer, buffer.cursor.line, row_in_line).first
            : 0;
        buffer.preferred_column = utf8_count_chars(buffer.line(buffer.cursor.line), start, buffer.cursor.column);
    }
    const int32_t target = row + (down ? 1 : -1);
    if (target >= 0 && target < total_rows) {
        buffer.cursor = position_at(buffer, target, buffer.preferred_column);
        buffer.clamp_cursor();
        if (!extend)
            buffer.anchor = buffer.cursor;
        return;
    }
    const auto last = buffer.line_count() - 1;
    buffer.cursor = down ? TextPos { last, buffer.line_length(last) } : TextPos { 0, 0 };
    if (!extend)
        buffer.anchor = buffer.cursor;
    buffer.preferred_column = -1;
}

void EditorView::scroll_to_cursor(TextBuffer& buffer, const SDL_FRect& pane)
{
    const float lh = line_height();
    const float y = static_cast<float>(visual_row_of(buffer, buffer.cursor.line, buffer.cursor.column)) * lh;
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
