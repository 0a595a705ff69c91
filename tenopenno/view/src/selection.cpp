// Selecting text in the laid-out document with the mouse and the keyboard, and copying it as plain
// text. A position is a byte offset inside one text piece (pieces with empty text, such as list
// markers, are never selected); `anchor` stays and `caret` moves. The caret itself is not drawn,
// only the selection between the two. The end of one piece and the start of the next are two
// positions, so crossing between pieces takes one step that moves over no character.
#include "tenopenno/document_view.hpp"

#include "teno_base/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tenopenno {
namespace {

constexpr float caret_margin = 24;
constexpr float viewport_before_first_frame = 500;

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

bool DocumentView::is_text_piece(std::int32_t index) const
{
    return index >= 0 && index < std::int32_t(pieces.size()) && !pieces[std::size_t(index)].text.empty();
}

const TextPiece* DocumentView::piece_at(const PiecePos& pos) const
{
    return pos.piece >= 0 && pos.piece < std::int32_t(pieces.size()) ? &pieces[std::size_t(pos.piece)] : nullptr;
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

std::int32_t DocumentView::next_text_piece(std::int32_t index, int direction) const
{
    for (std::int32_t i = index + direction; i >= 0 && i < std::int32_t(pieces.size()); i += direction)
        if (!pieces[std::size_t(i)].text.empty())
            return i;
    return -1;
}

std::int32_t DocumentView::first_text_piece() const { return next_text_piece(-1, 1); }
std::int32_t DocumentView::last_text_piece() const { return next_text_piece(std::int32_t(pieces.size()), -1); }

std::int32_t DocumentView::first_piece_of_line(std::int32_t line) const
{
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].text.empty() && pieces[i].line == line)
            return std::int32_t(i);
    return -1;
}

std::int32_t DocumentView::last_piece_of_line(std::int32_t line) const
{
    for (std::size_t i = pieces.size(); i-- > 0;)
        if (!pieces[i].text.empty() && pieces[i].line == line)
            return std::int32_t(i);
    return -1;
}

// The piece nearest to a point and the position in it: the piece whose line holds y (else the
// nearest line), then the piece holding x (else the nearest), then the character edge nearest x.
PiecePos DocumentView::hit_test(float x, float doc_y)
{
    std::int32_t best = -1;
    float best_distance = 0;
    // Candidates: text pieces whose vertical span holds the point.
    bool on_a_line = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TextPiece& p = pieces[i];
        if (!p.text.empty() && p.y <= doc_y && doc_y < p.y + float(p.h)) {
            on_a_line = true;
            break;
        }
    }
    auto edge_of = [&](std::int32_t index) {
        const TextPiece& p = pieces[std::size_t(index)];
        return PiecePos { index, x < p.x + float(p.w) / 2 ? 0 : p.text.size() };
    };
    if (!on_a_line) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const TextPiece& p = pieces[i];
            if (p.text.empty())
                continue;
            const float distance = std::abs(p.y + float(p.h) / 2 - doc_y);
            if (best < 0 || distance < best_distance) {
                best = std::int32_t(i);
                best_distance = distance;
            }
        }
        return best < 0 ? PiecePos {} : edge_of(best);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TextPiece& p = pieces[i];
        if (p.text.empty() || !(p.y <= doc_y && doc_y < p.y + float(p.h)))
            continue;
        if (p.x <= x && x < p.x + float(p.w)) {
            best = std::int32_t(i);
            break;
        }
    }
    if (best < 0) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const TextPiece& p = pieces[i];
            if (p.text.empty() || !(p.y <= doc_y && doc_y < p.y + float(p.h)))
                continue;
            const float distance = std::abs(p.x + float(p.w) / 2 - x);
            if (best < 0 || distance < best_distance) {
                best = std::int32_t(i);
                best_distance = distance;
            }
        }
        return edge_of(best);
    }
    const TextPiece& piece = pieces[std::size_t(best)];
    const int d = int(x - piece.x);
    const std::size_t n = bytes_fitting(piece, d);
    const int left = prefix_width(piece, n);
    const std::size_t m = next_boundary(piece.text, n);
    const int right = prefix_width(piece, m);
    return PiecePos { best, d - left < right - d ? n : m };
}

PiecePos DocumentView::step_char(const PiecePos& pos, bool forward) const
{
    const TextPiece* piece = piece_at(pos);
    if (!piece)
        return pos;
    if (forward) {
        if (pos.offset < piece->text.size())
            return { pos.piece, next_boundary(piece->text, pos.offset) };
        const std::int32_t next = next_text_piece(pos.piece, 1);
        return next < 0 ? pos : PiecePos { next, 0 };
    }
    if (pos.offset > 0)
        return { pos.piece, previous_boundary(piece->text, std::min(pos.offset, piece->text.size())) };
    const std::int32_t previous = next_text_piece(pos.piece, -1);
    return previous < 0 ? pos : PiecePos { previous, pieces[std::size_t(previous)].text.size() };
}

bool DocumentView::has_selection() const { return anchor.piece >= 0 && caret.piece >= 0 && !(anchor == caret); }

void DocumentView::ensure_caret()
{
    if (piece_at(caret))
        return;
    const std::int32_t first = first_text_piece();
    if (first >= 0)
        anchor = caret = PiecePos { first, 0 };
}

std::int32_t DocumentView::caret_line() const
{
    const TextPiece* piece = piece_at(caret);
    return piece ? piece->line : -1;
}

float DocumentView::caret_x()
{
    const TextPiece* piece = piece_at(caret);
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
    const TextPiece* piece = piece_at(caret);
    if (!piece)
        return;
    const float view = viewport_height > 0 ? viewport_height : viewport_before_first_frame;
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
    caret = { hit.piece, pieces[std::size_t(hit.piece)].text.size() };
    selecting = false;
}

void DocumentView::select_line(float x, float y)
{
    const PiecePos hit = hit_test(x + scroll_x, y + scroll_y);
    if (hit.piece < 0)
        return;
    const std::int32_t line = pieces[std::size_t(hit.piece)].line;
    const std::int32_t first = first_piece_of_line(line);
    const std::int32_t last = last_piece_of_line(line);
    if (first < 0 || last < 0)
        return;
    anchor = { first, 0 };
    caret = { last, pieces[std::size_t(last)].text.size() };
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
    caret = { last, pieces[std::size_t(last)].text.size() };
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
        target =
            next >= 0 ? PiecePos { next, 0 } : PiecePos { caret.piece, pieces[std::size_t(caret.piece)].text.size() };
    } else if (caret.offset == 0) {
        const std::int32_t previous = next_text_piece(caret.piece, -1);
        if (previous >= 0)
            target = { previous, 0 };
    }
    place_caret(target, extend);
}

void DocumentView::move_line(bool down, bool extend)
{
    ensure_caret();
    if (caret.piece < 0)
        return;
    const std::int32_t line = caret_line();
    if (line < 0)
        return;
    bool found = false;
    std::int32_t target_line = 0;
    for (const TextPiece& p : pieces) {
        if (p.text.empty() || (down ? p.line <= line : p.line >= line))
            continue;
        if (!found || (down ? p.line < target_line : p.line > target_line))
            target_line = p.line;
        found = true;
    }
    if (!found) {
        const std::int32_t edge = down ? last_piece_of_line(line) : first_piece_of_line(line);
        place_caret({ edge, down ? pieces[std::size_t(edge)].text.size() : 0 }, extend);
        return;
    }
    const float cx = caret_x();
    std::int32_t holder = -1;
    std::int32_t nearest = -1;
    float nearest_distance = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TextPiece& p = pieces[i];
        if (p.text.empty() || p.line != target_line)
            continue;
        if (p.x <= cx && cx < p.x + float(p.w)) {
            holder = std::int32_t(i);
            break;
        }
        const float distance = std::abs(p.x + float(p.w) / 2 - cx);
        if (nearest < 0 || distance < nearest_distance) {
            nearest = std::int32_t(i);
            nearest_distance = distance;
        }
    }
    PiecePos target;
    if (holder >= 0) {
        const TextPiece& p = pieces[std::size_t(holder)];
        target = { holder, bytes_fitting(p, int(cx - p.x)) };
    } else {
        const TextPiece& p = pieces[std::size_t(nearest)];
        target = { nearest, p.x + float(p.w) <= cx ? p.text.size() : 0 };
    }
    place_caret(target, extend);
}

void DocumentView::move_line_edge(bool end, bool extend)
{
    ensure_caret();
    const std::int32_t line = caret_line();
    if (line < 0)
        return;
    const std::int32_t edge = end ? last_piece_of_line(line) : first_piece_of_line(line);
    if (edge < 0)
        return;
    place_caret({ edge, end ? pieces[std::size_t(edge)].text.size() : 0 }, extend);
}

void DocumentView::move_document_edge(bool end, bool extend)
{
    const std::int32_t edge = end ? last_text_piece() : first_text_piece();
    if (edge < 0)
        return;
    place_caret({ edge, end ? pieces[std::size_t(edge)].text.size() : 0 }, extend);
}

// ---- Copying ----

std::string DocumentView::selected_text() const
{
    if (!has_selection())
        return {};
    PiecePos start = anchor, end = caret;
    if (pos_less(end, start))
        std::swap(start, end);
    std::string out;
    for (std::int32_t i = start.piece; i <= end.piece && i < std::int32_t(pieces.size()); ++i) {
        const TextPiece& piece = pieces[std::size_t(i)];
        if (piece.text.empty())
            continue;
        const std::size_t length = piece.text.size();
        const std::size_t from = i == start.piece ? start.offset : 0;
        std::size_t to = length;
        if (i == end.piece) {
            to = end.offset;
            if (from >= to)
                break;
        } else if (from >= length) {
            continue;
        }
        if (!out.empty() && !piece.joined) {
            std::int32_t previous = -1;
            for (std::int32_t j = i - 1; j >= start.piece; --j)
                if (!pieces[std::size_t(j)].text.empty()) {
                    previous = j;
                    break;
                }
            if (previous >= 0) {
                const TextPiece& p = pieces[std::size_t(previous)];
                const bool same_line = p.y + float(p.h) > piece.y && piece.y + float(piece.h) > p.y;
                if (!same_line) {
                    // The spaces that end a wrapped line are the wrap's, not text to paste.
                    while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
                        out.pop_back();
                    out += '\n';
                } else if (piece.x > p.x + float(p.w) + 2 && out.back() != ' ' && piece.text[from] != ' ') {
                    // A gap between pieces is a space, unless one side already holds it (the
                    // padding around inline code also leaves a gap).
                    out += ' ';
                }
            }
        }
        if (from < length)
            out.append(piece.text, from, std::min(to, length) - from);
    }
    return out;
}

}
