// Tables (measured columns fitted into the width, cells flowed, grid drawn) and code blocks
// (highlighted, unwrapped lines in a box).
#include "tenopenno/document_view.hpp"

#include "tenopenno/highlight.hpp"

#include <algorithm>

namespace tenopenno {
namespace {

// The insets are padding inside each cell on each side; minimum_column is the narrowest text width
// any column gets.
constexpr float cell_inset_x = 10;
constexpr float cell_inset_y = 6;
constexpr float minimum_column = 18;
constexpr float code_inset_x = 14;
constexpr float code_inset_y = 10;
// Wider rendered text fails on GPU renderers (16384 px on GL) and costs w x h x 4 bytes anywhere;
// code tokens are cut into chunks below this width and placed side by side.
constexpr int code_chunk_width = 4096;

// Per column: minimum is its widest single word, maximum its widest unwrapped line, width the
// final width including both insets, and offset its left edge relative to the table.
struct Column {
    float minimum = 0;
    float maximum = 0;
    float width = 0;
    float offset = 0;
};

} // namespace

// Measures spans without placing them, by the same token rules as flow_spans: returns the widest
// unwrapped line, also written to max_width, and writes the widest single token to min_width;
// either pointer may be null.
float DocumentView::measure_spans(const std::vector<Span>& spans, float* max_width, float* min_width)
{
    float best = 0, line = 0, run = 0, widest = 0;
    bool at_line_start = true;
    for (const Span& span : spans) {
        if (!span.font)
            continue;
        // 6 matches flow_spans's 3 px of padding on each side of a background span.
        const float pad2 = span.has_background ? 6 : 0;
        for (const std::string& token : split_tokens(span.text)) {
            if (token == "\n") {
                best = std::max(best, line);
                line = 0;
                run = 0;
                at_line_start = true;
                continue;
            }
            const bool space = token == " ";
            if (space && at_line_start)
                continue;
            const float d = float(token_width(span.font, token)) + pad2;
            // run counts spaces too, but line only takes it up at a word, so trailing spaces add
            // nothing: with "ab" 20 px and " " 5 px, "ab " leaves run at 25 and line at 20.
            run += d;
            if (!space) {
                widest = std::max(widest, d);
                line = run;
                at_line_start = false;
            }
        }
    }
    const float result = std::max(best, line);
    if (max_width)
        *max_width = result;
    if (min_width)
        *min_width = widest;
    return result;
}

// Chooses each run's font: code runs take the code font, header cells are bold or bold italic,
// other runs follow bold and italic; a missing font falls back to regular. Run colours are applied
// after the font.
std::vector<Span> DocumentView::cell_spans(const std::vector<Run>& cell, bool header) const
{
    std::vector<Span> spans;
    spans.reserve(cell.size());
    for (const Run& run : cell) {
        Span span { .text = run.text,
            .font = nullptr,
            .color = theme[ThemeColor::Text],
            .has_background = false,
            .background = {},
            .underline = run.underline,
            .strike = run.strike };
        if (run.code)
            span.font = font_code;
        else if (header)
            span.font = run.italic ? font_bold_italic : font_bold;
        else if (run.bold && run.italic)
            span.font = font_bold_italic;
        else if (run.bold)
            span.font = font_bold;
        else if (run.italic)
            span.font = font_italic;
        else
            span.font = font_regular;
        if (!span.font)
            span.font = font_regular;
        apply_run_colours(&span, run);
        spans.push_back(std::move(span));
    }
    return spans;
}

// Lays a table out at (x, y) and returns its height, 0 when it has no rows or no cells. Spans are
// built and measured once, columns are sized, then each row is flowed and the grid is added.
float DocumentView::layout_table(const Block& block, float x, float y, float width)
{
    std::size_t column_count = 0;
    for (const Row& row : block.rows)
        column_count = std::max(column_count, row.cells.size());
    if (block.rows.empty() || column_count == 0)
        return 0;

    // Cell spans are built once and used for measuring and flowing.
    std::vector<std::vector<std::vector<Span>>> spans(block.rows.size());
    std::vector<Column> columns(column_count);
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
        const Row& row = block.rows[r];
        spans[r].resize(row.cells.size());
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            // An empty cell keeps an empty span list, which the flow pass below skips.
            if (row.cells[c].empty())
                continue;
            spans[r][c] = cell_spans(row.cells[c], row.header);
            float widest_line = 0, widest_word = 0;
            measure_spans(spans[r][c], &widest_line, &widest_word);
            columns[c].maximum = std::max(columns[c].maximum, widest_line);
            columns[c].minimum = std::max(columns[c].minimum, widest_word);
        }
    }
    float natural = 0, narrowest = 0, growth = 0;
    for (Column& column : columns) {
        // Every column is at least minimum_column wide, and its minimum never exceeds its maximum.
        column.maximum = std::max(column.maximum, minimum_column);
        column.minimum = std::max(std::min(column.minimum, column.maximum), minimum_column);
        natural += column.maximum + 2 * cell_inset_x;
        narrowest += column.minimum + 2 * cell_inset_x;
        growth += column.maximum - column.minimum;
    }
    float table_width = 0;
    // If the natural widths fit, each column gets its own; if even the minimums do not, the
    // minimums shrink in proportion; otherwise each gets its minimum plus a share of the spare
    // width in proportion to its growth. For example, two columns with min 20 max 120 and min 20
    // max 40, insets 20: narrowest 80, natural 200, growth 120, and width 140 gives 40 + 100 * 60
    // / 120 = 90 and 40 + 20 * 60 / 120 = 50.
    for (Column& column : columns) {
        if (width >= natural)
            column.width = column.maximum + 2 * cell_inset_x;
        else if (width <= narrowest)
            column.width = (column.minimum + 2 * cell_inset_x) * width / narrowest;
        else // growth > 0 here: natural > width > narrowest
            column.width =
                column.minimum + 2 * cell_inset_x + (column.maximum - column.minimum) * (width - narrowest) / growth;
        column.offset = table_width;
        table_width += column.width;
    }

    float row_top = y;
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
        const Row& row = block.rows[r];
        float row_height = 0;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            if (spans[r][c].empty())
                continue;
            const float text_top = row_top + cell_inset_y;
            // Each cell flows within its column less both insets, at least 1 px wide; the row is
            // as tall as its tallest cell.
            const float bottom = flow_spans(spans[r][c], Align::Left, x + columns[c].offset + cell_inset_x, text_top,
                std::max(1.0f, columns[c].width - 2 * cell_inset_x));
            row_height = std::max(row_height, bottom - text_top);
        }
        // A row whose cells are all empty still gets one regular line of height; the negated test
        // also catches NaN.
        if (!(row_height > 0))
            row_height = float(font_regular ? TTF_GetFontHeight(font_regular) : 0);
        const float h = row_height + 2 * cell_inset_y;
        if (row.header) {
            // At the front, so it lies beneath the cells' own backgrounds.
            const Box fill { .x = x,
                .y = row_top,
                .w = table_width,
                .h = h,
                .fill = theme[ThemeColor::CodeBackground],
                .outline = {},
                .has_fill = true,
                .has_outline = false };
            if (deferring_front_boxes)
                front_boxes.push_back(fill);
            else
                boxes.insert(boxes.begin(), fill);
        }
        row_top += h;
        // A 1 px rule along each row's bottom edge, in the border colour under a header row and
        // the code background colour otherwise.
        rules.push_back(Rule { .x = x,
            .y = row_top - 1,
            .width = table_width,
            .color = theme[row.header ? ThemeColor::Border : ThemeColor::CodeBackground] });
    }
    // An outline around the whole table, then a vertical bar at each column boundary except the
    // left edge.
    boxes.push_back(Box { .x = x,
        .y = y,
        .w = table_width,
        .h = row_top - y,
        .fill = {},
        .outline = theme[ThemeColor::Border],
        .has_fill = false,
        .has_outline = true });
    for (std::size_t c = 1; c < columns.size(); ++c) {
        bars.push_back(
            Bar { .x = x + columns[c].offset, .y = y, .h = row_top - y, .w = 1, .color = theme[ThemeColor::Border] });
    }
    return row_top - y;
}

// Lays out a code block as unwrapped lines in the code font inside a filled, outlined box of the
// full width, and returns its height.
float DocumentView::layout_code_block(const Block& block, float x, float y, float width)
{
    std::string text;
    for (const Run& run : block.runs)
        text += run.text;
    // One trailing newline is dropped so it adds no empty last line; an empty block still yields
    // one line.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    TTF_Font* font = font_code ? font_code : font_regular;
    // 20 px is used when there is no font or it reports a non-positive height.
    int lh = font ? TTF_GetFontHeight(font) : 0;
    if (lh <= 0)
        lh = 20;

    std::size_t line_count = 0;
    std::size_t start = 0;
    while (true) {
        // On the last line find returns npos, which min clamps to the end of the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, end - start);
        // Each source line takes one line number, even an empty one.
        const std::int32_t number = line_counter++;
        const float top = y + code_inset_y + float(line_count) * float(lh);
        float advance = 0;
        for (const Token& token : highlight_line(line, block.language, theme)) {
            if (token.text.empty())
                continue;
            std::string expanded;
            expanded.reserve(token.text.size());
            // Tabs become four spaces, not tab stops, so text after a tab is not aligned to
            // columns.
            for (char c : token.text) {
                if (c == '\t')
                    expanded += "    ";
                else
                    expanded += c;
            }
            std::string_view rest = expanded;
            std::vector<std::size_t> chunks { rest.size() };
            // Only tokens wider than code_chunk_width are cut; the chunks are placed side by side
            // through advance, so the line still reads as one.
            if (token_width(font, rest) > code_chunk_width)
                chunks = text_cache.cut_to_width(font, rest, code_chunk_width);
            for (const std::size_t n : chunks) {
                const std::string_view chunk = rest.substr(0, n);
                rest.remove_prefix(n);
                const CachedText* done = rendered(font, 0, token.color, chunk);
                // A chunk that fails to render is skipped, and the following chunks move left to
                // close the gap.
                if (!done)
                    continue;
                pieces.push_back(TextPiece { .texture = done->texture,
                    .x = x + code_inset_x + advance,
                    .y = top,
                    .w = done->w,
                    .h = done->h,
                    .text = std::string(chunk),
                    .font = font,
                    .line = number,
                    .joined = false });
                advance += float(done->w);
            }
        }
        ++line_count;
        if (end >= text.size())
            break;
        start = end + 1;
    }
    // For example, 3 lines at 20 px give 60 plus 20 of insets, 80 in all.
    const float height = float(line_count) * float(lh) + 2 * code_inset_y;
    boxes.push_back(Box { .x = x,
        .y = y,
        .w = width,
        .h = height,
        .fill = theme[ThemeColor::CodeBackground],
        .outline = theme[ThemeColor::Border],
        .has_fill = true,
        .has_outline = true });
    return height;
}

} // namespace tenopenno
