// Tables (measured columns fitted into the width, cells flowed, grid drawn) and code blocks
// (highlighted, unwrapped lines in a box).
#include "tenopenno/document_view.hpp"

#include "tenopenno/highlight.hpp"

#include <algorithm>

namespace tenopenno {
namespace {

constexpr float cell_inset_x = 10;
constexpr float cell_inset_y = 6;
constexpr float minimum_column = 18;
constexpr float readable_column = 40; // with its insets: two characters
// A wider table is cut, with an ellipsis after its last column: thousands of columns would cost a
// whole layout pass, and no one reads that far sideways.
constexpr float widest_table = 16384;
constexpr float sideways_margin = 48; // the view scrolls this far past a wide table's right edge
constexpr float code_inset_x = 14;
constexpr float code_inset_y = 10;
// Wider rendered text fails on GPU renderers (16384 px on GL) and costs w x h x 4 bytes anywhere;
// code tokens are cut into chunks below this width and placed side by side.
constexpr int code_chunk_width = 4096;

struct Column {
    float minimum = 0;
    float maximum = 0;
    float width = 0;
    float offset = 0;
};

} // namespace

float DocumentView::measure_spans(const std::vector<Span>& spans, float* max_width, float* min_width)
{
    float best = 0, line = 0, run = 0, widest = 0;
    bool at_line_start = true;
    for (const Span& span : spans) {
        if (!span.font)
            continue;
        const float pad2 = span.has_background ? 6 : 0;
        Tokens tokens(span.text);
        for (std::string_view token; tokens.next(&token);) {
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
            span.font = font_code.get();
        else if (header)
            span.font = run.italic ? font_bold_italic.get() : font_bold.get();
        else if (run.bold && run.italic)
            span.font = font_bold_italic.get();
        else if (run.bold)
            span.font = font_bold.get();
        else if (run.italic)
            span.font = font_italic.get();
        else
            span.font = font_regular.get();
        if (!span.font)
            span.font = font_regular.get();
        apply_run_colors(&span, run);
        spans.push_back(std::move(span));
    }
    return spans;
}

float DocumentView::layout_table(const Block& block, float x, float y, float width)
{
    std::size_t column_count = 0;
    for (const Row& row : block.rows)
        column_count = std::max(column_count, row.cells.size());
    if (block.rows.empty() || column_count == 0)
        return 0;
    const std::int32_t first_line = line_counter;

    // More columns than fit side by side at a readable width (squeezed, thousands of them became
    // slivers of broken letters): columns keep their own width, the table runs past the right edge
    // and the view scrolls sideways to it. Past widest_table it is cut: only the columns kept are
    // measured and flowed.
    const bool wide = float(column_count) * readable_column > width;
    std::vector<std::vector<std::vector<Span>>> spans(block.rows.size());
    for (std::size_t r = 0; r < block.rows.size(); ++r)
        spans[r].resize(block.rows[r].cells.size());
    std::vector<Column> columns;
    float used = 0;
    for (std::size_t c = 0; c < column_count; ++c) {
        Column column;
        for (std::size_t r = 0; r < block.rows.size(); ++r) {
            const Row& row = block.rows[r];
            if (c >= row.cells.size() || row.cells[c].empty())
                continue;
            spans[r][c] = cell_spans(row.cells[c], row.header);
            float widest_line = 0, widest_word = 0;
            measure_spans(spans[r][c], &widest_line, &widest_word);
            column.maximum = std::max(column.maximum, widest_line);
            column.minimum = std::max(column.minimum, widest_word);
        }
        column.maximum = std::max(column.maximum, minimum_column);
        column.minimum = std::max(std::min(column.minimum, column.maximum), minimum_column);
        if (wide) {
            column.width =
                std::min(std::min(column.maximum, std::max(column.minimum, width / 3)) + 2 * cell_inset_x, width);
            if (!columns.empty() && used + column.width > widest_table)
                break;
            column.offset = used;
            used += column.width;
        }
        columns.push_back(column);
    }
    float table_width = used;
    if (!wide) {
        float natural = 0, narrowest = 0, growth = 0;
        for (const Column& column : columns) {
            natural += column.maximum + 2 * cell_inset_x;
            narrowest += column.minimum + 2 * cell_inset_x;
            growth += column.maximum - column.minimum;
        }
        for (Column& column : columns) {
            if (width >= natural)
                column.width = column.maximum + 2 * cell_inset_x;
            else if (width <= narrowest)
                column.width = (column.minimum + 2 * cell_inset_x) * width / narrowest;
            else // growth > 0 here: natural > width > narrowest
                column.width = column.minimum + 2 * cell_inset_x
                    + (column.maximum - column.minimum) * (width - narrowest) / growth;
            column.offset = table_width;
            table_width += column.width;
        }
    }

    float row_top = y;
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
        const Row& row = block.rows[r];
        float row_height = 0;
        for (std::size_t c = 0; c < std::min(row.cells.size(), columns.size()); ++c) {
            if (spans[r][c].empty())
                continue;
            const float text_top = row_top + cell_inset_y;
            const float bottom = flow_spans(spans[r][c], Align::Left, x + columns[c].offset + cell_inset_x, text_top,
                std::max(1.0f, columns[c].width - 2 * cell_inset_x));
            row_height = std::max(row_height, bottom - text_top);
        }
        if (!(row_height > 0))
            row_height = float(font_regular ? TTF_GetFontHeight(font_regular.get()) : 0);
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
        rules.push_back(Rule { .x = x,
            .y = row_top - 1,
            .width = table_width,
            .color = theme[row.header ? ThemeColor::Border : ThemeColor::CodeBackground] });
    }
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
    float right = x + table_width;
    // An ellipsis beside the first row says that columns were left out (no text: never copied).
    if (columns.size() < column_count) {
        if (const CachedText* more = rendered(font_regular.get(), 0, theme[ThemeColor::Comment], "\xE2\x80\xA6")) {
            pieces.push_back(TextPiece { .texture = more->texture.get(),
                .x = x + table_width + 4,
                .y = y + cell_inset_y,
                .w = more->w,
                .h = more->h,
                .text = {},
                .font = font_regular.get(),
                .line = first_line });
            right = x + table_width + 4 + float(more->w);
        }
    }
    if (right > x + width)
        content_width = std::max(content_width, right + sideways_margin);
    return row_top - y;
}

// A code line is one piece (or, when wider than a texture may be, adjacent chunks of it) holding
// its text only: colouring and rendering wait until the line is drawn (draw_code_line), so a
// megabyte of code costs its text and a few numbers per line, not a texture per token. A block of
// many lines may stop between lines when the layout's slice is spent; the next call goes on there.
float DocumentView::layout_code_block(const Block& block, float x, float y, float width)
{
    std::string joined;
    std::string_view text;
    if (block.runs.size() == 1) {
        text = block.runs[0].text;
    } else {
        for (const Run& run : block.runs)
            joined += run.text;
        text = joined;
    }
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    TTF_Font* font = font_code ? font_code.get() : font_regular.get();
    int lh = font ? TTF_GetFontHeight(font) : 0;
    if (lh <= 0)
        lh = 20;
    const auto block_index = std::int32_t(&block - blocks().data());
    if (!code_progress.open) {
        code_progress = CodeProgress { .open = true, .offset = 0, .lines = 0, .box = boxes.size() };
        boxes.push_back(Box { .x = x,
            .y = y,
            .w = width,
            .h = 0,
            .fill = theme[ThemeColor::CodeBackground],
            .outline = theme[ThemeColor::Border],
            .has_fill = true,
            .has_outline = true });
    }

    std::size_t line_count = code_progress.lines;
    std::size_t start = code_progress.offset;
    bool done = false;
    std::string expanded;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        const std::int32_t number = line_counter++;
        const float top = y + code_inset_y + float(line_count) * float(lh);
        if (line.find('\t') != std::string_view::npos) {
            expanded.clear();
            for (char c : line) {
                if (c == '\t')
                    expanded += "    ";
                else
                    expanded += c;
            }
            line = expanded;
        }
        const int line_width = font ? text_cache.summed_width(font, line) : 0;
        std::vector<std::size_t> chunks { line.size() };
        if (line_width > code_chunk_width)
            chunks = text_cache.cut_to_width(font, line, code_chunk_width);
        float advance = 0;
        for (const std::size_t n : chunks) {
            if (n == 0)
                continue;
            const std::string_view chunk = line.substr(0, n);
            line.remove_prefix(n);
            const int w = chunks.size() == 1 ? line_width : text_cache.summed_width(font, chunk);
            pieces.push_back(TextPiece { .texture = nullptr,
                .x = x + code_inset_x + advance,
                .y = top,
                .w = w,
                .h = lh,
                .text = std::string(chunk),
                .font = font,
                .line = number,
                .code_block = block_index,
                .joined = advance > 0 });
            advance += float(w);
        }
        ++line_count;
        if (end >= text.size()) {
            done = true;
            break;
        }
        start = end + 1;
        if (line_count % 256 == 0 && has_deadline && std::chrono::steady_clock::now() >= layout_deadline)
            break;
    }
    const float height = float(line_count) * float(lh) + 2 * code_inset_y;
    boxes[code_progress.box].h = height;
    code_progress.lines = line_count;
    code_progress.offset = start;
    code_progress.open = !done;
    return height;
}

// Colours a code line as its block's language and draws it token by token. The tokens' textures
// live in their own cache that keeps only what the last frame drew. A chunk of a very wide line is
// coloured on its own, so a string running across a chunk edge may change colour there.
void DocumentView::draw_code_line(const TextPiece& piece, float left, float top)
{
    if (piece.code_block < 0 || std::size_t(piece.code_block) >= blocks().size())
        return;
    const std::string_view language = blocks()[std::size_t(piece.code_block)].language;
    float x = left;
    for (const Token& token : highlight_line(piece.text, language, theme)) {
        const CachedText* done = frame_cache.get(renderer, piece.font, 0, token.color, token.text);
        if (!done)
            continue;
        SDL_FRect dst { x, top, float(done->w), float(done->h) };
        SDL_RenderTexture(renderer, done->texture.get(), nullptr, &dst);
        x += float(done->w);
    }
}

} // namespace tenopenno
