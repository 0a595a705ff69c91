// A call as the page posts it: one JSON text {"kind": "cmd", "fw" or "piece", "name": text, "args": any}.
// "cmd" calls a program command, "fw" one of the window operations the page may ask for, "piece"
// asks for a piece of a large answer ({"id", "index"}, see answer_pieces.hpp).
// Texts nested deeper than the suite's JSON limit, or longer than max_message_bytes, are refused
// before anything is built.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webhost {

inline constexpr std::string_view not_a_call_text = "the message is not a call";
// No call needs more: the largest are a cell's text or a query being staged or run.
inline constexpr std::size_t max_message_bytes = 4u << 20;
inline constexpr std::string_view message_too_large_text =
    "the message is larger than 4 MiB (4,194,304 bytes), the most the program takes; nothing was done";

struct Message {
    enum class Kind { Command, Operation, Piece };
    Kind kind = Kind::Command;
    std::string name;
    nlohmann::json args; // null when the message has none
};

// Only the top frame of our own page may call: its bridge is given a random key at start, which no
// other frame's script can read, and puts it before every message. A message without it (a frame's
// script posting to the handler itself) is refused with this text.
inline constexpr std::string_view not_from_our_page_text = "calls are accepted only from the program's own page";

// A fresh key: 32 hexadecimal digits from the system's random source.
[[nodiscard]] std::string new_call_key();

// The message after `key`, or not_from_our_page_text when it does not start with the key.
[[nodiscard]] std::expected<std::string_view, std::string> without_call_key(std::string_view text,
    std::string_view key);

// The call, or the failure text to answer: not_a_call_text, message_too_large_text, or "the
// message is nested deeper than ..." for a text past the limit.
[[nodiscard]] std::expected<Message, std::string> read_message(std::string_view text);

}
