// Large answers reach the page in pieces. One reply of megabytes is copied and made into a script
// string in the web process as one task, during which the page draws nothing; a piece of at most
// piece_bytes costs a few milliseconds. The page's bridge asks for the pieces one at a time, each
// its own message on its own main-loop turn, and joins them before it parses the answer.
// 256 KiB: with pieces of 1 MiB, GTK's thread served them in turns long enough that a click
// during a 12.5 MB answer waited 130-250 ms; with 256 KiB it waits no longer than at rest, and
// reading bench/map's layer of 200,000 features takes about 15% longer.
//
// An answer longer than piece_bytes is kept here under a fresh number, and the page is sent
// {"pieces":{"id":N,"count":K}} instead; it then asks for pieces 0, 1, ... K-1 of N, in that
// order. Giving the last piece lets the answer go. Used on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webhost {

inline constexpr std::size_t piece_bytes = 1u << 18;

inline constexpr std::string_view piece_gone_text = "the rest of the program's answer is no longer there";

// Where UTF-8 `text` is cut into pieces of at most `most` bytes (at least 4): [begin, end) ranges
// covering it in order, none cutting a character in two, so each piece is UTF-8 on its own.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> piece_bounds(std::string_view text, std::size_t most);

class AnswerPieces {
public:
    explicit AnswerPieces(std::size_t most = piece_bytes) : m_most(most) { }

    // What to send the page: the answer itself when it is at most one piece long, else the note
    // that it comes in pieces (and the answer is kept).
    [[nodiscard]] std::string start(std::string text);

    // Piece `index` of answer `id`. Pieces are given in order, each once; anything else is
    // refused with piece_gone_text.
    [[nodiscard]] std::expected<std::string, std::string> piece(std::uint64_t id, std::uint64_t index);

    // The page went away, so nobody will ask for what is kept.
    void clear() { m_kept.clear(); }

private:
    struct Kept {
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> bounds;
        std::size_t next = 0;
    };
    std::size_t m_most;
    std::uint64_t m_next_id = 1;
    std::map<std::uint64_t, Kept> m_kept;
};

}
