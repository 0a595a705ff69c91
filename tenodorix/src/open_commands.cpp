// Opening, closing and reopening databases for writing, and reading workspace files into ids.
// These are the only commands that put databases into Open or take them out; none touches the
// staged changes or the planned import of an id.
#include <sys/stat.h>

#include <cctype>
#include <ctime>

#include "command_groups.hpp"
#include "map_access.hpp"
#include "teno_base/files.hpp"
#include "teno_db/geopackage/geopackage.hpp"
#include "teno_db/files/project.hpp"
#include "teno_db/edit/staged.hpp"
#include "teno_db/files/workspace.hpp"
#include "teno_recent/recent.hpp"
#include "tenodorix/command_args.hpp"
#include "tenodorix/config.hpp"
#include "tenodorix/ids.hpp"
#include "tenodorix/records.hpp"

namespace tenodorix {

using webhost::Kind;
using webhost::Reply;

namespace {

// Whether the path names something whose metadata can be read, following symbolic links.
bool has_metadata(const std::filesystem::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

// The lists only a GeoPackage has; each that cannot be read stays empty.
void describe_geopackage(const teno_db::Db& db, Opened& opened)
{
    if (auto layers = teno_db::geopackage::layers(db))
        opened.layers = std::move(*layers);
    if (auto findings = teno_db::geopackage::checks(db))
        opened.findings = std::move(*findings);
    if (auto tables = teno_db::geopackage::format_tables(db))
        opened.format_tables = std::move(*tables);
}

// A file the system would not open is named, as a write that fails names its file.
std::string open_failure(const std::filesystem::path& path, const teno_db::Error& error)
{
    if (error.kind() == teno_db::Error::Kind::Io)
        return teno_base::files::file_failure(path, "could not be opened", error.cause());
    return error.display();
}

// Why the handle is read-only, as the page shows it; a file that only someone else can recover
// says who.
std::string read_only_text(const teno_db::Db& db, teno_db::ReadOnlyBecause reason)
{
    std::string text(teno_db::text(reason));
    if (reason == teno_db::ReadOnlyBecause::UnfinishedWriteNotWritable)
        text += "; " + teno_db::who_may_recover(db.path());
    return text;
}

// The handle's reads stop once the program is closing.
void stop_when_closing(const App& app, teno_db::Db& db)
{
    teno_db::ReadBudgets budgets = db.read_budgets();
    budgets.stop = app.closing;
    db.set_read_budgets(budgets);
}

Reply open_database(App& app, const OpenDatabaseArgs& a)
{
    auto path = registered_path(app, a.id);
    if (!path)
        return std::unexpected(path.error());
    Opened opened;
    opened.id = a.id;
    opened.name = display_name(*path);
    if (!has_metadata(*path))
        return std::unexpected(opened.name + " is not there");
    auto db = teno_db::Db::open(*path, a.editing ? teno_db::Access::Edit : teno_db::Access::Browse);
    if (!db)
        return std::unexpected(open_failure(*path, db.error()));
    stop_when_closing(app, *db);
    // Nothing can be read until editing rolls the crashed write back: the file opens empty and
    // says why, so the page can offer that step.
    const bool waits = db->read_only() == teno_db::ReadOnlyBecause::UnfinishedWrite;
    auto objects = waits ? teno_db::Result<std::vector<teno_db::Object>> {} : db->objects();
    if (!objects)
        return std::unexpected(objects.error().display());
    opened.objects = std::move(*objects);
    if (auto reason = db->read_only())
        opened.read_only = read_only_text(*db, *reason);
    opened.geopackage = db->geopackage();
    if (opened.geopackage && !waits)
        describe_geopackage(*db, opened);
    if (!waits)
        opened.project_tables = teno_db::project::own_tables(*db);
    // The recent list is a convenience: a store that cannot be written never stops an open.
    (void)teno_recent::record(recent_app_id, *path, opened.name);

    auto open = app.maps.open.lock();
    if (!open)
        return std::unexpected(std::string(open_unknown_text));
    (*open)->insert_or_assign(a.id, std::move(*db));
    return nlohmann::ordered_json(opened);
}

Reply close_database(App& app, const IdArgs& a)
{
    auto open = app.maps.open.lock();
    if (!open)
        return std::unexpected(refuse());
    (*open)->erase(a.id);
    return nullptr;
}

// What the page is told about the copy beside the file: made now, or which one is there and
// when it was made (it is never made again).
std::string copy_sentence(const std::filesystem::path& copy, const std::optional<struct stat>& before)
{
    const std::string name = display_name(copy);
    if (!before)
        return "A copy of the file was made first: " + name + ".";
    if (!S_ISREG(before->st_mode))
        return "No copy was made: " + name + " already stands beside the file and is not a copy.";
    char when[32] = "an earlier time";
    struct tm local { };
    const time_t made = before->st_mtim.tv_sec;
    if (::localtime_r(&made, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    return "No new copy was made: the copy beside the file, " + name + ", is from " + when
        + ", when editing was first allowed.";
}

Reply enable_editing(App& app, const EnableEditingArgs& a)
{
    auto path = registered_path(app, a.id);
    if (!path)
        return std::unexpected(path.error());
    // Open stays held through the copy and the reopening: no command sees the id half-done.
    auto open = app.maps.open.lock();
    if (!open)
        return std::unexpected(std::string(open_unknown_text));
    const teno_db::Db* old = open->find(a.id);
    if (!old)
        return std::unexpected(refuse());
    // A file put at the path since it was opened is neither copied nor opened in its place.
    if (auto same = old->require_same_file(); !same)
        return std::unexpected(same.error().display());
    const teno_db::FileIdentity opened = old->identity();
    const bool waited = old->read_only() == teno_db::ReadOnlyBecause::UnfinishedWrite
        || old->read_only() == teno_db::ReadOnlyBecause::UnfinishedWriteNotWritable;
    const std::filesystem::path copy = teno_db::sidecar(*path, ".before-edit");
    std::optional<struct stat> before;
    struct stat info { };
    if (::stat(copy.c_str(), &info) == 0)
        before = info;
    auto copied = teno_db::edit::copy_beside(*path);
    if (!copied) {
        // Said plainly when the copy failed because this user may not write there at all.
        if (old->read_only() == teno_db::ReadOnlyBecause::UnfinishedWriteNotWritable)
            return std::unexpected(
                "this file cannot be opened for editing: " + read_only_text(*old, *old->read_only()));
        return std::unexpected("could not copy the file first: " + copied.error().display());
    }
    (*open)->erase(a.id);
    auto db = teno_db::Db::open(*path, a.force ? teno_db::Access::Force : teno_db::Access::Edit);
    if (!db)
        return std::unexpected(open_failure(*path, db.error()));
    if (db->identity() != opened)
        return std::unexpected(teno_db::Error::replaced(*path).display());
    stop_when_closing(app, *db);
    auto reason = db->read_only();
    nlohmann::ordered_json answer;
    answer["read_only"] =
        reason ? nlohmann::ordered_json(read_only_text(*db, *reason)) : nlohmann::ordered_json(nullptr);
    (*open)->insert_or_assign(a.id, std::move(*db));
    answer["copy"] = copy_sentence(copy, before);
    // The file was unreadable until now: the page reads its description afresh.
    answer["recovered"] = waited && !reason;
    return answer;
}

Reply file_shape(App& app, const IdArgs& a)
{
    auto path = registered_path(app, a.id);
    if (!path)
        return std::unexpected(path.error());
    return std::string(teno_db::workspace::shape_name(teno_db::workspace::shape(*path)));
}

Reply read_workspace(App& app, const IdArgs& a)
{
    auto path = registered_path(app, a.id);
    if (!path)
        return std::unexpected(path.error());
    return answer_workspace(app, *path, refusal_text);
}

}

Reply answer_workspace(App& app, const std::filesystem::path& path, std::string_view unusable)
{
    // The path's own bytes: a name that is not UTF-8 still names this file.
    auto read = teno_db::workspace::open(path.native());
    if (!read)
        return std::unexpected(read.error());
    auto& [workspace, problem] = *read;
    OpenedWorkspace answer;
    answer.queries = std::move(workspace.queries);
    answer.problem = std::move(problem);

    auto paths = app.maps.paths.lock();
    if (!paths)
        return std::unexpected(std::string(unusable));
    for (const std::string& database : workspace.databases) {
        if (!has_metadata(database)) {
            ++answer.missing;
            continue;
        }
        answer.databases.push_back(Chosen { register_path(*paths, database), display_name(database) });
    }
    return nlohmann::ordered_json(answer);
}

namespace {

// A workspace file named on the command line: extension "tdrx" in any letter case, and a
// regular file once symbolic links are followed.
bool names_workspace(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    if (extension.size() != 5)
        return false;
    for (std::size_t i = 1; i < extension.size(); ++i)
        extension[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(extension[i])));
    if (extension != ".tdrx")
        return false;
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Reply launch_workspace(App& app)
{
    for (const std::string& argument : app.arguments) {
        std::filesystem::path path(argument);
        if (!names_workspace(path))
            continue;
        Chosen chosen { .id = {}, .name = display_name(path) };
        // With Paths unusable the id is answered all the same; every command on it is refused.
        chosen.id = register_path(app.maps.paths, path).value_or(fresh_id());
        return nlohmann::ordered_json(chosen);
    }
    return nullptr;
}

}

void add_open_commands(CommandTable& table)
{
    table.add<OpenDatabaseArgs>("open_database", Kind::Sync, open_database);
    table.add<IdArgs>("close_database", Kind::Sync, close_database);
    table.add<EnableEditingArgs>("enable_editing", Kind::Sync, enable_editing);
    table.add<IdArgs>("file_shape", Kind::Sync, file_shape);
    table.add<IdArgs>("read_workspace", Kind::Sync, read_workspace);
    table.add_plain("launch_workspace", Kind::Sync, launch_workspace);
}

}
