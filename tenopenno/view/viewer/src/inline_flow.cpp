// Inline flow: cuts spans into words, spaces and line breaks, wraps greedily at spaces, breaks
// words wider than a line, aligns each line and stands its pieces on one common baseline.
#include "tenopenno/document_view.hpp"

#include <algorithm>
#include <cmath>

namespace tenopenno {
namespace {

// Pixels added on each side of a token whose span has a background, both to the drawn box and to
// the advance.
constexpr float background_padding = 3;

// One token placed on the line being built; x is relative to the line start and already includes
// the left padding, and ascent is the span font's, used to line up baselines.
struct LineItem {
    SDL_Texture* texture = nullptr;
    float x = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t ascent = 0;
    bool has_background = false;
    Rgba background;
    float padding = 0;
    std::string text;
    TTF_Font* font = nullptr;
    bool joined = false;
};

// Only space and tab count as spaces; a newline becomes its own token.
bool is_space(char c) { return c == ' ' || c == '\t'; }

// Underline and strike become TTF style bits; bold and italic come from the span's font instead.
int style_of(const Span& span) {
    return (span.underline ? TTF_STYLE_UNDERLINE : 0) | (span.strike ? TTF_STYLE_STRIKETHROUGH : 0);
}

}  // namespace

// Splits text into words, one " " token per run of spaces or tabs, and one "\n" token per newline.
// For example "a  b\n\nc" gives "a", " ", "b", "\n", "\n", "c".
std::vector<std::string> split_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_space(text[i])) {
            while (i < text.size() && is_space(text[i]))
                ++i;
            tokens.emplace_back(" ");
        } else if (text[i] == '\n') {
            tokens.emplace_back("\n");
            ++i;
        } else {
            const std::size_t start = i;
            while (i < text.size() && !is_space(text[i]) && text[i] != '\n')
                ++i;
            tokens.emplace_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

// Lays the spans out from (x, y) within width, appending to pieces and boxes, and returns the y
// below the last line; line_counter numbers lines across calls.
float DocumentView::flow_spans(const std::vector<Span>& spans, Align align, float x, float y, float width) {
    if (spans.empty())
        return y;
    std::vector<LineItem> line;
    float advance = 0;
    const float line_height_default = float(default_line_height());

    // Closes the current line: its height is the largest ascent plus the largest descent of its
    // items, so mixed fonts share one baseline at y plus above.
    auto finish_line = [&] {
        int above = 0, below = 0;
        for (const LineItem& item : line) {
            above = std::max(above, item.ascent);
            below = std::max(below, item.h - item.ascent);
        }
        float line_height = float(above + below);
        // A height under 4 px is taken as degenerate and replaced by the default line height.
        if (line_height < 4)
            line_height = line_height_default;
        const std::int32_t number = line_counter++;
        float start = x;
        if (align != Align::Left) {
            float line_width = 0;
            for (const LineItem& item : line)
                line_width = std::max(line_width, item.x + float(item.w) + (item.has_background ? item.padding : 0));
            const float slack = width - line_width;
            if (slack > 0)
                start = x + (align == Align::Center ? slack * 0.5f : slack);
        }
        for (LineItem& item : line) {
            // Items with a smaller ascent are pushed down by the difference, so every baseline
            // lands at the same y.
            const float top = y + float(above - item.ascent);
            if (item.has_background) {
                boxes.push_back(Box{.x = start + item.x - item.padding, .y = top, .w = float(item.w) + 2 * item.padding,
                                    .h = float(item.h), .fill = item.background, .outline = {}, .has_fill = true,
                                    .has_outline = false});
            }
            pieces.push_back(TextPiece{.texture = item.texture, .x = start + item.x, .y = top, .w = item.w,
                                       .h = item.h, .text = std::move(item.text), .font = item.font, .line = number,
                                       .joined = item.joined});
        }
        line.clear();
        y += line_height;
        advance = 0;
    };

    for (const Span& span : spans) {
        if (!span.font)
            continue;
        int ascent = TTF_GetFontAscent(span.font);
        // When the font reports no ascent, four fifths of its height is used: a 20 px font gives
        // 16.
        if (ascent <= 0)
            ascent = TTF_GetFontHeight(span.font) * 4 / 5;
        const float pad = span.has_background ? background_padding : 0;
        const float pad2 = 2 * pad;
        const int style = style_of(span);

        auto append = [&](std::string_view text, bool joined, bool is_space_token) {
            // If rendering gives nothing, the token is dropped and the advance does not move.
            const CachedText* done = rendered(span.font, style, span.color, text);
            if (!done)
                return;
            // Spaces in a background span get no box of their own but still advance by both
            // paddings.
            const bool boxed = span.has_background && !is_space_token;
            line.push_back(LineItem{.texture = done->texture, .x = advance + pad, .w = done->w, .h = done->h,
                                    .ascent = ascent, .has_background = boxed,
                                    .background = boxed ? span.background : Rgba{}, .padding = boxed ? pad : 0,
                                    .text = std::string(text), .font = span.font, .joined = joined});
            advance += float(done->w) + pad2;
        };

        // A word wider than a whole line goes in chunks, each as much as fits, at least one character.
        auto break_word = [&](std::string_view word) {
            // The limit is at least 1 px, so cut_to_width always gets a positive width; chunks
            // after the first are marked joined.
            const int limit = std::max(1, int(width - pad2));
            std::size_t offset = 0;
            for (const std::size_t n : text_cache.cut_to_width(span.font, word, limit)) {
                append(word.substr(offset, n), offset > 0, false);
                offset += n;
                // Every chunk but the last closes its line, so a long word runs over several
                // lines.
                if (offset < word.size() && !line.empty())
                    finish_line();
            }
        };

        for (const std::string& token : split_tokens(span.text)) {
            if (token == "\n") {
                // A newline on an empty line still advances y by the default height and uses up a
                // line number, so blank lines keep their space.
                if (!line.empty()) {
                    finish_line();
                } else {
                    ++line_counter;
                    y += line_height_default;
                }
                continue;
            }
            const bool space = token == " ";
            // Spaces at the start of a line are dropped.
            if (space && line.empty())
                continue;
            const float tw = float(token_width(span.font, token)) + pad2;
            // A space wider than the whole line is appended as it is instead of wrapping.
            if (tw > width) {
                if (space) {
                    append(token, false, true);
                } else {
                    if (!line.empty())
                        finish_line();
                    break_word(token);
                }
            } else if (!line.empty() && advance + tw > width && !space) {
                finish_line();
                append(token, false, false);
            } else {
                append(token, false, space);
            }
        }
    }
    if (!line.empty())
        finish_line();
    return y;
}

}  // namespace tenopenno
