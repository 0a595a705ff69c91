// EditorView drawing: gutter and line numbers, row textures, selection, cursor, scroll bar.
#include "tenopenno/editor_view.hpp"

#include "tenopenno/soft_wrap.hpp"

#include <algorithm>

namespace tenopenno {
namespace {

SDL_Color sdl_color(const Rgba& c) { return { c.r, c.g, c.b, c.a }; }

void fill(SDL_Renderer* renderer, const SDL_FRect& rect, const Rgba& c, uint8_t alpha)
{
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, alpha);
    SDL_RenderFillRect(renderer, &rect);
}

}

// Renders the rows [from, to] of a line that are about to be drawn and lets go of its other rows:
// a line of a megabyte wraps into thousands of rows, of which only a screenful shows, and an edit
// then renders that screenful again rather than the whole line.
void EditorView::render_line_rows(SDL_Renderer* renderer, std::string_view text, int32_t line, int32_t from, int32_t to,
    const Theme& theme)
{
    LineLayout& entry = line_layouts[static_cast<std::size_t>(line)];
    std::erase_if(entry.rendered_rows,
        [&](const LineLayout::RowTexture& done) { return done.row < from || done.row > to; });
    if (!font)
        return;
    const auto rows = static_cast<int32_t>(entry.row_starts.size());
    for (int32_t row = std::max(from, 0); row <= std::min(to, rows - 1); ++row) {
        if (std::ranges::any_of(entry.rendered_rows,
                [&](const LineLayout::RowTexture& done) { return done.row == row; }))
            continue;
        const auto [start, end] = row_range(line, row);
        if (start >= end)
            continue;
        TextTexture drawn = render_text(renderer, font.get(),
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
            sdl_color(theme[ThemeColor::Text]));
        if (drawn.texture)
            entry.rendered_rows.push_back({ row, std::move(drawn.texture), drawn.width, drawn.height });
    }
}

void EditorView::draw_selection(SDL_Renderer* renderer, const TextBuffer& buffer, int32_t line, int32_t row, float y,
    float text_left, const Theme& theme)
{
    const auto [start, end] = buffer.selection_range();
    if (line < start.line || line > end.line)
        return;
    const auto [rs, re] = row_range(line, row);
    const int32_t a = line == start.line ? std::max(rs, start.column) : rs;
    const int32_t b = line == end.line ? std::min(re, end.column) : re;
    const bool before_end = line < end.line;
    if (!(a < b || (rs == re && before_end)))
        return;
    const std::string& text = buffer.lines[static_cast<std::size_t>(line)];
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
    if (text_color != theme[ThemeColor::Text]) {
        invalidate();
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

    int32_t line_first_row = 0;
    for (int32_t line = 0; line < static_cast<int32_t>(line_layouts.size()); ++line) {
        const int32_t rows = rows_of_line(line);
        if (line_first_row > last_row)
            break;
        if (line_first_row + rows - 1 >= first_row) {
            render_line_rows(renderer, buffer.lines[static_cast<std::size_t>(line)], line, first_row - line_first_row,
                last_row - line_first_row, theme);
            LineLayout& entry = line_layouts[static_cast<std::size_t>(line)];
            for (int32_t row = 0; row < rows; ++row) {
                const int32_t global = line_first_row + row;
                if (global < first_row || global > last_row)
                    continue;
                const float y = row_y(global);
                draw_selection(renderer, buffer, line, row, y, text_left, theme);
                if (row == 0) {
                    if (!entry.number_label.texture) {
                        char number[16];
                        SDL_snprintf(number, sizeof number, "%d", line + 1);
                        entry.number_label =
                            render_text(renderer, font.get(), number, sdl_color(theme[ThemeColor::Comment]));
                    }
                    const TextTexture& label = entry.number_label;
                    if (label.texture) {
                        const SDL_FRect at { pane.x + gutter - 10 - static_cast<float>(label.width), y,
                            static_cast<float>(label.width), static_cast<float>(label.height) };
                        SDL_RenderTexture(renderer, label.texture.get(), nullptr, &at);
                    }
                }
                for (const LineLayout::RowTexture& done : entry.rendered_rows) {
                    if (done.row != row)
                        continue;
                    const SDL_FRect at { text_left, y, static_cast<float>(done.width),
                        static_cast<float>(done.height) };
                    SDL_RenderTexture(renderer, done.texture.get(), nullptr, &at);
                }
            }
        }
        line_first_row += rows;
    }

    const int32_t cursor_row = visual_row_of(buffer.cursor.line, buffer.cursor.column);
    if (caret_shown(SDL_GetTicks()) && cursor_row >= first_row && cursor_row <= last_row
        && buffer.cursor.line < static_cast<int32_t>(line_layouts.size())) {
        const int32_t row_start =
            row_range(buffer.cursor.line, cursor_row - rows_before_line(buffer.cursor.line)).first;
        const int32_t chars = utf8_count_chars(buffer.lines[static_cast<std::size_t>(buffer.cursor.line)], row_start,
            buffer.cursor.column);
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
