#include "webhost/message.hpp"

#include "teno_recent/json_depth.hpp"

namespace webhost {

std::expected<Message, std::string> read_message(std::string_view text)
{
    if (auto deep = teno_recent::json_depth::too_deep(text))
        return std::unexpected("the message is " + *deep);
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
    else
        return std::unexpected(std::string(not_a_call_text));
    call.name = name->get<std::string>();
    if (auto args = message.find("args"); args != message.end())
        call.args = std::move(*args);
    return call;
}

}
