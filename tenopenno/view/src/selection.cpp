// Selecting text in the laid-out document with the mouse and the keyboard, and copying it as plain
// text. A position is a byte offset inside one text piece (pieces with empty text, such as list
// markers, are never selected); `anchor` stays and `caret` moves. The caret itself is not drawn,
// only the selection between the two. The end of one piece and the start of the next are two
// positions, so crossing between pieces takes one step that moves over no character.
//
// Pieces are named by their index in the whole document and read through piece_at, which lays a
// block out again when the window does not hold it: a pointer it gives is read before the next
// call. Text pieces come in the order of their visual lines, so the pieces of a line lie together
// and the next line starts at the next text piece of another line.
#include "tenopenno/document_view.hpp"

#include "teno_base/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <optional>

namespace tenopenno {
namespace {

constexpr float caret_margin = 24;

using teno_base::text::is_continuation_byte;

bool pos_less(const PiecePos& a, const PiecePos& b)
{
    return a.piece != b.piece ? a.piece < b.piece : a.offset < b.offset;
}

// The next character boundary after `offset` (never beyond the end).
std::size_t next_boundary(std::string_view text, std::size_t offset)
{
    if (offset >= text.size())
        return text.size();
    ++offset;
    while (offset < text.size() && is_continuation_byte(text[offset]))
        ++offset;
    return offset;
}

std::size_t previous_boundary(std::string_view text, std::size_t offset)
{
    if (offset == 0)
        return 0;
    --offset;
    while (offset > 0 && is_continuation_byte(text[offset]))
        --offset;
    return offset;
}

}

bool DocumentView::is_text_piece(std::int32_t index)
{
    const TextPiece* piece = piece_at(index);
    return piece && !piece->text.empty();
}

int DocumentView::prefix_width(const TextPiece& piece, std::size_t bytes)
{
    if (!piece.font || bytes == 0)
        return 0;
    return measured_width(piece.font, std::string_view(piece.text).substr(0, std::min(bytes, piece.text.size())));
}

std::size_t DocumentView::bytes_fitting(const TextPiece& piece, int pixels) const
{
    if (!piece.font || pixels <= 0)
        return 0;
    std::size_t fitting = 0;
    int width = 0;
    if (!TTF_MeasureString(piece.font, piece.text.data(), piece.text.size(), pixels, &width, &fitting))
        return 0;
    return std::min(fitting, piece.text.size());
}

std::int32_t DocumentView::next_text_piece(std::int32_t index, int direction)
{
    const auto count = std::int64_t(laid_out_pieces());
    for (std::int64_t i = std::int64_t(index) + direction; i >= 0 && i < count; i += direction)
        if (is_text_piece(std::int32_t(i)))
            return std::int32_t(i);
    return -1;
}

std::int32_t DocumentView::first_text_piece() { return next_text_piece(-1, 1); }
std::int32_t DocumentView::last_text_piece() { return next_text_piece(std::int32_t(laid_out_pieces()), -1); }

std::int32_t DocumentView::line_edge_piece(std::int32_t index, bool end)
{
    const TextPiece* piece = piece_at(index);
    if (!piece)
        return -1;
    const std::int32_t line = piece->line;
    const int direction = end ? 1 : -1;
    std::int32_t edge = index;
    for (std::int32_t i = next_text_piece(index, direction); i >= 0 && piece_at(i)->line == line;
         i = next_text_piece(i, direction))
        edge = i;
    return edge;
}

// The piece nearest to a point and the position in it: the piece whose line holds y (else the
// nearest line), then the piece holding x (else the nearest), then the character edge nearest x.
// The window holds the blocks around y.
PiecePos DocumentView::hit_test(float x, float doc_y)
{
    ensure_window(doc_y, doc_y);
    const std::size_t base = window_base();
    auto document_index = [&](std::size_t local) { return std::int32_t(base + local); };
    std::size_t best = SIZE_MAX;
    float best_distance = 0;
    // Candidates: text pieces whose vertical span holds the point.
    bool on_a_line = false;
    for (const TextPiece& p : pieces) {
        if (!p.text.empty() && p.y <= doc_y && doc_y < p.y + float(p.h)) {
            on_a_line = true;
            break;
        }
    }
    auto edge_of = [&](std::size_t local) {
        const TextPiece& p = pieces[local];
        return PiecePos { document_index(local), x < p.x + float(p.w) / 2 ? 0 : p.text.size() };
    };
    if (!on_a_line) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const TextPiece& p = pieces[i];
            if (p.text.empty())
                continue;
            const float distance = std::abs(p.y + float(p.h) / 2 - doc_y);
            if (best == SIZE_MAX || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        return best == SIZE_MAX ? PiecePos {} : edge_of(best);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TextPiece& p = pieces[i];
        if (p.text.empty() || !(p.y <= doc_y && doc_y < p.y + float(p.h)))
            continue;
        if (p.x <= x && x < p.x + float(p.w)) {
            best = i;
            break;
        }
    }
    if (best == SIZE_MAX) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const TextPiece& p = pieces[i];
            if (p.text.empty() || !(p.y <= doc_y && doc_y < p.y + float(p.h)))
                continue;
            const float distance = std::abs(p.x + float(p.w) / 2 - x);
            if (best == SIZE_MAX || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        return edge_of(best);
    }
    const TextPiece& piece = pieces[best];
    const int d = int(x - piece.x);
    const std::size_t n = bytes_fitting(piece, d);
    const int left = prefix_width(piece, n);
    const std::size_t m = next_boundary(piece.text, n);
    const int right = prefix_width(piece, m);
    return PiecePos { document_index(best), d - left < right - d ? n : m };
}

PiecePos DocumentView::step_char(const PiecePos& pos, bool forward)
{
    const TextPiece* piece = piece_at(pos.piece);
    if (!piece)
        return pos;
    const std::string_view text = piece->text;
    if (forward) {
        if (pos.offset < text.size())
            return { pos.piece, next_boundary(text, pos.offset) };
        const std::int32_t next = next_text_piece(pos.piece, 1);
        return next < 0 ? pos : PiecePos { next, 0 };
    }
    if (pos.offset > 0)
        return { pos.piece, previous_boundary(text, std::min(pos.offset, text.size())) };
    const std::int32_t previous = next_text_piece(pos.piece, -1);
    return previous < 0 ? pos : PiecePos { previous, piece_at(previous)->text.size() };
}

bool DocumentView::has_selection() const { return anchor.piece >= 0 && caret.piece >= 0 && !(anchor == caret); }

void DocumentView::ensure_caret()
{
    if (piece_at(caret.piece))
        return;
    const std::int32_t first = first_text_piece();
    if (first >= 0)
        anchor = caret = PiecePos { first, 0 };
}

std::int32_t DocumentView::caret_line()
{
    const TextPiece* piece = piece_at(caret.piece);
    return piece ? piece->line : -1;
}

float DocumentView::caret_x()
{
    const TextPiece* piece = piece_at(caret.piece);
    if (!piece)
        return 0;
    return piece->x + float(prefix_width(*piece, caret.offset));
}

void DocumentView::place_caret(const PiecePos& target, bool extend)
{
    if (target.piece < 0)
        return;
    if (!extend || anchor.piece < 0)
        anchor = target;
    caret = target;
    scroll_caret_into_view();
}

void DocumentView::scroll_caret_into_view()
{
    const TextPiece* piece = piece_at(caret.piece);
    if (!piece)
        return;
    const float view = view_height();
    const float y = piece->y;
    const float h = float(piece->h);
    if (y < scroll_y + caret_margin)
        scroll_y = std::max(0.0f, y - caret_margin);
    else if (y + h > scroll_y + view - caret_margin)
        scroll_y = std::max(0.0f, y + h - view + caret_margin);
    if (content_width > viewport_width && viewport_width > 2 * caret_margin) { // a wide table
        const float x = caret_x();
        if (x < scroll_x + caret_margin)
            scroll_x = std::max(0.0f, x - caret_margin);
        else if (x > scroll_x + viewport_width - caret_margin)
            scroll_x = x - viewport_width + caret_margin;
    }
}

// ---- Mouse ----

PiecePos DocumentView::begin_selection(float x, float y)
{
    const PiecePos hit = hit_test(x + scroll_x, y + scroll_y);
    if (hit.piece >= 0) {
        anchor = caret = hit;
        selecting = true;
    }
    return hit;
}

void DocumentView::drag_selection(float x, float y)
{
    if (!selecting)
        return;
    const PiecePos hit = hit_test(x + scroll_x, y + scroll_y);
    if (hit.piece >= 0)
        caret = hit;
}

void DocumentView::end_selection_drag() { selecting = false; }

void DocumentView::extend_selection(float x, float y)
{
    const PiecePos hit = hit_test(x + scroll_x, y + scroll_y);
    if (hit.piece < 0)
        return;
    if (anchor.piece >= 0)
        caret = hit;
    else
        anchor = caret = hit;
    selecting = true;
}

void DocumentView::select_word(float x, float y)
{
    const PiecePos hit = hit_test(x + scroll_x, y + scroll_y);
    if (!is_text_piece(hit.piece))
        return;
    anchor = { hit.piece, 0 };
    caret = { hit.piece, piece_at(hit.piece)->text.size() };
    selecting = false;
}

void DocumentView::select_line(float x, float y)
{
    const PiecePos hit = hit_test(x + scroll_x, y + scroll_y);
    const std::int32_t first = line_edge_piece(hit.piece, false);
    const std::int32_t last = line_edge_piece(hit.piece, true);
    if (first < 0 || last < 0)
        return;
    anchor = { first, 0 };
    caret = { last, piece_at(last)->text.size() };
    selecting = false;
}

void DocumentView::clear_selection()
{
    selecting = false;
    anchor = caret = PiecePos {};
}

void DocumentView::select_all()
{
    const std::int32_t first = first_text_piece();
    const std::int32_t last = last_text_piece();
    selecting = false;
    if (first < 0) {
        anchor = caret = PiecePos {};
        return;
    }
    anchor = { first, 0 };
    caret = { last, piece_at(last)->text.size() };
}

// ---- Keyboard ----

// Without Shift, a selection collapses to its start (backward) or end (forward) instead of moving.
bool DocumentView::collapse_selection(bool forward, bool extend)
{
    if (extend || !has_selection())
        return false;
    const bool caret_first = pos_less(caret, anchor);
    const PiecePos end = forward == caret_first ? anchor : caret;
    anchor = caret = end;
    scroll_caret_into_view();
    return true;
}

void DocumentView::move_char(bool forward, bool extend)
{
    if (collapse_selection(forward, extend))
        return;
    ensure_caret();
    if (caret.piece < 0)
        return;
    place_caret(step_char(caret, forward), extend);
}

void DocumentView::move_word(bool forward, bool extend)
{
    if (collapse_selection(forward, extend))
        return;
    ensure_caret();
    if (caret.piece < 0)
        return;
    PiecePos target { caret.piece, 0 };
    if (forward) {
        const std::int32_t next = next_text_piece(caret.piece, 1);
        target = next >= 0 ? PiecePos { next, 0 } : PiecePos { caret.piece, piece_at(caret.piece)->text.size() };
    } else if (caret.offset == 0) {
        const std::int32_t previous = next_text_piece(caret.piece, -1);
        if (previous >= 0)
            target = { previous, 0 };
    }
    place_caret(target, extend);
}

// To the next (or previous) visual line with text, at the caret's x: the piece there, else the
// nearest piece of that line.
void DocumentView::move_line(bool down, bool extend)
{
    ensure_caret();
    if (caret.piece < 0)
        return;
    const std::int32_t line = caret_line();
    if (line < 0)
        return;
    const int direction = down ? 1 : -1;
    std::int32_t other = next_text_piece(caret.piece, direction);
    while (other >= 0 && piece_at(other)->line == line)
        other = next_text_piece(other, direction);
    if (other < 0) {
        const std::int32_t edge = line_edge_piece(caret.piece, down);
        place_caret({ edge, down ? piece_at(edge)->text.size() : 0 }, extend);
        return;
    }
    const float cx = caret_x();
    const std::int32_t target_line = piece_at(other)->line;
    std::int32_t holder = -1;
    std::int32_t nearest = -1;
    float nearest_distance = 0;
    for (std::int32_t i = line_edge_piece(other, false); i >= 0; i = next_text_piece(i, 1)) {
        const TextPiece& p = *piece_at(i);
        if (p.line != target_line)
            break;
        if (p.x <= cx && cx < p.x + float(p.w)) {
            holder = i;
            break;
        }
        const float distance = std::abs(p.x + float(p.w) / 2 - cx);
        if (nearest < 0 || distance < nearest_distance) {
            nearest = i;
            nearest_distance = distance;
        }
    }
    PiecePos target;
    if (holder >= 0) {
        const TextPiece& p = *piece_at(holder);
        target = { holder, bytes_fitting(p, int(cx - p.x)) };
    } else {
        const TextPiece& p = *piece_at(nearest);
        target = { nearest, p.x + float(p.w) <= cx ? p.text.size() : 0 };
    }
    place_caret(target, extend);
}

void DocumentView::move_line_edge(bool end, bool extend)
{
    ensure_caret();
    if (caret_line() < 0)
        return;
    const std::int32_t edge = line_edge_piece(caret.piece, end);
    if (edge < 0)
        return;
    place_caret({ edge, end ? piece_at(edge)->text.size() : 0 }, extend);
}

void DocumentView::move_document_edge(bool end, bool extend)
{
    const std::int32_t edge = end ? last_text_piece() : first_text_piece();
    if (edge < 0)
        return;
    place_caret({ edge, end ? piece_at(edge)->text.size() : 0 }, extend);
}

// ---- Copying ----

namespace {

// The bytes of `text` above the space: each becomes text of a piece (spaces and line breaks may
// not). Eight at a time: a byte's top bit is set in (b & 0x7F) + 0x5F, or in b, exactly when b is
// over 0x20, and the sum never carries into the next byte; those bits moved to the bottom of each
// byte and multiplied by 0x0101... add up in the top byte.
std::size_t printed_bytes(std::string_view text)
{
    constexpr std::uint64_t low = 0x7F7F7F7F7F7F7F7F;
    constexpr std::uint64_t add = 0x5F5F5F5F5F5F5F5F;
    constexpr std::uint64_t top = 0x8080808080808080;
    std::size_t count = 0;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        const std::uint64_t ones = ((((word & low) + add) | word) & top) >> 7;
        count += std::size_t((ones * 0x0101010101010101) >> 56);
    }
    for (; at < text.size(); ++at)
        count += static_cast<unsigned char>(text[at]) > 0x20;
    return count;
}

}

// Every byte of a block's runs above the space becomes text of its pieces, so the blocks wholly
// inside the selection give the least the copy holds without laying anything out. A table is left
// out: a very wide one is cut.
std::size_t DocumentView::selected_size_at_least()
{
    if (!has_selection())
        return 0;
    PiecePos start = anchor, end = caret;
    if (pos_less(end, start))
        std::swap(start, end);
    const std::vector<Block>& all = blocks();
    const std::size_t first = block_of_piece(std::size_t(start.piece)) + 1;
    const std::size_t last = std::min(block_of_piece(std::size_t(end.piece)), all.size());
    std::size_t bytes = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (all[i].kind == BlockKind::Table)
            continue;
        for (const Run& run : all[i].runs)
            bytes += printed_bytes(run.text);
    }
    return bytes;
}

std::string DocumentView::selected_text()
{
    SelectionCopy copy = begin_copy();
    continue_copy(copy, 0);
    return std::move(copy.text);
}

DocumentView::SelectionCopy DocumentView::begin_copy()
{
    SelectionCopy copy;
    copy.generation = generation;
    copy.done = !has_selection();
    if (copy.done)
        return copy;
    copy.start = anchor;
    copy.end = caret;
    if (pos_less(copy.end, copy.start))
        std::swap(copy.start, copy.end);
    copy.next = copy.start.piece;
    return copy;
}

bool DocumentView::continue_copy(SelectionCopy& copy, double budget_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(std::int64_t(budget_ms * 1000));
    const PiecePos& start = copy.start;
    const PiecePos& end = copy.end;
    std::string& out = copy.text;
    const std::int32_t first = copy.next;
    for (std::int32_t& i = copy.next; !copy.done; ++i) {
        if (budget_ms > 0 && i > first && std::chrono::steady_clock::now() >= deadline)
            return false;
        const TextPiece* piece = i <= end.piece ? piece_at(i) : nullptr;
        if (!piece) {
            copy.done = true;
            break;
        }
        if (piece->text.empty())
            continue;
        const std::size_t length = piece->text.size();
        const std::size_t from = i == start.piece ? start.offset : 0;
        std::size_t to = length;
        if (i == end.piece) {
            to = end.offset;
            if (from >= to) {
                copy.done = true;
                break;
            }
        } else if (from >= length) {
            copy.has_previous = true;
            copy.previous_x = piece->x;
            copy.previous_y = piece->y;
            copy.previous_w = float(piece->w);
            copy.previous_h = float(piece->h);
            continue;
        }
        if (!out.empty() && !piece->joined && copy.has_previous) {
            const float y = piece->y, h = float(piece->h);
            const bool same_line = copy.previous_y + copy.previous_h > y && y + h > copy.previous_y;
            if (!same_line) {
                // The spaces that end a wrapped line are the wrap's, not text to paste.
                while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
                    out.pop_back();
                out += '\n';
            } else if (piece->x > copy.previous_x + copy.previous_w + 2 && out.back() != ' '
                && piece->text[from] != ' ') {
                // A gap between pieces is a space, unless one side already holds it (the
                // padding around inline code also leaves a gap).
                out += ' ';
            }
        }
        if (from < length)
            out.append(piece->text, from, std::min(to, length) - from);
        copy.has_previous = true;
        copy.previous_x = piece->x;
        copy.previous_y = piece->y;
        copy.previous_w = float(piece->w);
        copy.previous_h = float(piece->h);
    }
    return true;
}

}
