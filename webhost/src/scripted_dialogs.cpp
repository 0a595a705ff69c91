/*
 * Answers dialog requests from a script instead of showing them, using one of two sources. With a
 * file, each request waits while a background thread rereads the file every 25 ms and gives
 * request N the Nth non-blank line, read as JSON. Without a file, answers pushed in memory are
 * taken in order; a hold answer parks the request until release hands it a later answer. Every
 * request is recorded, and close_all drops all waiting replies so none is answered afterwards.
 */
#include "webhost/scripted_dialogs.hpp"

#include "teno_base/text.hpp"

#include <chrono>
#include <fstream>
#include <string>

namespace webhost {

namespace {

bool is_drop(const nlohmann::json& answer)
{
    // Only the JSON boolean true counts, so a drop or hold member set to 1 does not match.
    return answer.is_object() && answer.contains("drop") && answer["drop"] == true;
}

bool is_hold(const nlohmann::json& answer)
{
    return answer.is_object() && answer.contains("hold") && answer["hold"] == true;
}

// Odd lengths and non-hex digits give nullopt; a two-digit pair such as 41 becomes the single byte
// 65.
std::optional<std::string> from_hex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = teno_base::text::hex_digit_value(hex[i]);
        int low = teno_base::text::hex_digit_value(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// Answers the reply as the script says; a drop lets the reply go unanswered.
void deliver(const nlohmann::json& answer, DialogReply reply)
{
    if (!is_drop(answer))
        reply(scripted_answer(answer));
}

// The non-blank lines of the file; none while it cannot be read.
std::vector<std::string> answer_lines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

}

DialogAnswer scripted_answer(const nlohmann::json& answer)
{
    if (answer.is_null())
        return std::nullopt;
    if (answer.is_string())
        return std::filesystem::path(answer.get<std::string>());
    // Bad hex falls through to the error below rather than being read as a path.
    if (answer.is_object() && answer.contains("hex") && answer["hex"].is_string()) {
        if (auto bytes = from_hex(answer["hex"].get<std::string>()))
            return std::filesystem::path(*bytes);
    }
    return std::unexpected(
        "the scripted dialog answer " + answer.dump() + " is not a path, null, {\"hex\"} or {\"drop\"}");
}

ScriptedDialogs::ScriptedDialogs() = default;

ScriptedDialogs::ScriptedDialogs(std::filesystem::path file) : m_file(std::move(file)) { }

ScriptedDialogs::~ScriptedDialogs()
{
    close_all();
    // close_all runs first, so the poller's wait sees m_closed and the join does not stall.
    if (m_poller.joinable()) {
        m_poller.request_stop();
        m_poller.join();
    }
}

void ScriptedDialogs::show(DialogRequest request, DialogReply reply)
{
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    // The index is the request's position among all requests, and in file mode it picks which line
    // answers it.
    const std::size_t index = m_requests.size();
    m_requests.push_back(std::move(request));
    if (m_file) {
        m_waiting.push_back({ index, std::move(reply) });
        // The poller starts on the first request only; later requests join the same waiting list.
        if (!m_poller.joinable())
            m_poller = std::jthread([this](std::stop_token stop) { poll_file(stop); });
        return;
    }
    if (m_answers.empty()) {
        lock.unlock();
        // With no pushed answer left, the reply gets nullopt, the same as a null answer; it is
        // called after unlocking so a reply that calls back into this object cannot deadlock.
        reply(std::nullopt);
        return;
    }
    nlohmann::json answer = std::move(m_answers.front());
    m_answers.pop_front();
    if (is_hold(answer)) {
        // A release that came before its hold is used at once; otherwise the reply waits for the
        // next release.
        if (m_released.empty()) {
            m_waiting.push_back({ index, std::move(reply) });
            return;
        }
        answer = std::move(m_released.front());
        m_released.pop_front();
    }
    lock.unlock();
    deliver(answer, std::move(reply));
}

void ScriptedDialogs::close_all()
{
    std::deque<Waiting> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        // Swapped out under the lock so the replies are destroyed after the lock is released.
        waiting.swap(m_waiting);
    }
    m_wake.notify_all();
    // `waiting` goes here: the held replies close their channels.
}

void ScriptedDialogs::push(nlohmann::json answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

bool ScriptedDialogs::release(nlohmann::json answer)
{
    std::unique_lock lock(m_mutex);
    // With nobody waiting, the answer is kept for the next hold, and false tells the caller it was
    // stored rather than delivered.
    if (m_waiting.empty()) {
        m_released.push_back(std::move(answer));
        return false;
    }
    DialogReply reply = std::move(m_waiting.front().reply);
    m_waiting.pop_front();
    lock.unlock();
    deliver(answer, std::move(reply));
    return true;
}

std::vector<DialogRequest> ScriptedDialogs::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t ScriptedDialogs::open_count() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

std::size_t ScriptedDialogs::looks() const
{
    std::lock_guard lock(m_mutex);
    return m_looks;
}

void ScriptedDialogs::poll_file(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        // Read outside the lock, so requests can keep arriving; a missing file gives no lines.
        const std::vector<std::string> lines = answer_lines(*m_file);
        std::vector<std::pair<std::string, DialogReply>> due;
        {
            std::unique_lock lock(m_mutex);
            for (auto it = m_waiting.begin(); it != m_waiting.end();) {
                // With 2 lines in the file, requests 0 and 1 are answered and request 2 keeps
                // waiting for a third line.
                if (it->index < lines.size()) {
                    due.emplace_back(lines[it->index], std::move(it->reply));
                    it = m_waiting.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& [line, reply] : due) {
            nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
            if (answer.is_discarded())
                reply(std::unexpected("the scripted dialog answer " + line + " is not JSON"));
            else
                deliver(answer, std::move(reply));
        }
        std::unique_lock lock(m_mutex);
        // Counts finished passes, so a caller can tell that a change to the file has been read.
        ++m_looks;
        // Returns once close_all sets m_closed; otherwise the stop token or the 25 ms timeout ends
        // the wait and the loop checks for stop again.
        if (m_wake.wait_for(lock, stop, std::chrono::milliseconds(25), [this] { return m_closed; }))
            return;
    }
}

}
