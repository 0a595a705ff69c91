// open FILE browse|edit|force: how the file opens and why it is read-only.
#include "command.hpp"

namespace tdb_probe {
namespace {

teno_db::Result<std::string> open(Args args)
{
    // The access word is checked before the file is touched, so a wrong word fails even when the
    // file is missing.
    auto access = parse_access(args[1]);
    if (!access)
        return teno_db::fail(access.error());
    auto db = teno_db::Db::open(args[0], *access);
    if (!db)
        return teno_db::fail(db.error());
    nlohmann::ordered_json json;
    json["path"] = db->path().native();
    json["geopackage"] = db->geopackage();
    // read_only is null when no reason applies, and otherwise holds the reason as text. For
    // example, browse access always gives "opened for browsing" in the tests.
    json["read_only"] =
        db->read_only() ? nlohmann::ordered_json(teno_db::text(*db->read_only())) : nlohmann::ordered_json(nullptr);
    return dump(json);
}

const Registration registration { { "open", "FILE browse|edit|force", 2, 2, open } };

}
}
