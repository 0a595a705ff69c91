// Black-box checks: the opening, browsing and staging commands as dorix-call answers them, one
// JSON call per line, with the state and config folders in scratch space. Files reach the
// program the way a command line does: a workspace file named on it, read into ids.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "teno_db/files/workspace.hpp"
#include "teno_testing/temp_dir.hpp"

using nlohmann::json;

namespace {

// One running dorix-call, fed a line at a time.
class DorixCall {
public:
    DorixCall(const std::filesystem::path& home, const std::vector<std::string>& arguments)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (const char* name : { "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME" }) {
                std::filesystem::path folder = home / name;
                std::filesystem::create_directories(folder);
                setenv(name, folder.c_str(), 1);
            }
            std::vector<char*> argv { const_cast<char*>(DORIX_CALL) };
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(DORIX_CALL, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = fdopen(in[1], "w");
        m_out = fdopen(out[0], "r");
    }

    ~DorixCall()
    {
        if (m_in)
            fclose(m_in);
        if (m_out)
            fclose(m_out);
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

    DorixCall(const DorixCall&) = delete;
    DorixCall& operator=(const DorixCall&) = delete;

    // The answer line exactly as printed.
    std::string line(const std::string& cmd, const json& args = json::object())
    {
        send(json { { "cmd", cmd }, { "args", args } });
        return next_line();
    }

    // Writes one input line without waiting for an answer.
    void send(const json& input)
    {
        std::string text = input.dump() + "\n";
        fputs(text.c_str(), m_in);
        fflush(m_in);
    }

    std::string next_line()
    {
        std::string answer;
        for (int c = fgetc(m_out); c != EOF && c != '\n'; c = fgetc(m_out))
            answer += static_cast<char>(c);
        return answer;
    }

    json ok(const std::string& cmd, const json& args = json::object())
    {
        json answer = json::parse(line(cmd, args));
        EXPECT_TRUE(answer.contains("ok")) << cmd << ": " << answer.dump();
        return answer.value("ok", json());
    }

    std::string err(const std::string& cmd, const json& args = json::object())
    {
        json answer = json::parse(line(cmd, args));
        EXPECT_TRUE(answer.contains("err")) << cmd << ": " << answer.dump();
        return answer.value("err", "");
    }

private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

void make_db(const std::filesystem::path& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
}

const char* const numbers = R"(
CREATE TABLE n(id INTEGER PRIMARY KEY, label TEXT);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) INSERT INTO n SELECT i, 'row ' || i FROM k;
)";

const std::string refusal = "that database is not open, or was not chosen in a file dialog";

// A workspace on the command line naming a.db, read into ids, and a.db opened for browsing.
struct Opened {
    teno_testing::TempDir dir;
    std::unique_ptr<DorixCall> dorix;
    std::string id;

    Opened()
    {
        make_db(dir / "a.db", numbers);
        EXPECT_TRUE(teno_db::workspace::save((dir / "w.tdrx").string(), { { (dir / "a.db").string() }, {} },
            "2026-01-01T00:00:00Z"));
        dorix = std::make_unique<DorixCall>(dir.path(), std::vector<std::string> { (dir / "w.tdrx").string() });
        json workspace = dorix->ok("launch_workspace");
        EXPECT_EQ(workspace["name"], "w.tdrx");
        EXPECT_EQ(dorix->ok("file_shape", { { "id", workspace["id"] } }), "workspace");
        json read = dorix->ok("read_workspace", { { "id", workspace["id"] } });
        id = read["databases"][0]["id"];
        EXPECT_EQ(dorix->ok("file_shape", { { "id", id } }), "database");
    }
};

}

TEST(DorixCall, NamesArgumentsAndUnknownIds)
{
    teno_testing::TempDir home;
    DorixCall dorix(home.path(), {});
    EXPECT_EQ(dorix.line("Read_rows"), R"({"err":"Command Read_rows not found"})");
    EXPECT_EQ(dorix.err("open_database", { { "id", "x" } }),
        "invalid args `editing` for command `open_database`: command open_database missing required key editing");
    EXPECT_EQ(dorix.err("open_database"),
        "invalid args `id` for command `open_database`: command open_database missing required key id");
    EXPECT_TRUE(dorix.err("read_rows", { { "id", "a" }, { "object", "t" }, { "offset", "10" }, { "limit", 5 } })
                    .starts_with("invalid args `offset` for command `read_rows`: "));
    EXPECT_EQ(dorix.err("titlebar_set_max_button", { { "y", 1 }, { "width", 1 }, { "height", 1 } }),
        "invalid args `x` for command `titlebar_set_max_button`: command titlebar_set_max_button missing required key "
        "x");
    EXPECT_EQ(dorix.err("file_shape", { { "id", "0123456789abcdef0123456789abcdef" } }), refusal);
    EXPECT_EQ(dorix.line("discard_changes", { { "id", "z" } }),
        R"({"ok":{"count":0,"preview":[],"sql":[],"cautions":[],"refused":false}})");
    EXPECT_EQ(dorix.line("apply_changes", { { "id", "z" } }), R"({"ok":"nothing to apply"})");
    EXPECT_EQ(dorix.line("launch_workspace"), R"({"ok":null})");
}

TEST(DorixCall, OpensBrowsesWithinBoundsAndRecordsTheFile)
{
    Opened o;
    DorixCall& dorix = *o.dorix;
    json opened = dorix.ok("open_database", { { "id", o.id }, { "editing", false } });
    EXPECT_EQ(opened["read_only"], "opened for browsing");
    EXPECT_EQ(opened["geopackage"], false);
    for (const char* key : { "layers", "findings", "format_tables", "project_tables" })
        EXPECT_EQ(opened[key], json::array()) << key;
    EXPECT_EQ(dorix.err("read_layer", { { "id", o.id }, { "layer", "n" } }),
        "this file is not a GeoPackage, so it has no layers to draw");

    auto rows = [&](json args) {
        args["id"] = o.id;
        args["object"] = "n";
        return dorix.ok("read_rows", args);
    };
    json first = rows({ { "offset", -5 }, { "limit", 0 } });
    EXPECT_EQ(first["rows"].size(), 1u);
    EXPECT_EQ(first["rows"][0][0]["value"], 1);
    EXPECT_EQ(rows({ { "offset", 0 }, { "limit", 100000 } })["rows"].size(), 1000u);
    EXPECT_EQ(dorix.ok("count_rows", { { "id", o.id }, { "object", "n" } }), 2000);
    json query = dorix.ok("run_query",
        { { "id", o.id }, { "sql", "SELECT a.id FROM n a, n b LIMIT 6000" }, { "limit", 100000 } });
    EXPECT_EQ(query["rows"].size(), 5000u);

    std::string recent = teno_testing::read_file(o.dir / "XDG_STATE_HOME/tenosuite/recent/dorix.jsonl");
    EXPECT_NE(recent.find(R"("title":"a.db")"), std::string::npos) << recent;
}

TEST(DorixCall, StagingOnABrowsingHandleKeepsTheChange)
{
    Opened o;
    DorixCall& dorix = *o.dorix;
    dorix.ok("open_database", { { "id", o.id }, { "editing", false } });
    json change = json::parse(R"({"Update":{"table":"n","key":{"column":"id","value":{"type":"Integer","value":1}},
        "column":"label","value":{"type":"Text","value":"first"}}})");
    EXPECT_EQ(dorix.ok("stage_change", { { "id", o.id }, { "change", change } })["count"], 1);
    EXPECT_EQ(dorix.ok("stage_change", { { "id", o.id }, { "change", change } })["count"], 1);
    EXPECT_EQ(dorix.err("apply_changes", { { "id", o.id } }), "this database is open read-only: opened for browsing");
    EXPECT_EQ(dorix.ok("stage_change", { { "id", o.id }, { "change", change } })["count"], 1);

    EXPECT_EQ(dorix.ok("enable_editing", { { "id", o.id }, { "force", false } })["read_only"], nullptr);
    EXPECT_TRUE(std::filesystem::exists(o.dir / "a.db.before-edit"));
    EXPECT_EQ(dorix.ok("apply_changes", { { "id", o.id } }), "1 statement(s) applied, 1 row(s) changed");
    json row = dorix.ok("read_rows", { { "id", o.id }, { "object", "n" }, { "offset", 0 }, { "limit", 1 } });
    EXPECT_EQ(row["rows"][0][1]["value"], "first");
    EXPECT_EQ(dorix.ok("close_database", { { "id", o.id } }), nullptr);
    EXPECT_EQ(dorix.err("count_rows", { { "id", o.id }, { "object", "n" } }), refusal);
}

TEST(DorixCall, AnOpenFileDialogDoesNotHoldBackListingObjects)
{
    Opened o;
    DorixCall& dorix = *o.dorix;
    dorix.ok("open_database", { { "id", o.id }, { "editing", false } });
    dorix.send({ { "cmd", "pick_database" }, { "tag", "pick" }, { "dialog", { { "hold", true } } } });
    json objects = dorix.ok("list_objects", { { "id", o.id } });
    ASSERT_TRUE(objects.is_array()) << objects;
    EXPECT_EQ(objects[0]["name"], "n");
    dorix.send({ { "release", (o.dir / "a.db").string() } });
    json picked = json::parse(dorix.next_line());
    EXPECT_EQ(picked["tag"], "pick");
    EXPECT_EQ(picked["ok"]["name"], "a.db");
}
