// Block layout: stacks the blocks in one column with their spacing, places quote bars, list
// markers and rules, and turns runs into styled spans for the inline flow.
#include "tenopenno/document_view.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <utility>

namespace tenopenno {
namespace {

constexpr float content_x = 48;
constexpr float side_margins = 96;
constexpr float minimum_wrap = 100;
constexpr float top_margin = 32;
constexpr float bottom_margin = 32;
constexpr float empty_document_height = 64;
constexpr float quote_indent = 18;
constexpr float quote_padding = 4;
constexpr float quote_bar_width = 4;
constexpr float list_indent_step = 24;
constexpr float marker_gap = 18;        // a marker starts this far left of its item's text
constexpr float wide_marker_margin = 4; // a marker wider than the gap ends this far before the text
constexpr float minimum_list_width = 50;
constexpr float rule_height = 2;

struct Spacing {
    float before;
    float after;
};

Spacing spacing_of(BlockKind kind)
{
    switch (kind) {
    case BlockKind::Paragraph:
        return { 8, 6 };
    case BlockKind::Heading1:
        return { 28, 12 };
    case BlockKind::Heading2:
        return { 24, 10 };
    case BlockKind::Heading3:
        return { 20, 8 };
    case BlockKind::Heading4:
        return { 16, 6 };
    case BlockKind::Heading5:
        return { 8, 6 };
    case BlockKind::Heading6:
        return { 8, 6 };
    case BlockKind::CodeBlock:
        return { 10, 10 };
    case BlockKind::Quote:
        return { 10, 10 };
    case BlockKind::ListItem:
        return { 2, 2 };
    case BlockKind::HorizontalRule:
        return { 16, 16 };
    case BlockKind::Table:
        return { 12, 12 };
    }
    return { 8, 6 };
}

std::string marker_text(const Block& block)
{
    if (!block.ordered)
        return "\xE2\x80\xA2"; // U+2022 bullet
    return std::to_string(block.number) + ".";
}

} // namespace

float spacing_before(BlockKind kind) { return spacing_of(kind).before; }
float spacing_after(BlockKind kind) { return spacing_of(kind).after; }

void DocumentView::layout(int width) { continue_layout(width, 0); }

float DocumentView::wrap_width() const { return std::max(minimum_wrap, float(layout_width) - side_margins); }

void DocumentView::start_layout(int width)
{
    clear_drawing_list();
    reset_layout_progress();
    layout_width = width;
    layout_y = top_margin;
    content_width = 0;
    layout_open = true;
    full_pass = true;
    window_follows = true; // the window fills from the top
    text_cache.begin_pass();
}

void DocumentView::reset_layout_progress()
{
    ++generation;
    block_marks.clear();
    counted = {};
    code_progress = {};
    paragraph_progress = {};
    front_boxes.clear();
    next_block = 0;
    layout_open = false;
    window_first = window_end = 0;
    window_follows = open_in_window = false;
    spare.clear();
    side.clear();
    side_block = SIZE_MAX;
}

// Lays out blocks from where the last call stopped; with a budget, stops once it is spent (after at
// least one block), so a long document never holds up a frame. The first blocks, which are what a
// new document shows, come first. Each block is laid out into the window's lists when the window
// takes it, else into the spare list, which forgets it once its numbers are counted.
void DocumentView::continue_layout(int width, double budget_ms)
{
    const bool empty_output =
        !layout_open && counted.pieces == 0 && counted.boxes == 0 && counted.rules == 0 && !blocks().empty();
    if (width != layout_width || empty_output) {
        if (blocks().empty()) {
            clear_drawing_list();
            reset_layout_progress();
            layout_width = width;
            content_height = empty_document_height;
            content_width = 0;
            text_cache.clear();
            return;
        }
        start_layout(width);
    }
    if (!layout_open)
        return;
    ensure_window(scroll_y, scroll_y + view_height()); // an edited document's view, before the pass goes on
    const auto started = std::chrono::steady_clock::now();
    const float wrap = wrap_width();
    deferring_front_boxes = true;
    has_deadline = budget_ms > 0;
    layout_deadline = started + std::chrono::microseconds(std::int64_t(budget_ms * 1000));
    float bottom = layout_y;
    while (next_block < blocks().size()) {
        if (!pass_block_open())
            begin_block();
        if (!open_in_window)
            swap_lists(spare);
        bottom = layout_block(blocks()[next_block], layout_y, wrap);
        if (!open_in_window)
            swap_lists(spare);
        if (block_open())
            break; // the slice ended inside a block
        layout_y = bottom;
        end_block();
        if (has_deadline && std::chrono::steady_clock::now() >= layout_deadline)
            break;
    }
    has_deadline = false;
    deferring_front_boxes = false;
    content_height = std::max(layout_y, bottom) + bottom_margin;
    if (next_block == blocks().size()) {
        layout_open = false;
        stop_following();
        spare = {}; // its room, as large as the largest block
        // A pass that kept earlier blocks' numbers must not drop the textures their pieces borrow.
        if (full_pass)
            text_cache.end_pass();
    }
    ensure_window(scroll_y, scroll_y + view_height());
}

// Keeps the numbers of the first `kept` blocks (unchanged in the new document) and lays out the
// rest again from there: an edit re-lays out from the edited block on, not the whole document. The
// window is laid out again from the kept numbers, around the view.
void DocumentView::resume_layout_at(std::size_t kept)
{
    ++generation;
    if (kept < block_marks.size()) {
        const LayoutMark& mark = block_marks[kept];
        counted = LayoutMark { .pieces = mark.pieces, .boxes = mark.boxes, .bars = mark.bars, .rules = mark.rules };
        line_counter = mark.line_counter;
        layout_y = mark.y;
        content_width = mark.width;
        block_marks.resize(kept);
    }
    next_block = kept;
    code_progress = {};
    paragraph_progress = {};
    pieces.clear();
    boxes.clear();
    bars.clear();
    rules.clear();
    front_boxes.clear();
    window_first = window_end = 0;
    window_follows = open_in_window = false;
    spare.clear();
    side.clear();
    side_block = SIZE_MAX;
    layout_open = true;
    full_pass = false;
}

float DocumentView::layout_block(const Block& block, float y, float wrap)
{
    const float y0 = y + spacing_before(block.kind);
    const bool resumed = paragraph_progress.flow != nullptr; // laid out in part by an earlier slice
    float bottom = y0;
    switch (block.kind) {
    case BlockKind::Quote: {
        const float h = layout_paragraph(block, content_x + quote_indent, y0 + quote_padding, wrap - quote_indent);
        bottom = y0 + quote_padding + h + quote_padding;
        if (paragraph_progress.flow) // the bar comes once the quote's height is known
            break;
        bars.push_back(Bar { .x = content_x,
            .y = y0,
            .h = bottom - y0,
            .w = quote_bar_width,
            .color = theme[ThemeColor::QuoteBar] });
        break;
    }
    case BlockKind::ListItem: {
        const float indent = float(std::max(1, block.depth)) * list_indent_step;
        const float text_x = content_x + indent;
        if (!resumed)
            append_marker(block, text_x, y0);
        bottom = y0 + layout_paragraph(block, text_x, y0, std::max(minimum_list_width, wrap - indent));
        break;
    }
    case BlockKind::HorizontalRule:
        rules.push_back(Rule { .x = content_x, .y = y0, .width = wrap, .color = theme[ThemeColor::Rule] });
        bottom = y0 + rule_height;
        break;
    case BlockKind::CodeBlock:
        bottom = y0 + layout_code_block(block, content_x, y0, wrap);
        break;
    case BlockKind::Table:
        bottom = y0 + layout_table(block, content_x, y0, wrap);
        break;
    default:
        bottom = y0 + layout_paragraph(block, content_x, y0, wrap);
        break;
    }
    return bottom + spacing_after(block.kind);
}

// The marker takes the line number of the item's first line without consuming it. Bullets sit 18 px
// left of the text; numbers wider than that gap end 4 px before the text instead of running into it.
void DocumentView::append_marker(const Block& block, float text_x, float y)
{
    const std::string marker = marker_text(block);
    const CachedText* rendered_marker = rendered(font_regular.get(), 0, theme[ThemeColor::ListMarker], marker);
    if (!rendered_marker)
        return;
    float x = text_x - marker_gap;
    if (block.ordered && float(rendered_marker->w) > marker_gap)
        x = text_x - wide_marker_margin - float(rendered_marker->w);
    pieces.push_back(TextPiece { .texture = rendered_marker->texture.get(),
        .x = x,
        .y = y,
        .w = rendered_marker->w,
        .h = rendered_marker->h,
        .text = {},
        .font = font_regular.get(),
        .line = line_counter });
}

TTF_Font* DocumentView::font_for(BlockKind kind, const Run& run) const
{
    if (run.code)
        return font_code ? font_code.get() : font_regular.get();
    auto or_bold = [&](TTF_Font* font) { return font ? font : font_bold.get(); };
    switch (kind) {
    case BlockKind::Heading1:
        return or_bold(font_heading1.get());
    case BlockKind::Heading2:
        return or_bold(font_heading2.get());
    case BlockKind::Heading3:
        return or_bold(font_heading3.get());
    case BlockKind::Heading4:
    case BlockKind::Heading5:
    case BlockKind::Heading6:
        return or_bold(font_heading4_6.get());
    default:
        break;
    }
    if (run.bold && run.italic)
        return font_bold_italic ? font_bold_italic.get() : font_bold ? font_bold.get() : font_regular.get();
    if (run.bold)
        return font_bold ? font_bold.get() : font_regular.get();
    if (run.italic)
        return font_italic ? font_italic.get() : font_regular.get();
    return font_regular.get();
}

Rgba DocumentView::block_color(BlockKind kind) const
{
    switch (kind) {
    case BlockKind::Heading1:
        return theme[ThemeColor::Heading1];
    case BlockKind::Heading2:
        return theme[ThemeColor::Heading2];
    case BlockKind::Heading3:
        return theme[ThemeColor::Heading3];
    case BlockKind::Heading4:
        return theme[ThemeColor::Heading4];
    case BlockKind::Heading5:
        return theme[ThemeColor::Heading5];
    case BlockKind::Heading6:
        return theme[ThemeColor::Heading6];
    case BlockKind::CodeBlock:
        return theme[ThemeColor::CodeText];
    case BlockKind::Quote:
        return theme[ThemeColor::QuoteText];
    default:
        return theme[ThemeColor::Text];
    }
}

Span DocumentView::make_span(const Run& run, BlockKind kind, Rgba base_color) const
{
    Span span { .text = run.text,
        .font = font_for(kind, run),
        .color = base_color,
        .has_background = false,
        .background = {},
        .underline = run.underline,
        .strike = run.strike };
    apply_run_colors(&span, run);
    if (run.mark && !run.has_color && run.href.empty())
        span.color = theme[ThemeColor::Text];
    return span;
}

void DocumentView::apply_run_colors(Span* span, const Run& run) const
{
    if (run.code) {
        span->color = theme[ThemeColor::InlineCodeText];
        span->has_background = true;
        span->background = theme[ThemeColor::InlineCodeBackground];
    } else if (run.has_color) {
        span->color = Rgba { run.color.r, run.color.g, run.color.b, 255 };
    } else if (!run.href.empty() || run.image) {
        span->color = theme[ThemeColor::Link];
    }
    if (run.mark) {
        span->has_background = true;
        span->background = theme[ThemeColor::MarkBackground];
    }
}

const CachedText* DocumentView::rendered(TTF_Font* font, int style, Rgba color, std::string_view text)
{
    return text_cache.get(renderer, font, style, color, text);
}

int DocumentView::measured_width(TTF_Font* font, std::string_view text) { return text_cache.width(font, text); }

// Shaping a whole word costs more the longer it is, and a word of megabytes would be shaped whole;
// long tokens are measured by their characters instead (the same sum for this monospaced font).
int DocumentView::token_width(TTF_Font* font, std::string_view text)
{
    constexpr std::size_t long_token = 256;
    return text.size() > long_token ? text_cache.summed_width(font, text) : text_cache.width(font, text);
}

int DocumentView::default_line_height() const
{
    const int h = font_regular ? TTF_GetFontHeight(font_regular.get()) : 0;
    return h > 0 ? h : 20;
}

} // namespace tenopenno
