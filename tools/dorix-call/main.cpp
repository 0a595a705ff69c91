// dorix-call: feeds tenodorix's command table without a window or web view.
//
// Reads one call per line from standard input, {"cmd": name, "args": {...}} (the arguments may
// be left out), and prints one answer per line in the same order: {"ok": value} or
// {"err": "text"}, exactly as the page would receive them. A line that is not such an object
// answers {"err": ...} too. Arguments after the options are the program's command line
// (launch_workspace reads them). Commands that need the window answer as without one.
//
//   printf '%s\n' '{"cmd":"titlebar_default"}' '{"cmd":"Read_rows"}' | dorix-call
#include <future>
#include <iostream>
#include <string>

#include "tenodorix/commands.hpp"
#include "webhost/responder.hpp"

int main(int argc, char** argv)
{
    tenodorix::App app;
    for (int i = 1; i < argc; ++i)
        app.arguments.emplace_back(argv[i]);
    app.executable = tenodorix::find_executable();
    const tenodorix::CommandTable table = tenodorix::command_table();
    webhost::WorkerPool pool;

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        nlohmann::json call = nlohmann::json::parse(line, nullptr, false);
        std::promise<webhost::Answer> answer;
        webhost::Responder responder([&answer](webhost::Answer a) { answer.set_value(std::move(a)); });
        if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
            responder.fail("a call is an object {\"cmd\": name, \"args\": {...}}");
        } else {
            nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
            webhost::dispatch(table, call["cmd"].get<std::string>(), std::move(args), app, pool, std::move(responder));
        }
        std::cout << webhost::envelope(answer.get_future().get()) << '\n' << std::flush;
    }
    return 0;
}
