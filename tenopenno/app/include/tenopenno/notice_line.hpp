// The line at the bottom of the window: a notice shown for a few seconds, or held until the user
// acts (a failed save must not scroll away unread). Notices told while one is held wait their turn.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

class NoticeLine {
public:
    static constexpr uint64_t shown_ms = 6000;

    // Shown until `now` + shown_ms, replacing a timed notice; behind a held one it waits.
    void show(std::string text, uint64_t now);
    // Shown until the user acts; behind another held one it waits.
    void hold(std::string text, uint64_t now);
    // A key or a click: a held notice goes and the next waiting one is shown.
    void user_acted(uint64_t now);
    // A timed notice whose time is up goes and the next waiting one is shown.
    void expire(uint64_t now);
    // A notice no longer true goes, shown or waiting.
    void withdraw(std::string_view text, uint64_t now);

    const std::string& text() const { return m_text; }
    bool held() const { return m_held; }
    // When the notice on screen goes by itself; 0 when none is shown or it is held.
    uint64_t deadline() const { return m_held ? 0 : m_until; }

private:
    struct Waiting {
        std::string text;
        bool held;
    };
    void put(Waiting notice, uint64_t now);
    void display(Waiting notice, uint64_t now);
    void show_next(uint64_t now);

    std::string m_text;
    bool m_held = false;
    uint64_t m_until = 0;
    std::deque<Waiting> m_waiting;
};

// A notice cut into lines no wider than `width` as `measure` gives it: at spaces, and inside a word
// (a long path) only where the word alone is wider. No text is dropped but the spaces broken at.
std::vector<std::string> wrap_notice(std::string_view text, float width,
    const std::function<float(std::string_view)>& measure);

}
