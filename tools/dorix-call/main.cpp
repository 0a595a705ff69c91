// dorix-call: feeds tenodorix's command table without a window or web view.
//
// Reads one call per line from standard input, {"cmd": name, "args": {...}} (the arguments may
// be left out), and prints one answer per call in the same order: {"ok": value} or
// {"err": "text"}, exactly as the page would receive them. A line that is not such an object
// answers {"err": ...} too. Arguments are the program's command line (launch_workspace reads them).
//
// File dialogs are answered from the input (webhost/scripted_dialogs.hpp has the answer forms):
//   "dialog": answer   on a call, or on a line of its own: queued for the next dialog shown;
//                      a dialog that finds no answer queued is cancelled
//   "dialog": {"hold": true}   that dialog stays open until a line {"release": answer} (a release
//                      read before its dialog is shown answers that dialog as soon as it is)
//   "tag": "t"         the call is not waited for: its answer is printed when it comes, as
//                      {"tag": "t", "ok": ...}; later lines are read meanwhile
// A held dialog must belong to a tagged call. At the end of the input, dialogs still held are
// dropped ("receiving on a closed channel") and the tagged answers are awaited.
//
//   printf '%s\n' '{"cmd":"pick_database","dialog":"/tmp/a.db"}' | dorix-call
#include <chrono>
#include <future>
#include <thread>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "tenodorix/commands.hpp"
#include "webhost/responder.hpp"
#include "webhost/scripted_dialogs.hpp"

namespace {

std::mutex output_mutex;

void print(const std::string& line)
{
    std::lock_guard lock(output_mutex);
    std::cout << line << '\n' << std::flush;
}

// The envelope with the tag as its first key.
std::string tagged(const nlohmann::json& tag, const webhost::Answer& answer)
{
    return "{\"tag\":" + tag.dump() + "," + webhost::envelope(answer).substr(1);
}

}

int main(int argc, char** argv)
{
    tenodorix::App app;
    for (int i = 1; i < argc; ++i)
        app.arguments.emplace_back(argv[i]);
    app.executable = tenodorix::find_executable();
    auto dialogs = std::make_shared<webhost::ScriptedDialogs>();
    app.dialogs = dialogs;
    const tenodorix::CommandTable table = tenodorix::command_table();
    webhost::WorkerPool pool;
    std::vector<std::future<void>> tagged_answers;

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        nlohmann::json call = nlohmann::json::parse(line, nullptr, false);
        if (call.is_object() && call.contains("release") && !call.contains("cmd")) {
            // A tagged call may not have shown its dialog yet; then it answers as soon as it does.
            (void)dialogs->release(call["release"]);
            continue;
        }
        if (call.is_object() && call.contains("dialog"))
            dialogs->push(call["dialog"]);
        if (call.is_object() && call.contains("dialog") && !call.contains("cmd"))
            continue;

        auto answer = std::make_shared<std::promise<webhost::Answer>>();
        std::future<webhost::Answer> future = answer->get_future();
        webhost::Responder responder([answer](webhost::Answer a) { answer->set_value(std::move(a)); });
        if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
            responder.fail("a call is an object {\"cmd\": name, \"args\": {...}}");
        } else {
            nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
            webhost::dispatch(table, call["cmd"].get<std::string>(), std::move(args), app, pool, std::move(responder));
        }
        if (call.is_object() && call.contains("tag")) {
            tagged_answers.push_back(std::async(std::launch::async,
                [tag = call["tag"], future = std::move(future)]() mutable { print(tagged(tag, future.get())); }));
            continue;
        }
        print(webhost::envelope(future.get()));
    }
    // Let the tagged calls still running reach their dialogs first, so only those held open
    // are dropped, never one whose answer was given but not yet taken.
    for (;;) {
        std::size_t running = 0;
        for (auto& pending : tagged_answers)
            running += pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        if (running == 0 || dialogs->open_count() >= running)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    dialogs->close_all();
    for (auto& pending : tagged_answers)
        pending.get();
    return 0;
}
