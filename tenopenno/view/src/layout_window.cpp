// The layout window: the pass counts every block, but the drawing list holds only the blocks near
// the view. Blocks the window takes as the pass finishes them stay; when the view moves past the
// window, the blocks it reaches are laid out again from their marks. A piece outside the window
// (the far end of a selection, a caret scrolled away) is read from its block laid out on the side.
#include "tenopenno/document_view.hpp"

#include <algorithm>
#include <iterator>

namespace tenopenno {
namespace {

constexpr float view_height_before_first_frame = 500;

template <typename T>
void move_tail(std::vector<T>& from, std::size_t start, std::vector<T>& to)
{
    to.insert(to.end(), std::make_move_iterator(from.begin() + std::ptrdiff_t(start)),
        std::make_move_iterator(from.end()));
    from.erase(from.begin() + std::ptrdiff_t(start), from.end());
}

template <typename T>
void move_all(std::vector<T>& from, std::vector<T>& to)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

} // namespace

// The pass's own state, set aside while a finished block is laid out again out of turn, and put
// back when that is done.
class DocumentView::PassAside {
public:
    explicit PassAside(DocumentView& view)
        : m_view(view)
        , m_paragraph(std::move(view.paragraph_progress))
        , m_code(view.code_progress)
        , m_line_counter(view.line_counter)
        , m_content_width(view.content_width)
        , m_has_deadline(view.has_deadline)
        , m_deferring(view.deferring_front_boxes)
    {
        view.paragraph_progress = {};
        view.code_progress = {};
        view.has_deadline = false; // a block laid out again is laid out whole
        view.deferring_front_boxes = true;
    }
    ~PassAside()
    {
        m_view.paragraph_progress = std::move(m_paragraph);
        m_view.code_progress = m_code;
        m_view.line_counter = m_line_counter;
        m_view.content_width = m_content_width;
        m_view.has_deadline = m_has_deadline;
        m_view.deferring_front_boxes = m_deferring;
    }
    PassAside(const PassAside&) = delete;
    PassAside& operator=(const PassAside&) = delete;

private:
    DocumentView& m_view;
    ParagraphProgress m_paragraph;
    CodeProgress m_code;
    std::int32_t m_line_counter;
    float m_content_width;
    bool m_has_deadline;
    bool m_deferring;
};

void DocumentView::DrawList::clear()
{
    pieces.clear();
    boxes.clear();
    bars.clear();
    rules.clear();
    front_boxes.clear();
}

void DocumentView::swap_lists(DrawList& other)
{
    pieces.swap(other.pieces);
    boxes.swap(other.boxes);
    bars.swap(other.bars);
    rules.swap(other.rules);
    front_boxes.swap(other.front_boxes);
}

DocumentView::ListSizes DocumentView::list_sizes() const
{
    return { .pieces = pieces.size(),
        .boxes = boxes.size(),
        .bars = bars.size(),
        .rules = rules.size(),
        .front_boxes = front_boxes.size() };
}

std::size_t DocumentView::window_base() const
{
    if (block_marks.empty()) // pieces flowed by hand, without a pass
        return 0;
    return window_first < block_marks.size() ? block_marks[window_first].pieces : counted.pieces;
}

std::size_t DocumentView::laid_out_pieces() const
{
    if (block_marks.empty())
        return pieces.size();
    std::size_t count = counted.pieces;
    if (pass_block_open())
        count += open_in_window ? pieces.size() - open_start.pieces : spare.pieces.size();
    return count;
}

float DocumentView::view_height() const
{
    return viewport_height > 0 ? viewport_height : view_height_before_first_frame;
}

bool DocumentView::in_view(float top, float bottom) const
{
    return !(scroll_y > bottom) && !(top > scroll_y + view_height());
}

DocumentView::LayoutMark DocumentView::counts_before(std::size_t index) const
{
    return index < block_marks.size() ? block_marks[index] : counted;
}

// Every block counts as one item more, so that blocks of nothing still fill the window.
std::size_t DocumentView::items_between(std::size_t first, std::size_t end) const
{
    const LayoutMark a = counts_before(first);
    const LayoutMark b = counts_before(end);
    return (b.pieces - a.pieces) + (b.boxes - a.boxes) + (b.bars - a.bars) + (b.rules - a.rules) + (end - first);
}

std::size_t DocumentView::block_at(float y) const
{
    const auto after = std::partition_point(block_marks.begin(), block_marks.end(),
        [y](const LayoutMark& mark) { return mark.y <= y; });
    return after == block_marks.begin() ? 0 : std::size_t(after - block_marks.begin()) - 1;
}

std::size_t DocumentView::block_of_piece(std::size_t index) const
{
    const auto finished = block_marks.begin() + std::ptrdiff_t(next_block);
    const auto after = std::upper_bound(block_marks.begin(), finished, index,
        [](std::size_t value, const LayoutMark& mark) { return value < mark.pieces; });
    return after == block_marks.begin() ? 0 : std::size_t(after - block_marks.begin()) - 1;
}

void DocumentView::begin_block()
{
    LayoutMark mark = counted;
    mark.line_counter = line_counter;
    mark.y = layout_y;
    mark.width = content_width;
    // Room for every block of the document and a few an edit adds: marks grown by doubling would
    // take up to twice the room.
    if (block_marks.size() == block_marks.capacity())
        block_marks.reserve(std::max(block_marks.size() + 1, blocks().size() + blocks().size() / 64));
    block_marks.push_back(mark);
    open_in_window = window_follows;
    if (open_in_window)
        open_start = list_sizes();
}

// The block the pass just finished is counted; the window keeps it while it follows the pass and
// has room, or when the block is in view.
void DocumentView::end_block()
{
    const std::size_t index = next_block;
    ListSizes made { .pieces = spare.pieces.size(),
        .boxes = spare.boxes.size(),
        .bars = spare.bars.size(),
        .rules = spare.rules.size(),
        .front_boxes = spare.front_boxes.size() };
    if (open_in_window) {
        const ListSizes now = list_sizes();
        made = { .pieces = now.pieces - open_start.pieces,
            .boxes = now.boxes - open_start.boxes,
            .bars = now.bars - open_start.bars,
            .rules = now.rules - open_start.rules,
            .front_boxes = now.front_boxes - open_start.front_boxes };
    }
    counted.pieces += made.pieces;
    counted.boxes += made.boxes + made.front_boxes;
    counted.bars += made.bars;
    counted.rules += made.rules;
    ++next_block;
    if (!window_follows) {
        spare.clear();
        return;
    }
    if (!open_in_window)
        adopt_open_block();
    open_in_window = false;
    window_end = next_block;
    if (items_between(window_first, window_end) <= window_items || in_view(block_marks[index].y, layout_y))
        return;
    if (scroll_y > layout_y) {
        // The view lies further down, where the pass has yet to come: the window starts again at
        // this block and goes on following the pass there.
        pieces.erase(pieces.begin(), pieces.begin() + std::ptrdiff_t(open_start.pieces));
        boxes.erase(boxes.begin(), boxes.begin() + std::ptrdiff_t(open_start.boxes));
        bars.erase(bars.begin(), bars.begin() + std::ptrdiff_t(open_start.bars));
        rules.erase(rules.begin(), rules.begin() + std::ptrdiff_t(open_start.rules));
        front_boxes.erase(front_boxes.begin(), front_boxes.begin() + std::ptrdiff_t(open_start.front_boxes));
        window_first = index;
    } else {
        pieces.resize(open_start.pieces);
        boxes.resize(open_start.boxes);
        bars.resize(open_start.bars);
        rules.resize(open_start.rules);
        front_boxes.resize(open_start.front_boxes);
        window_end = index;
        stop_following();
    }
}

void DocumentView::stop_following()
{
    window_follows = false;
    // Header fills go behind everything: each was meant for the front in turn, so the last comes first.
    if (!front_boxes.empty()) {
        std::vector<Box> ordered(front_boxes.rbegin(), front_boxes.rend());
        ordered.insert(ordered.end(), boxes.begin(), boxes.end());
        boxes = std::move(ordered);
        front_boxes.clear();
    }
}

void DocumentView::detach_open_block()
{
    if (!open_in_window)
        return;
    spare.clear();
    move_tail(pieces, open_start.pieces, spare.pieces);
    move_tail(boxes, open_start.boxes, spare.boxes);
    move_tail(bars, open_start.bars, spare.bars);
    move_tail(rules, open_start.rules, spare.rules);
    move_tail(front_boxes, open_start.front_boxes, spare.front_boxes);
    if (code_progress.open)
        code_progress.box -= open_start.boxes;
    open_in_window = false;
}

void DocumentView::adopt_open_block()
{
    open_start = list_sizes();
    move_all(spare.pieces, pieces);
    move_all(spare.boxes, boxes);
    move_all(spare.bars, bars);
    move_all(spare.rules, rules);
    move_all(spare.front_boxes, front_boxes);
    if (code_progress.open)
        code_progress.box += open_start.boxes;
    open_in_window = true;
}

void DocumentView::relayout_block(std::size_t index)
{
    const LayoutMark mark = block_marks[index];
    const std::size_t start = pieces.size();
    line_counter = mark.line_counter;
    layout_block(blocks()[index], mark.y, wrap_width());
    // A list marker that rendered in one pass and not in the other must not shift the index of
    // every later piece: the block keeps the count the pass gave it.
    const std::size_t counted_pieces = counts_before(index + 1).pieces - mark.pieces;
    pieces.resize(start + counted_pieces, TextPiece { .y = mark.y, .line = mark.line_counter });
}

void DocumentView::ensure_window(float top, float bottom)
{
    if (block_marks.empty() || layout_width == 0)
        return;
    const std::size_t first = block_at(top);
    const std::size_t last = block_at(std::max(top, bottom));
    const bool with_open_block = pass_block_open() && last == next_block;
    const std::size_t end = std::min(last + 1, next_block);
    const bool held = first >= end || (first >= window_first && end <= window_end);
    if (held && (!with_open_block || open_in_window))
        return;
    rebuild_window(std::min(first, next_block), end, with_open_block);
}

void DocumentView::rebuild_window(std::size_t first, std::size_t end, bool with_open_block)
{
    detach_open_block();
    pieces.clear();
    boxes.clear();
    bars.clear();
    rules.clear();
    front_boxes.clear();
    // The blocks wanted, then one more below and one more above in turn while there is room.
    for (bool grew = true; grew;) {
        grew = false;
        if (end < next_block && items_between(first, end + 1) <= window_items) {
            ++end;
            grew = true;
        }
        if (first > 0 && items_between(first - 1, end) <= window_items) {
            --first;
            grew = true;
        }
    }
    {
        PassAside aside(*this);
        for (std::size_t index = first; index < end; ++index)
            relayout_block(index);
    }
    window_first = first;
    window_end = end;
    window_follows = layout_open && end == next_block;
    if (with_open_block)
        adopt_open_block();
    if (!window_follows)
        stop_following();
}

const TextPiece* DocumentView::piece_at(std::int32_t index)
{
    if (index < 0)
        return nullptr;
    const auto at = std::size_t(index);
    const std::size_t base = window_base();
    if (at >= base && at - base < pieces.size())
        return &pieces[at - base];
    if (block_marks.empty())
        return nullptr;
    if (pass_block_open() && !open_in_window && at >= block_marks[next_block].pieces) {
        const std::size_t offset = at - block_marks[next_block].pieces;
        return offset < spare.pieces.size() ? &spare.pieces[offset] : nullptr;
    }
    if (at >= counted.pieces)
        return nullptr;
    if (side_block == SIZE_MAX || at < block_marks[side_block].pieces
        || at - block_marks[side_block].pieces >= side.pieces.size()) {
        const std::size_t block = block_of_piece(at);
        PassAside aside(*this);
        swap_lists(side);
        pieces.clear();
        boxes.clear();
        bars.clear();
        rules.clear();
        front_boxes.clear();
        relayout_block(block);
        swap_lists(side);
        side_block = block;
    }
    const std::size_t offset = at - block_marks[side_block].pieces;
    return offset < side.pieces.size() ? &side.pieces[offset] : nullptr;
}

} // namespace tenopenno
