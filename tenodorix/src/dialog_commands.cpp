// Choosing, creating and listing files through the file dialogs: pick_database, new_project,
// open_workspace, save_workspace. Each runs as a task: the dialog is answered first, and only
// then is a state map taken, one at a time.
#include <chrono>
#include <sys/stat.h>

#include "chosen_file.hpp"
#include "command_groups.hpp"
#include "dialog_groups.hpp"
#include "teno_db/files/project.hpp"
#include "teno_db/text/text.hpp"
#include "teno_db/files/workspace.hpp"
#include "tenodorix/command_args.hpp"
#include "tenodorix/ids.hpp"
#include "tenodorix/records.hpp"

namespace tenodorix {

using webhost::DialogRequest;
using webhost::Kind;
using webhost::Reply;

namespace {

const webhost::DialogFilter workspace_filter { "TenoDorix workspace", { "tdrx" } };

// Registers the chosen file and answers it as Chosen.
Reply answer_chosen(App& app, const std::filesystem::path& path)
{
    std::string name = display_name(path);
    auto id = register_path(app.maps.paths, path);
    if (!id)
        return std::unexpected(std::string(paths_unknown_text));
    return nlohmann::ordered_json(Chosen { std::move(*id), std::move(name) });
}

Reply pick_database(App& app)
{
    auto chosen = choose_file(app,
        { DialogRequest::Kind::Open, { { "Databases", { "gpkg", "sqlite", "sqlite3", "db", "tdrx" } } }, "" });
    if (!chosen || !*chosen)
        return cancelled_or_failed(chosen);
    return answer_chosen(app, **chosen);
}

Reply new_project(App& app)
{
    auto chosen = choose_file(app,
        { DialogRequest::Kind::Save, { { "TenoDorix project", { "tdrx" } }, { "SQLite database", { "sqlite", "db" } } },
            "project.tdrx" });
    if (!chosen || !*chosen)
        return cancelled_or_failed(chosen);
    const std::filesystem::path& path = **chosen;
    // The user agreed to replace a file that is there; the new project is made beside it and
    // only then takes its place, so a failure leaves the old file as it was.
    const bool replacing = something_at(path);
    auto made = teno_db::project::create(path, teno_db::project::Existing::Replace);
    if (!made)
        return std::unexpected(write_failure(path, replacing, made.error()));
    return answer_chosen(app, path);
}

Reply open_workspace(App& app)
{
    auto chosen = choose_file(app, { DialogRequest::Kind::Open, { workspace_filter }, "" });
    if (!chosen || !*chosen)
        return cancelled_or_failed(chosen);
    return answer_workspace(app, **chosen, unknown_state_text);
}

Reply save_workspace(App& app, SaveWorkspaceArgs& a)
{
    auto chosen = choose_file(app, { DialogRequest::Kind::Save, { workspace_filter }, "workspace.tdrx" });
    if (!chosen || !*chosen)
        return cancelled_or_failed(chosen);
    const std::filesystem::path& path = **chosen;
    if (auto missing = missing_folder(path))
        return std::unexpected(*missing);

    std::vector<std::string> ids;
    {
        auto open = app.maps.open.lock();
        if (!open)
            return std::unexpected(std::string(open_unknown_text));
        for (const auto& entry : **open)
            ids.push_back(entry.first);
    }
    auto paths = app.maps.paths.lock();
    if (!paths)
        return std::unexpected(std::string(unknown_state_text));
    teno_db::workspace::Workspace workspace;
    workspace.queries = std::move(a.queries);
    for (const std::string& id : ids) {
        // As text: a path that is not UTF-8 is counted as left out by the save.
        if (const std::filesystem::path* database = paths->find(id))
            workspace.databases.push_back(teno_db::path_text(*database));
    }
    auto saved = teno_db::workspace::save(path.native(), workspace, unix_seconds_text());
    if (!saved)
        return std::unexpected(saved.error());
    return nlohmann::ordered_json(*saved);
}

}

std::string unix_seconds_text()
{
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return seconds.count() < 0 ? std::string() : std::to_string(seconds.count());
}

void add_dialog_commands(CommandTable& table)
{
    table.add_plain("pick_database", Kind::Task, pick_database);
    table.add_plain("new_project", Kind::Task, new_project);
    table.add_plain("open_workspace", Kind::Task, open_workspace);
    table.add<SaveWorkspaceArgs>("save_workspace", Kind::Task, save_workspace);
}

}
