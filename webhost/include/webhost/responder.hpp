// The one answer of one call from the page: a JSON value on success, or one text on failure.
//
// A Responder answers exactly once. It is move-only; the first answer wins and later ones are
// dropped, and a Responder that is destroyed without having answered sends a failure, so the
// page's promise always settles. The sink it forwards to may be called from any thread; the
// sink is responsible for getting the answer to the page (the host posts it to the main thread).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webhost {

struct Answer {
    enum class Kind { Success, Failure };
    Kind kind = Kind::Success;
    // Compact JSON text for a success, the failure text for a failure.
    std::string text;
};

// The text sent when a call's handler let its Responder go without answering.
inline constexpr std::string_view no_answer_text = "the command ended without an answer";

// Writes a JSON value compactly. Invalid UTF-8 in strings becomes U+FFFD instead of throwing:
// names and texts read from database files need not be valid UTF-8.
[[nodiscard]] std::string compact_json(const nlohmann::ordered_json& value);

// The envelope the page receives: {"ok":<value>} or {"err":"<text>"}. Sending both kinds
// through one channel lets the page reject with the plain text.
[[nodiscard]] std::string envelope(Answer answer);

class Responder {
public:
    using Sink = std::function<void(Answer)>;

    explicit Responder(Sink sink);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void succeed(const nlohmann::ordered_json& value);
    // A success whose compact JSON text is written already.
    void succeed_text(std::string json);
    void fail(std::string text);
    [[nodiscard]] bool answered() const noexcept { return !m_sink; }

private:
    void send(Answer answer);

    Sink m_sink;
};

}
