#include "webhost/responder.hpp"

#include <utility>

namespace webhost {

std::string compact_json(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string envelope(Answer answer)
{
    if (answer.kind == Answer::Kind::Success) {
        // Wrapped in place: a map layer's answer is tens of megabytes, written into a string with
        // room to spare, and a fresh copy of it costs more in page faults than in copying.
        answer.text.insert(0, "{\"ok\":");
        answer.text += '}';
        return std::move(answer.text);
    }
    nlohmann::ordered_json failure = { { "err", answer.text } };
    return compact_json(failure);
}

Responder::Responder(Sink sink) : m_sink(std::move(sink)) { }

Responder::Responder(Responder&& other) noexcept : m_sink(std::exchange(other.m_sink, nullptr)) { }

Responder& Responder::operator=(Responder&& other) noexcept
{
    if (this != &other) {
        if (m_sink)
            send({ Answer::Kind::Failure, std::string(no_answer_text) });
        m_sink = std::exchange(other.m_sink, nullptr);
    }
    return *this;
}

Responder::~Responder()
{
    if (m_sink)
        send({ Answer::Kind::Failure, std::string(no_answer_text) });
}

void Responder::succeed(const nlohmann::ordered_json& value)
{
    if (m_sink)
        send({ Answer::Kind::Success, compact_json(value) });
}

void Responder::succeed_text(std::string json)
{
    if (m_sink)
        send({ Answer::Kind::Success, std::move(json) });
}

void Responder::fail(std::string text)
{
    if (m_sink)
        send({ Answer::Kind::Failure, std::move(text) });
}

void Responder::send(Answer answer)
{
    // Cleared before the call, so a sink that throws cannot make the destructor answer again.
    Sink sink = std::exchange(m_sink, nullptr);
    sink(std::move(answer));
}

}
