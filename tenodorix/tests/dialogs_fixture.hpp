// The command harness with a scripted file dialog, shared by the tests of the commands that open
// one: the dialog, project and import/export groups.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tenodorix/commands.hpp"
#include "tenodorix/ids.hpp"
#include "webhost/scripted_dialogs.hpp"

#include "harness.hpp"

namespace dorix_test {

using nlohmann::json;
using webhost::Answer;

// The harness with a scripted file dialog: each call that opens one takes the next pushed answer.
class Dialogs : public ::testing::Test, public dorix_test::Harness {
protected:
    Dialogs()
    {
        setenv("XDG_CONFIG_HOME", state().c_str(), 1);
        app.dialogs = dialogs;
    }
    ~Dialogs() override
    {
        dialogs->close_all();
        unsetenv("XDG_CONFIG_HOME");
    }

    std::shared_ptr<webhost::ScriptedDialogs> dialogs = std::make_shared<webhost::ScriptedDialogs>();

    // The call with the dialog answered by `chosen`.
    Answer choose(std::string_view name, const json& chosen, const json& args = json::object())
    {
        dialogs->push(chosen);
        return call(name, args);
    }

    json ok(std::string_view name, const json& chosen, const json& args = json::object())
    {
        Answer answer = choose(name, chosen, args);
        EXPECT_EQ(answer.kind, Answer::Kind::Success) << name << " " << args.dump() << ": " << answer.text;
        return answer.kind == Answer::Kind::Success ? json::parse(answer.text) : json();
    }
    std::string err(std::string_view name, const json& chosen, const json& args = json::object())
    {
        Answer answer = choose(name, chosen, args);
        EXPECT_EQ(answer.kind, Answer::Kind::Failure) << name << " " << args.dump() << ": " << answer.text;
        return answer.text;
    }

    // Registers and opens a database as the open commands do; answers its id.
    std::string open_db(const std::filesystem::path& path, teno_db::Access access = teno_db::Access::Edit)
    {
        std::string id = tenodorix::register_path(app.maps.paths, path).value_or("");
        auto db = teno_db::Db::open(path, access);
        EXPECT_TRUE(db.has_value());
        if (db)
            (*app.maps.open.lock())->insert_or_assign(id, std::move(*db));
        return id;
    }

    std::size_t registered() { return (*app.maps.paths.lock())->size(); }
    std::filesystem::path registered(const std::string& id) { return *app.maps.paths.lock()->find(id); }
    bool import_waiting(const std::string& id) { return app.maps.imports.lock()->find(id) != nullptr; }

    std::int64_t count_rows(const std::filesystem::path& path, const std::string& table)
    {
        auto db = teno_db::Db::open(path, teno_db::Access::Browse);
        return db ? db->count(table).value_or(-1) : -1;
    }
};

inline bool is_id(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

inline std::uintmax_t entries_in(const std::filesystem::path& folder)
{
    return static_cast<std::uintmax_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

}
