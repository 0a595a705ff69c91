// A program's named commands and the dispatcher that serves every call from the page.
//
// The dispatcher knows no command: a program fills a CommandTable with entries (name, kind,
// run), where run reads the JSON arguments and runs the body, and returns a Reply. Given a
// CommandQueue, sync commands run one at a time in the order sent on its command thread, and
// main commands (those touching GTK or the window) in that same order on the main thread;
// without one, both run inside the dispatch call. Task commands are handed to the worker pool
// and read their arguments there, and may take a Turn in the queue for a step of theirs; beside
// commands take their turn in the queue and are handed to the pool then (without a queue they run
// inside the call, as sync ones do). Every call is answered exactly once: a name that matches
// nothing gets "Command {name} not found", and a body that ends by an exception gets "internal
// error: ..." (any state it held is for the program to mark, see its maps).
//
// The calling window travels with each call (never in the shared context, which tasks on other
// workers use at the same time); only bodies added with add_for_window see it. So does the task's
// Turn in the queue it was sent through; only bodies added with add_task_with_turn see it.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "webhost/args.hpp"
#include "webhost/command_queue.hpp"
#include "webhost/responder.hpp"
#include "webhost/worker_pool.hpp"

typedef struct _GtkWindow GtkWindow;

namespace webhost {

// Compact JSON a body wrote itself (a large answer written as it was read), sent as it stands.
struct JsonText {
    std::string text;
};

// A body's result: the success value, or the failure text.
using Reply = std::expected<std::variant<nlohmann::ordered_json, JsonText>, std::string>;

// Sync: in order, off the main thread. Main: in the same order, on the main thread (GTK, the
// window). Task: on a worker at once, beside everything else. Beside: in its turn, so it starts
// once every command sent before it has ended, then on a worker, so no command sent after it
// waits for it (a long read that must see what came before it).
enum class Kind { Sync, Main, Task, Beside };

// "internal error: {what}"
[[nodiscard]] std::string internal_error_text(std::string_view what);

template <class Context>
class CommandTable {
public:
    using Run = std::function<Reply(const nlohmann::json& args, Context& context, GtkWindow* window, const Turn& turn)>;
    // Reads the arguments only, as run would before the body: the failure text, or "" when they read.
    using Check = std::function<std::string(const nlohmann::json& args)>;
    struct Entry {
        Kind kind;
        Run run;
        Check check;
    };

    // Adds a command whose arguments are read into Args by read_args (in table order) before
    // body runs. A failed read answers the reader's text and the body does not run.
    template <class Args, class ReadArgs, class Body>
    void add(std::string name, Kind kind, ReadArgs read_args, Body body)
    {
        add_for_window<Args>(std::move(name), kind, read_args,
            [body](Context& context, GtkWindow*, Args& args) -> Reply { return body(context, args); });
    }

    // The same, for a body that also takes the calling window (null when there is none).
    template <class Args, class ReadArgs, class Body>
    void add_for_window(std::string name, Kind kind, ReadArgs read_args, Body body)
    {
        add_reading<Args>(std::move(name), kind, read_args,
            [body](Context& context, GtkWindow* window, const Turn&, Args& args) -> Reply {
                return body(context, window, args);
            });
    }

    template <class Args, class Body>
    void add_for_window(std::string name, Kind kind, Body body)
    {
        add_for_window<Args>(
            std::move(name), kind, [](ArgReader& reader, Args& args) { read(reader, args); }, std::move(body));
    }

    // A task whose body also takes its Turn in the command queue (body(Context&, const Turn&,
    // Args&)), to change what the commands sent after a moment of its own will see.
    template <class Args, class Body>
    void add_task_with_turn(std::string name, Body body)
    {
        add_reading<Args>(
            std::move(name), Kind::Task, [](ArgReader& reader, Args& args) { read(reader, args); },
            [body](Context& context, GtkWindow*, const Turn& turn, Args& args) -> Reply {
                return body(context, turn, args);
            });
    }

    // The same, with the arguments read by the read(ArgReader&, Args&) found next to Args.
    template <class Args, class Body>
    void add(std::string name, Kind kind, Body body)
    {
        add<Args>(
            std::move(name), kind, [](ArgReader& reader, Args& args) { read(reader, args); }, std::move(body));
    }

    // Adds a command that takes no arguments.
    template <class Body>
    void add_plain(std::string name, Kind kind, Body body)
    {
        insert(std::move(name),
            Entry { kind,
                [body](const nlohmann::json&, Context& context, GtkWindow*, const Turn&) -> Reply {
                    return body(context);
                },
                [](const nlohmann::json&) { return std::string(); } });
    }

    // Adds a command that takes no arguments but the calling window.
    template <class Body>
    void add_plain_for_window(std::string name, Kind kind, Body body)
    {
        insert(std::move(name),
            Entry { kind,
                [body](const nlohmann::json&, Context& context, GtkWindow* window, const Turn&) -> Reply {
                    return body(context, window);
                },
                [](const nlohmann::json&) { return std::string(); } });
    }

    [[nodiscard]] const Entry* find(std::string_view name) const
    {
        auto found = m_entries.find(std::string(name));
        return found == m_entries.end() ? nullptr : &found->second;
    }

    [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }

    // The command names, in byte order.
    [[nodiscard]] std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        out.reserve(m_entries.size());
        for (const auto& [name, entry] : m_entries)
            out.push_back(name);
        return out;
    }

    // Names that were added more than once. The first entry of such a name stays; a program
    // refuses to start with a table that has any (two bodies for one name is a wiring mistake).
    [[nodiscard]] const std::vector<std::string>& added_twice() const noexcept { return m_added_twice; }

private:
    // The entry of a command whose arguments read_args reads into Args before body(Context&,
    // GtkWindow*, const Turn&, Args&) runs.
    template <class Args, class ReadArgs, class Body>
    void add_reading(std::string name, Kind kind, ReadArgs read_args, Body body)
    {
        std::string command = name;
        insert(std::move(name),
            Entry { kind,
                [command, read_args, body](const nlohmann::json& json_args, Context& context, GtkWindow* window,
                    const Turn& turn) -> Reply {
                    Args args {};
                    ArgReader reader(json_args, command);
                    read_args(reader, args);
                    if (!reader.ok())
                        return std::unexpected(reader.failure());
                    return body(context, window, turn, args);
                },
                [command, read_args](const nlohmann::json& json_args) -> std::string {
                    Args args {};
                    ArgReader reader(json_args, command);
                    read_args(reader, args);
                    return reader.failure();
                } });
    }

    void insert(std::string name, Entry entry)
    {
        if (m_entries.contains(name))
            m_added_twice.push_back(std::move(name));
        else
            m_entries.emplace(std::move(name), std::move(entry));
    }

    std::map<std::string, Entry> m_entries;
    std::vector<std::string> m_added_twice;
};

namespace detail {

template <class Context>
void run_entry(const typename CommandTable<Context>::Entry& entry, const nlohmann::json& args, Context& context,
    GtkWindow* window, Responder& responder, const Turn& turn = {})
{
    try {
        Reply reply = entry.run(args, context, window, turn);
        if (!reply)
            responder.fail(std::move(reply.error()));
        else if (auto* text = std::get_if<JsonText>(&*reply))
            responder.succeed_text(std::move(text->text));
        else
            responder.succeed(std::get<nlohmann::ordered_json>(*reply));
    } catch (const std::exception& error) {
        responder.fail(internal_error_text(error.what()));
    } catch (...) {
        responder.fail(internal_error_text("the command ended abnormally"));
    }
}

}

// Serves one call from `window` (null when there is none), running sync and main commands inside
// this call. The table and the context must outlive the pool's tasks.
template <class Context>
void dispatch(const CommandTable<Context>& table, std::string_view name, nlohmann::json args, Context& context,
    WorkerPool& pool, Responder responder, GtkWindow* window = nullptr)
{
    const auto* entry = table.find(name);
    if (!entry) {
        responder.fail(command_not_found_text(name));
        return;
    }
    if (entry->kind != Kind::Task) {
        detail::run_entry(*entry, args, context, window, responder);
        return;
    }
    pool.submit([entry, args = std::move(args), &context, window, responder = std::move(responder)]() mutable {
        detail::run_entry(*entry, args, context, window, responder);
    });
}

// The same, with sync commands on the queue's command thread and main ones through the queue on the
// main thread (call this on the main thread). The table, the context and the pool must outlive
// the queue.
template <class Context>
void dispatch(const CommandTable<Context>& table, std::string_view name, nlohmann::json args, Context& context,
    WorkerPool& pool, CommandQueue& queue, Responder responder, GtkWindow* window = nullptr)
{
    const auto* entry = table.find(name);
    if (!entry) {
        responder.fail(command_not_found_text(name));
        return;
    }
    auto job = [entry, args = std::move(args), &context, window, responder = std::move(responder),
                   turn = entry->kind == Kind::Task ? queue.turn() : Turn()]() mutable {
        detail::run_entry(*entry, args, context, window, responder, turn);
    };
    switch (entry->kind) {
    case Kind::Sync:
        queue.run(std::move(job));
        return;
    case Kind::Main:
        queue.run_on_main(std::move(job));
        return;
    case Kind::Task:
        pool.submit(std::move(job));
        return;
    case Kind::Beside:
        queue.run([&pool, job = std::move(job)]() mutable { pool.submit(std::move(job)); });
        return;
    }
}

}
