// Saved queries of an open database (list_queries, save_query) and the File page's list of
// recently opened databases (recent_databases).
#include <cstdlib>
#include <sys/stat.h>

#include "dialog_groups.hpp"
#include "map_access.hpp"
#include "teno_db/files/project.hpp"
#include "teno_db/text/text.hpp"
#include "teno_base/text.hpp"
#include "teno_recent/recent.hpp"
#include "tenodorix/command_args.hpp"
#include "tenodorix/ids.hpp"
#include "tenodorix/records.hpp"

namespace tenodorix {

using webhost::Kind;
using webhost::Reply;

namespace {

constexpr std::string_view recent_app = "dorix";
constexpr std::size_t recent_limit = 12;

Reply answer_queries(const teno_db::Db& db)
{
    auto queries = teno_db::project::queries(db);
    if (!queries)
        return std::unexpected(queries.error().display());
    return nlohmann::ordered_json(*queries);
}

Reply list_queries(App& app, IdArgs& a) { return with_open(app, a.id, answer_queries); }

Reply save_query(App& app, SaveQueryArgs& a)
{
    // The counts read beside the file stop first: a reader would hold the commit back.
    const ViewReads::Write write(app.view_reads, file_of(app, a.id));
    return with_open(app, a.id, [&](teno_db::Db& db) -> Reply {
        if (auto saved = teno_db::project::save_query(db, a.name, a.sql, unix_seconds_text()); !saved)
            return std::unexpected(saved.error().display());
        return answer_queries(db);
    });
}

bool is_regular_file(const std::string& path)
{
    struct stat facts { };
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

Reply recent_databases(App& app)
{
    nlohmann::ordered_json answer = nlohmann::ordered_json::array();
    for (const teno_recent::RecentEntry& entry : teno_recent::read()) {
        if (answer.size() == recent_limit)
            break;
        if (entry.app != recent_app || !is_regular_file(entry.path))
            continue;
        // With Paths unusable the file is listed all the same; opening it is then refused.
        std::string id = register_path(app.maps.paths, entry.path).value_or(fresh_id());
        const char* home = std::getenv("HOME");
        answer.push_back(RecentDatabase { std::move(id), display_name(entry.path), entry.opened,
            place_text(std::filesystem::path(entry.path).parent_path(), home ? home : "") });
    }
    return answer;
}

}

std::string place_text(const std::filesystem::path& folder, std::string_view home)
{
    std::string text = teno_db::path_text(folder);
    if (home.empty() || !teno_base::text::is_utf8(home))
        return text;
    if (text == home)
        return "~";
    if (text.starts_with(home) && text.size() > home.size() && text[home.size()] == '/')
        return "~" + text.substr(home.size());
    return text;
}

void add_project_commands(CommandTable& table)
{
    table.add<IdArgs>("list_queries", Kind::Sync, list_queries);
    table.add<SaveQueryArgs>("save_query", Kind::Sync, save_query);
    table.add_plain("recent_databases", Kind::Sync, recent_databases);
}

}
