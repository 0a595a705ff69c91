// The viewer object: fonts, the document copy, drawing one frame, scrolling and the overlay scroll
// bar. The layout itself is in block_layout.cpp, inline_flow.cpp and table_code_layout.cpp.
#include "tenopenno/document_view.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tenopenno {
namespace {

constexpr float wheel_step = 40;
constexpr float scrollbar_zone = 14;
constexpr float scrollbar_inset = 3; // the track leaves this much at both ends and at the right
constexpr float thumb_minimum = 28;

void set_color(SDL_Renderer* renderer, Rgba c) { SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a); }

void fill(SDL_Renderer* renderer, float x, float y, float w, float h)
{
    SDL_FRect rect { x, y, w, h };
    SDL_RenderFillRect(renderer, &rect);
}

} // namespace

DocumentView::DocumentView() : theme(Theme::light()), shared_blocks(std::make_shared<const std::vector<Block>>()) { }

DocumentView::~DocumentView() { clear_layout(); }

bool DocumentView::load_fonts(SDL_Renderer* new_renderer, const std::string& fonts_dir, float size)
{
    // Cached text is keyed by font address; a reopened font may reuse an old one.
    clear_layout();
    layout_width = 0;
    renderer = new_renderer;
    const std::string regular = fonts_dir + "/JetBrainsMonoNerdFont-Regular.ttf";
    const std::string bold = fonts_dir + "/JetBrainsMonoNerdFont-Bold.ttf";
    const std::string italic = fonts_dir + "/JetBrainsMonoNerdFont-Italic.ttf";
    const std::string bold_italic = fonts_dir + "/JetBrainsMonoNerdFont-BoldItalic.ttf";
    struct Want {
        FontPtr* slot;
        const std::string* path;
        float size;
    };
    const Want wanted[] = {
        { &font_regular, &regular, size },
        { &font_bold, &bold, size },
        { &font_italic, &italic, size },
        { &font_bold_italic, &bold_italic, size },
        { &font_heading1, &bold, size * 2.0f },
        { &font_heading2, &bold, size * 1.55f },
        { &font_heading3, &bold, size * 1.28f },
        { &font_heading4_6, &bold, size * 1.1f },
        { &font_code, &regular, size * 0.95f },
    };
    for (const Want& want : wanted) {
        want.slot->reset(); // the old font is closed before its successor opens
        want.slot->reset(TTF_OpenFont(want.path->c_str(), want.size));
    }
    if (!font_regular) {
        SDL_Log("Failed to load font '%s': %s", regular.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

void DocumentView::set_document(std::vector<Block> new_blocks)
{
    set_document(std::make_shared<const std::vector<Block>>(std::move(new_blocks)));
}

void DocumentView::set_document(SharedBlocks new_blocks)
{
    if (!new_blocks)
        new_blocks = std::make_shared<const std::vector<Block>>();
    // Blocks the new document shares with the laid-out start of the old one keep their layout.
    std::size_t kept = 0;
    if (layout_width != 0) {
        const std::vector<Block>& old = *shared_blocks;
        const std::size_t limit = std::min({ old.size(), new_blocks->size(), next_block });
        while (kept < limit && old[kept] == (*new_blocks)[kept])
            ++kept;
    }
    shared_blocks = std::move(new_blocks);
    restart_layout(kept);
}

void DocumentView::blocks_changed_from(std::size_t first)
{
    restart_layout(layout_width != 0 ? std::min(first, next_block) : 0);
}

void DocumentView::restart_layout(std::size_t kept)
{
    scroll_y = 0;
    scroll_x = 0;
    selecting = false;
    anchor = caret = PiecePos {};
    if (kept > 0) {
        resume_layout_at(kept);
    } else {
        layout_width = 0;
        reset_layout_progress();
    }
}

void DocumentView::scroll_wheel(float wheel_y) { scroll_y = std::max(0.0f, scroll_y - wheel_y * wheel_step); }

void DocumentView::scroll_sideways(float wheel_x) { scroll_x = std::max(0.0f, scroll_x + wheel_x * wheel_step); }

DocumentView::ScrollbarGeometry DocumentView::scrollbar_geometry() const
{
    ScrollbarGeometry g;
    g.overflow = std::max(0.0f, content_height - viewport_height);
    g.track = std::max(0.0f, viewport_height - 2 * scrollbar_inset);
    const float shown = viewport_height + g.overflow;
    g.thumb = shown > 0 ? viewport_height / shown * g.track : g.track;
    g.thumb = std::min(std::max(g.thumb, thumb_minimum), g.track);
    g.travel = g.track - g.thumb;
    const float position = g.overflow > 0 ? std::clamp(scroll_y / g.overflow, 0.0f, 1.0f) : 0.0f;
    g.thumb_top = position * g.travel + scrollbar_inset;
    return g;
}

float DocumentView::scroll_for_thumb_top(const ScrollbarGeometry& g, float thumb_top) const
{
    if (!(g.travel > 0))
        return 0;
    return std::clamp((thumb_top - scrollbar_inset) / g.travel, 0.0f, 1.0f) * g.overflow;
}

bool DocumentView::scrollbar_press(float x, float y)
{
    const ScrollbarGeometry g = scrollbar_geometry();
    if (!(g.overflow > 0.5f) || !in_scrollbar_zone(x, y))
        return false;
    if (y >= g.thumb_top && y <= g.thumb_top + g.thumb) {
        scrollbar_grab = y - g.thumb_top;
    } else {
        scrollbar_grab = g.thumb / 2;
        scroll_y = scroll_for_thumb_top(g, y - g.thumb / 2);
    }
    scrollbar_dragging = true;
    return true;
}

void DocumentView::scrollbar_drag(float y)
{
    if (!scrollbar_dragging)
        return;
    scroll_y = scroll_for_thumb_top(scrollbar_geometry(), y - scrollbar_grab);
}

void DocumentView::scrollbar_release() { scrollbar_dragging = false; }

void DocumentView::scrollbar_hover(float x, float y) { scrollbar_hovered = in_scrollbar_zone(x, y); }

bool DocumentView::in_scrollbar_zone(float x, float y) const
{
    return x >= viewport_width - scrollbar_zone && x <= viewport_width && y >= 0 && y <= viewport_height;
}

void DocumentView::clear_drawing_list()
{
    pieces.clear();
    boxes.clear();
    bars.clear();
    rules.clear();
    front_boxes.clear();
    side.clear();
    side_block = SIZE_MAX;
    line_counter = 0;
    anchor = caret = PiecePos {};
    selecting = false;
}

void DocumentView::clear_layout()
{
    clear_drawing_list();
    reset_layout_progress();
    text_cache.clear();
    frame_cache.clear();
}

void DocumentView::render(int width, int height)
{
    viewport_height = float(height);
    viewport_width = float(width);
    continue_layout(width, layout_budget_ms);
    if (!renderer)
        return;
    set_color(renderer, theme[ThemeColor::Background]);
    fill(renderer, 0, 0, float(width), float(height));
    if (blocks().empty())
        return;
    if (!layout_open) { // the height and width are not known yet while the layout goes on
        scroll_y = std::min(scroll_y, std::max(0.0f, content_height - viewport_height));
        scroll_x = std::min(scroll_x, std::max(0.0f, content_width - viewport_width));
    }
    if (!(scroll_y >= 0)) // a restored offset below the top, or not a number
        scroll_y = 0;
    if (!(scroll_x >= 0))
        scroll_x = 0;
    ensure_window(scroll_y, scroll_y + viewport_height);

    const float top = scroll_y;
    const float bottom = scroll_y + viewport_height;
    auto visible = [&](float y, float h) { return !(top > y + h) && !(y > bottom); };

    auto draw_box = [&](const Box& box) {
        if (!visible(box.y, box.h))
            return;
        SDL_FRect rect { box.x - scroll_x, box.y - scroll_y, box.w, box.h };
        if (box.has_fill) {
            set_color(renderer, box.fill);
            SDL_RenderFillRect(renderer, &rect);
        }
        if (box.has_outline) {
            set_color(renderer, box.outline);
            SDL_RenderRect(renderer, &rect);
        }
    };
    for (auto box = front_boxes.rbegin(); box != front_boxes.rend(); ++box) // while a pass is open
        draw_box(*box);
    for (const Box& box : boxes)
        draw_box(box);
    for (const Bar& bar : bars) {
        if (!visible(bar.y, bar.h))
            continue;
        set_color(renderer, bar.color);
        fill(renderer, bar.x - scroll_x, bar.y - scroll_y, bar.w, bar.h);
    }
    for (const Rule& rule : rules) {
        if (!visible(rule.y, 2))
            continue;
        set_color(renderer, rule.color);
        fill(renderer, rule.x - scroll_x, rule.y - scroll_y, rule.width, 2);
    }
    draw_selection();
    frame_cache.begin_pass();
    const auto [first_piece, end_piece] = pieces_between(top, bottom);
    for (std::size_t i = first_piece; i < end_piece; ++i) {
        const TextPiece& piece = pieces[i];
        if (!visible(piece.y, float(piece.h)))
            continue;
        if (piece.code_block >= 0) {
            draw_code_line(piece, piece.x - scroll_x, piece.y - scroll_y);
            continue;
        }
        draw_text_piece(piece, piece.x - scroll_x, piece.y - scroll_y);
    }
    frame_cache.end_pass();
    draw_scrollbar();
    draw_sideways_bar();
}

// A text piece's texture is made when it is first drawn and kept while it stays in view; markers
// bring their own.
void DocumentView::draw_text_piece(const TextPiece& piece, float left, float top)
{
    SDL_Texture* texture = piece.texture;
    if (!texture && !piece.text.empty()) {
        const CachedText* done = frame_cache.get(renderer, piece.font, piece.style, piece.color, piece.text);
        texture = done ? done->texture.get() : nullptr;
    }
    if (!texture)
        return;
    SDL_FRect dst { left, top, float(piece.w), float(piece.h) };
    SDL_RenderTexture(renderer, texture, nullptr, &dst);
}

// Blocks are stacked top to bottom and each one's pieces follow its mark, so the pieces that may
// reach into [top, bottom] are found by two binary searches instead of a walk over the window.
std::pair<std::size_t, std::size_t> DocumentView::pieces_between(float top, float bottom) const
{
    if (block_marks.empty())
        return { 0, pieces.size() };
    const std::size_t first = block_at(top);
    const std::size_t last = block_at(std::max(top, bottom));
    const std::size_t base = window_base();
    auto local = [&](std::size_t index) { return std::min(pieces.size(), index > base ? index - base : 0); };
    const std::size_t from = local(block_marks[first].pieces);
    const std::size_t to = last + 1 < block_marks.size() ? local(block_marks[last + 1].pieces) : pieces.size();
    return { from, std::max(from, to) };
}

void DocumentView::draw_selection()
{
    if (!has_selection())
        return;
    PiecePos start = anchor, end = caret;
    if (end.piece < start.piece || (end.piece == start.piece && end.offset < start.offset))
        std::swap(start, end);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 150, 180, 240, 120);
    const float top = scroll_y;
    const float bottom = scroll_y + viewport_height;
    // Only the window's pieces can show, so a selection of the whole document costs what is in view.
    const std::size_t base = window_base();
    const auto [first, last] = pieces_between(top, bottom);
    for (std::size_t local = first; local < last; ++local) {
        const auto i = std::int64_t(base + local);
        if (i < start.piece)
            continue;
        if (i > end.piece)
            break;
        const TextPiece& piece = pieces[local];
        if (piece.text.empty() || top > piece.y + float(piece.h) || piece.y > bottom)
            continue;
        const std::size_t length = piece.text.size();
        const std::size_t from = i == start.piece ? start.offset : 0;
        const std::size_t to = i == end.piece ? end.offset : length;
        if (i == end.piece && from >= to)
            break;
        if (from >= length || !piece.font)
            continue;
        // Measured through the layout's width cache: the frame loop asks for the same prefixes again.
        const std::string_view text = piece.text;
        const std::size_t upto = std::min(to, length);
        const int x0 = from > 0 ? measured_width(piece.font, text.substr(0, from)) : 0;
        const int x1 = upto > 0 ? measured_width(piece.font, text.substr(0, upto)) : 0;
        if (x1 - x0 > 0)
            fill(renderer, piece.x - scroll_x + float(x0), piece.y - scroll_y, float(x1 - x0), float(piece.h));
    }
}

void DocumentView::draw_scrollbar()
{
    const ScrollbarGeometry g = scrollbar_geometry();
    if (!(g.overflow > 0.5f))
        return;
    const bool active = scrollbar_hovered || scrollbar_dragging;
    const float bar_width = active ? 9 : 6;
    const Rgba text = theme[ThemeColor::Text];
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, text.r, text.g, text.b, active ? 150 : 90);
    fill(renderer, viewport_width - scrollbar_inset - bar_width, g.thumb_top, bar_width, g.thumb);
}

// A thumb along the bottom edge shows where a view wider than the viewer is; the wheel sideways
// (or with Shift) moves it.
void DocumentView::draw_sideways_bar()
{
    const float overflow = content_width - viewport_width;
    if (!(overflow > 0.5f) || !(viewport_width > 2 * scrollbar_inset))
        return;
    const float track = viewport_width - 2 * scrollbar_inset - scrollbar_zone;
    const float thumb = std::max(24.0f, track * viewport_width / content_width);
    const float left = scrollbar_inset + (track - thumb) * std::clamp(scroll_x / overflow, 0.0f, 1.0f);
    const Rgba text = theme[ThemeColor::Text];
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, text.r, text.g, text.b, 90);
    fill(renderer, left, viewport_height - scrollbar_inset - 6, thumb, 6);
}

} // namespace tenopenno
