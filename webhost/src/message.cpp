/*
 * Makes and checks the per-run call key, and turns incoming text into a Message. A key is 16
 * random bytes written as 32 lowercase hex digits. without_call_key checks that the text starts
 * with the key and strips it. read_message then bounds size and nesting before parsing, and maps
 * the kind string to a Message kind.
 */
#include "webhost/message.hpp"

#include "teno_base/json_depth.hpp"

#include <array>
#include <cerrno>
#include <cstdio>

#include <sys/random.h>

namespace webhost {

std::string new_call_key()
{
    std::array<unsigned char, 16> bytes {};
    std::size_t got = 0;
    while (got < bytes.size()) {
        // getrandom may return fewer bytes than asked for, or fail with EINTR, so the loop keeps
        // filling from where it stopped.
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return {}; // no key: every call is refused rather than accepted from anywhere
    }
    std::string key;
    for (unsigned char byte : bytes) {
        std::array<char, 3> hex {};
        std::snprintf(hex.data(), hex.size(), "%02x", byte);
        key += hex.data();
    }
    return key;
}

std::expected<std::string_view, std::string> without_call_key(std::string_view text, std::string_view key)
{
    // Compared whole, so the time taken tells nothing about how much of a guess was right.
    unsigned char differs = key.empty() || text.size() < key.size() ? 1 : 0;
    for (std::size_t i = 0; i < key.size() && i < text.size(); ++i)
        differs |= static_cast<unsigned char>(text[i] ^ key[i]);
    if (differs)
        return std::unexpected(std::string(not_from_our_page_text));
    // Reached only when every key byte matched, so the key prefix is cut off and the rest is the
    // message text.
    return text.substr(key.size());
}

std::expected<Message, std::string> read_message(std::string_view text)
{
    if (text.size() > max_message_bytes)
        return std::unexpected(std::string(message_too_large_text));
    if (auto deep = teno_base::json_depth::too_deep(text))
        return std::unexpected("the message is " + *deep);
    // Parsing without exceptions gives a discarded value on bad JSON; that value is not an object,
    // so it is refused as not a call.
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object())
        return std::unexpected(std::string(not_a_call_text));
    auto kind = message.find("kind");
    auto name = message.find("name");
    if (kind == message.end() || !kind->is_string() || name == message.end() || !name->is_string())
        return std::unexpected(std::string(not_a_call_text));
    Message call;
    if (*kind == "cmd")
        call.kind = Message::Kind::Command;
    else if (*kind == "fw")
        call.kind = Message::Kind::Operation;
    else if (*kind == "piece")
        call.kind = Message::Kind::Piece;
    else
        return std::unexpected(std::string(not_a_call_text));
    call.name = name->get<std::string>();
    if (auto args = message.find("args"); args != message.end())
        call.args = std::move(*args);
    return call;
}

}
