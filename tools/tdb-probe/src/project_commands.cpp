// project-create FILE, project FILE, save-query FILE NAME SQL [CREATED], queries FILE,
// save-as-sqlite FILE COPY: project files, saved queries and plain copies.
#include "command.hpp"

#include "teno_db/files/project.hpp"

namespace tdb_probe {
namespace {

using namespace teno_db;

// This is the answer for commands whose result is a path: an object with one key, path, holding
// the path exactly as it was given.
nlohmann::ordered_json path_answer(const std::string& path) { return nlohmann::ordered_json { { "path", path } }; }

Result<std::string> project_create(Args args)
{
    // project::create refuses a file that is already there, so a second project-create on the same
    // path fails with status 1.
    if (auto made = project::create(args[0]); !made)
        return fail(made.error());
    return dump(path_answer(args[0]));
}

Result<std::string> project_facts(Args args)
{
    auto db = open_for_reading(args[0]);
    if (!db)
        return fail(db.error());
    nlohmann::ordered_json json;
    // Both facts come from one file opened for browsing, so asking never changes the file.
    json["is_project"] = project::is_project(*db);
    json["own_tables"] = project::own_tables(*db);
    return dump(json);
}

Result<std::string> save_query(Args args)
{
    // Saving a query writes to the file, so this is the one command here that opens with Edit
    // access.
    auto db = Db::open(args[0], Access::Edit);
    if (!db)
        return fail(db.error());
    // CREATED is optional and is passed as an empty string when it is absent.
    if (auto saved = project::save_query(*db, args[1], args[2], args.size() > 3 ? args[3] : ""); !saved)
        return fail(saved.error());
    return dump(nlohmann::ordered_json { { "saved", args[1] } });
}

Result<std::string> queries(Args args)
{
    // The command's only argument is the file, which on_db receives.
    return on_db(args, [](const Db& db) { return project::queries(db); });
}

Result<std::string> save_as_sqlite(Args args)
{
    auto db = open_for_reading(args[0]);
    if (!db)
        return fail(db.error());
    // The copy is written from the database opened for browsing. The answer names the copy, not
    // the source.
    if (auto saved = project::save_as_sqlite(*db, args[1]); !saved)
        return fail(saved.error());
    return dump(path_answer(args[1]));
}

const Registration create_registration { { "project-create", "FILE", 1, 1, project_create } };
const Registration facts_registration { { "project", "FILE", 1, 1, project_facts } };
const Registration save_registration { { "save-query", "FILE NAME SQL [CREATED]", 3, 4, save_query } };
const Registration queries_registration { { "queries", "FILE", 1, 1, queries } };
const Registration copy_registration { { "save-as-sqlite", "FILE COPY", 2, 2, save_as_sqlite } };

}
}
