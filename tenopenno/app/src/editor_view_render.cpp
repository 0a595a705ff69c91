// EditorView drawing: gutter and line numbers, row textures, selection, cursor, scroll bar.
#include "tenopenno/editor_view.hpp"

#include "tenopenno/soft_wrap.hpp"

#include <algorithm>
#include <functional>

namespace tenopenno {
namespace {

SDL_Color sdl_color(const Rgba& c) { return { c.r, c.g, c.b, c.a }; }

void fill(SDL_Renderer* renderer, const SDL_FRect& rect, const Rgba& c, uint8_t alpha)
{
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, alpha);
    SDL_RenderFillRect(renderer, &rect);
}

}

std::size_t EditorView::rendered_rows() const
{
    std::size_t rows = 0;
    for (const DrawnLine& drawn : m_drawn)
        rows += drawn.rows.size();
    return rows;
}

// Renders the rows [from, to] of a line that are about to be drawn and lets go of its other rows:
// a line of a megabyte wraps into thousands of rows, of which only a screenful shows, and an edit
// then renders that screenful again rather than the whole line.
void EditorView::render_line_rows(SDL_Renderer* renderer, std::string_view text, DrawnLine& drawn,
    const std::vector<int32_t>& starts, int32_t from, int32_t to, const Theme& theme)
{
    std::erase_if(drawn.rows, [&](const RowTexture& done) { return done.row < from || done.row > to; });
    const auto rows = static_cast<int32_t>(starts.size());
    for (int32_t row = std::max(from, 0); row <= std::min(to, rows - 1); ++row) {
        if (std::ranges::any_of(drawn.rows, [&](const RowTexture& done) { return done.row == row; }))
            continue;
        const auto index = static_cast<std::size_t>(row);
        const int32_t start = starts[index];
        const int32_t end = index + 1 < starts.size() ? starts[index + 1] : static_cast<int32_t>(text.size());
        if (start >= end)
            continue;
        TextTexture texture = render_text(renderer, font.get(),
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
            sdl_color(theme[ThemeColor::Text]));
        if (texture.texture)
            drawn.rows.push_back({ row, std::move(texture.texture), texture.width, texture.height });
    }
}

void EditorView::draw_selection(SDL_Renderer* renderer, const TextBuffer& buffer, int32_t line,
    std::pair<int32_t, int32_t> row, float y, float text_left, const Theme& theme)
{
    const auto [start, end] = buffer.selection_range();
    if (line < start.line || line > end.line)
        return;
    const auto [rs, re] = row;
    const int32_t a = line == start.line ? std::max(rs, start.column) : rs;
    const int32_t b = line == end.line ? std::min(re, end.column) : re;
    const bool before_end = line < end.line;
    if (!(a < b || (rs == re && before_end)))
        return;
    const std::string_view text = buffer.line(line);
    const float cw = char_width();
    const float x0 = text_left + cw * static_cast<float>(utf8_count_chars(text, rs, a));
    float x1 = text_left + cw * static_cast<float>(utf8_count_chars(text, rs, b));
    if (before_end && b == static_cast<int32_t>(text.size()))
        x1 += cw;
    fill(renderer, { x0, y, std::max(2.0f, x1 - x0), line_height() }, theme[ThemeColor::Link], 55);
}

void EditorView::render(SDL_Renderer* renderer, TextBuffer& buffer, const SDL_FRect& pane, const Theme& theme)
{
    if (!font || pane.w <= 0)
        return;
    // Another colour draws the rows again; their wrap stays.
    if (text_color != theme[ThemeColor::Text]) {
        m_drawn.clear();
        text_color = theme[ThemeColor::Text];
    }
    layout(buffer, pane);
    const SDL_Rect clip { static_cast<int>(pane.x), static_cast<int>(pane.y), static_cast<int>(pane.w),
        static_cast<int>(pane.h) };
    SDL_SetRenderClipRect(renderer, &clip);
    const float gutter = gutter_width(buffer);
    fill(renderer, pane, theme[ThemeColor::Background], 255);
    fill(renderer, { pane.x, pane.y, gutter, pane.h }, theme[ThemeColor::CodeBackground], 255);

    const float lh = line_height();
    const float cw = char_width();
    const float text_left = pane.x + gutter + 10;
    const int32_t first_row = std::max(0, static_cast<int32_t>(buffer.scroll_y / lh));
    const int32_t last_row = first_row + visible_lines(pane) + 2;
    auto row_y = [&](int32_t row) { return pane.y + 8 + static_cast<float>(row) * lh - buffer.scroll_y; };
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

    // Only the lines on screen are visited; those drawn last time keep their textures while their
    // text is the same, and the others' go.
    std::vector<DrawnLine> drawn_now;
    const auto lines =
        static_cast<int32_t>(std::min(m_line_rows.size(), static_cast<std::size_t>(buffer.line_count())));
    auto [line, line_first_row] = line_at_row(first_row);
    for (; line < lines && line_first_row <= last_row; line_first_row += rows_of_line(line), ++line) {
        const std::string_view text = buffer.line(line);
        const std::size_t hash = std::hash<std::string_view> {}(text);
        DrawnLine drawn;
        const auto before = std::ranges::find_if(m_drawn, [&](const DrawnLine& kept) { return kept.line == line; });
        if (before != m_drawn.end()) {
            drawn.number = std::move(before->number);
            if (before->text_hash == hash && before->text_size == text.size())
                drawn.rows = std::move(before->rows);
        }
        drawn.line = line;
        drawn.text_hash = hash;
        drawn.text_size = text.size();
        const std::vector<int32_t> starts = rows_of_line(line) > 1 ? wrap_of(buffer, line) : std::vector<int32_t> { 0 };
        render_line_rows(renderer, text, drawn, starts, first_row - line_first_row, last_row - line_first_row, theme);
        const auto rows = static_cast<int32_t>(starts.size());
        for (int32_t row = std::max(0, first_row - line_first_row); row < rows && line_first_row + row <= last_row;
             ++row) {
            const float y = row_y(line_first_row + row);
            const auto index = static_cast<std::size_t>(row);
            const std::pair<int32_t, int32_t> range { starts[index],
                index + 1 < starts.size() ? starts[index + 1] : static_cast<int32_t>(text.size()) };
            draw_selection(renderer, buffer, line, range, y, text_left, theme);
            if (row == 0) {
                if (!drawn.number.texture) {
                    char number[16];
                    SDL_snprintf(number, sizeof number, "%d", line + 1);
                    drawn.number = render_text(renderer, font.get(), number, sdl_color(theme[ThemeColor::Comment]));
                }
                if (drawn.number.texture) {
                    const SDL_FRect at { pane.x + gutter - 10 - static_cast<float>(drawn.number.width), y,
                        static_cast<float>(drawn.number.width), static_cast<float>(drawn.number.height) };
                    SDL_RenderTexture(renderer, drawn.number.texture.get(), nullptr, &at);
                }
            }
            for (const RowTexture& done : drawn.rows) {
                if (done.row != row)
                    continue;
                const SDL_FRect at { text_left, y, static_cast<float>(done.width), static_cast<float>(done.height) };
                SDL_RenderTexture(renderer, done.texture.get(), nullptr, &at);
            }
        }
        drawn_now.push_back(std::move(drawn));
    }
    m_drawn = std::move(drawn_now);

    const int32_t cursor_row = visual_row_of(buffer, buffer.cursor.line, buffer.cursor.column);
    if (caret_shown(SDL_GetTicks()) && cursor_row >= first_row && cursor_row <= last_row
        && buffer.cursor.line < lines) {
        const int32_t row_start =
            row_range(buffer, buffer.cursor.line, cursor_row - rows_before_line(buffer.cursor.line)).first;
        const int32_t chars = utf8_count_chars(buffer.line(buffer.cursor.line), row_start, buffer.cursor.column);
        fill(renderer, { text_left + cw * static_cast<float>(chars), row_y(cursor_row), 2, lh - 2 },
            theme[ThemeColor::Text], 255);
    }

    if (max_scroll(pane) > 0.5f) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        const ScrollThumb thumb = scroll_thumb(buffer, pane);
        const bool active = scrollbar_hover || scrollbar_dragging;
        const float width = active ? 9 : 6;
        fill(renderer, { pane.x + pane.w - 3 - width, thumb.top, width, thumb.length }, theme[ThemeColor::Text],
            active ? 150 : 90);
    }
    SDL_SetRenderClipRect(renderer, nullptr);
}

}
