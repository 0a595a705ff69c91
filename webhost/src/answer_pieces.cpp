/*
 * Cuts an answer text longer than a set byte count into pieces and hands them out one at a time.
 * start() keeps such a text under a fresh id and returns a stub naming the id and piece count.
 * piece() must then be asked for indices 0, 1, 2… in order, and the kept text is dropped after its
 * last piece.
 */
#include "webhost/answer_pieces.hpp"

#include "teno_base/text.hpp"

#include <algorithm>

namespace webhost {

using teno_base::text::is_continuation_byte;

std::vector<std::pair<std::size_t, std::size_t>> piece_bounds(std::string_view text, std::size_t most)
{
    // With at least 4 bytes a piece, backing up at most 3 still leaves end past begin, so every
    // piece is non-empty and the loop advances; 0 would never end.
    most = std::max<std::size_t>(most, 4);
    std::vector<std::pair<std::size_t, std::size_t>> bounds;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = std::min(text.size(), begin + most);
        if (end < text.size()) {
            // Back to the first byte of the character the cut falls in: a character has at most
            // three bytes after its first. Where the text is not UTF-8, the cut stays.
            std::size_t cut = end;
            // For example, with most 4 and the bytes a b E2 82 AC x, end 4 falls on 82; the cut
            // backs up to 3 (E2), so the first piece is "ab".
            while (cut > end - 3 && is_continuation_byte(text[cut]))
                --cut;
            // Three continuation bytes in a row cannot be UTF-8, so the cut stays at end.
            if (!is_continuation_byte(text[cut]))
                end = cut;
        }
        bounds.emplace_back(begin, end);
        begin = end;
    }
    return bounds;
}

std::string AnswerPieces::start(std::string text)
{
    if (text.size() <= m_most)
        return text;
    const std::uint64_t id = m_next_id++;
    Kept& kept = m_kept[id];
    kept.bounds = piece_bounds(text, m_most);
    kept.text = std::move(text);
    return "{\"pieces\":{\"id\":" + std::to_string(id) + ",\"count\":" + std::to_string(kept.bounds.size()) + "}}";
}

std::expected<std::string, std::string> AnswerPieces::piece(std::uint64_t id, std::uint64_t index)
{
    auto found = m_kept.find(id);
    // An unknown or finished id, or a repeated or skipped index, is refused without changing what
    // is kept.
    if (found == m_kept.end() || index != found->second.next)
        return std::unexpected(std::string(piece_gone_text));
    Kept& kept = found->second;
    const auto [begin, end] = kept.bounds[kept.next++];
    std::string piece = kept.text.substr(begin, end - begin);
    if (kept.next == kept.bounds.size())
        m_kept.erase(found);
    return piece;
}

}
