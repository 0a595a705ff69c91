// Calls commands through the real table and dispatcher on one App that lives for the test, with
// the recent-documents store in a scratch state folder and files made from SQL in a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "teno_testing/temp_dir.hpp"
#include "tenodorix/commands.hpp"
#include "tenodorix/ids.hpp"
#include "webhost/command_queue.hpp"

namespace dorix_test {

using nlohmann::json;
using webhost::Answer;

// Makes a database file from SQL text.
inline std::filesystem::path make_db_file(const std::filesystem::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close_v2(db);
    return path;
}

class Harness {
public:
    Harness() { setenv("XDG_STATE_HOME", (m_state.path()).c_str(), 1); }
    ~Harness() { unsetenv("XDG_STATE_HOME"); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    tenodorix::App app;

    std::filesystem::path operator/(const std::string& name) const { return m_files / name; }
    const std::filesystem::path& state() const { return m_state.path(); }
    const std::filesystem::path& files() const { return m_files.path(); }

    // Starts a call; the future holds its answer once the command ends.
    std::future<Answer> start(std::string_view name, const json& args = json::object())
    {
        auto answer = std::make_shared<std::promise<Answer>>();
        auto future = answer->get_future();
        webhost::dispatch(table(), name, args, app, m_pool,
            webhost::Responder([answer](Answer a) { answer->set_value(std::move(a)); }));
        return future;
    }
    Answer call(std::string_view name, const json& args = json::object()) { return start(name, args).get(); }

    // Starts a call as the program does: sync commands on the queue's thread, in the order sent.
    std::future<Answer> send(webhost::CommandQueue& queue, std::string_view name, const json& args)
    {
        auto answer = std::make_shared<std::promise<Answer>>();
        auto future = answer->get_future();
        webhost::dispatch(table(), name, args, app, m_pool, queue,
            webhost::Responder([answer](Answer a) { answer->set_value(std::move(a)); }));
        return future;
    }

    // The success value as JSON; a failure fails the test and gives null.
    json ok(std::string_view name, const json& args = json::object())
    {
        Answer answer = call(name, args);
        EXPECT_EQ(answer.kind, Answer::Kind::Success) << name << " " << args.dump() << ": " << answer.text;
        return answer.kind == Answer::Kind::Success ? json::parse(answer.text) : json();
    }

    // The failure text; a success fails the test.
    std::string err(std::string_view name, const json& args = json::object())
    {
        Answer answer = call(name, args);
        EXPECT_EQ(answer.kind, Answer::Kind::Failure) << name << " " << args.dump() << ": " << answer.text;
        return answer.text;
    }

    // Registers a path as a file dialog would and answers its id.
    std::string choose(const std::filesystem::path& path)
    {
        return tenodorix::register_path(app.maps.paths, path).value_or("");
    }

    // Makes a database file in the scratch folder from SQL text.
    std::filesystem::path make_db(const std::string& name, const std::string& sql) const
    {
        return make_db_file(m_files / name, sql);
    }

    // Makes, chooses and opens a database; answers its id.
    std::string open_new(const std::string& name, const std::string& sql, bool editing = false)
    {
        std::string id = choose(make_db(name, sql));
        ok("open_database", { { "id", id }, { "editing", editing } });
        return id;
    }

private:
    static const tenodorix::CommandTable& table()
    {
        static const tenodorix::CommandTable commands = tenodorix::command_table();
        return commands;
    }

    teno_testing::TempDir m_files;
    teno_testing::TempDir m_state;
    webhost::WorkerPool m_pool;
};

// Leaves the map unusable, as a command that ended abnormally while holding it would.
template <class Map>
void spoil(Map& map)
{
    try {
        auto held = map.lock();
        throw std::runtime_error("abnormal end");
    } catch (const std::runtime_error&) {
    }
}

inline constexpr std::string_view refusal = "that database is not open, or was not chosen in a file dialog";

}
