// A call as the page posts it: one JSON text {"kind": "cmd" or "fw", "name": text, "args": any}.
// "cmd" calls a program command, "fw" one of the window operations the page may ask for.
// Texts nested deeper than the suite's JSON limit are refused before anything is built.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webhost {

inline constexpr std::string_view not_a_call_text = "the message is not a call";

struct Message {
    enum class Kind { Command, Operation };
    Kind kind = Kind::Command;
    std::string name;
    nlohmann::json args; // null when the message has none
};

// The call, or the failure text to answer: not_a_call_text, or "the message is nested deeper
// than ..." for a text past the limit.
[[nodiscard]] std::expected<Message, std::string> read_message(std::string_view text);

}
