// The schema description: objects, columns, indexes, triggers, foreign-keys, versions.
#include "command.hpp"

#include "teno_db/text/json_writer.hpp"
#include "teno_db/rows/value.hpp"

namespace tdb_probe {
namespace {

teno_db::Result<std::string> objects(Args a)
{
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    auto objects = db->objects();
    if (!objects)
        return teno_db::fail(objects.error());
    // The array is written straight into a string reserved from json_room, with no JSON tree built
    // first, so a file with many objects usually needs one allocation.
    std::string out;
    out.reserve(json_room(*objects));
    teno_db::JsonWriter json(out);
    json.begin_array();
    for (const teno_db::Object& object : *objects)
        teno_db::write_json(json, object);
    json.end_array();
    return out;
}
teno_db::Result<std::string> columns(Args a)
{
    // The table name reaches columns from a[1] through the by-reference capture.
    return on_db(a, [&](auto& db) { return db.columns(a[1]); });
}
teno_db::Result<std::string> indexes(Args a)
{
    return on_db(a, [](auto& db) { return db.indexes(); });
}
teno_db::Result<std::string> triggers(Args a)
{
    return on_db(a, [](auto& db) { return db.triggers(); });
}
teno_db::Result<std::string> foreign_keys(Args a)
{
    // As with columns, the table comes from a[1]. A table without keys gives whatever
    // db.foreign_keys returns for it.
    return on_db(a, [&](auto& db) { return db.foreign_keys(a[1]); });
}

// An absent GeoPackage version becomes JSON null rather than a missing key, so every answer
// carries the same three keys: sqlite, geopackage and bytes.
nlohmann::ordered_json versions_json(const teno_db::Versions& v)
{
    nlohmann::ordered_json json;
    json["sqlite"] = v.sqlite;
    json["geopackage"] = v.geopackage ? nlohmann::ordered_json(*v.geopackage) : nlohmann::ordered_json(nullptr);
    json["bytes"] = v.bytes;
    return json;
}

teno_db::Result<std::string> versions(Args a)
{
    auto db = open_for_reading(a[0]);
    if (!db)
        return teno_db::fail(db.error());
    // A plain SQLite file still answers here, with geopackage set to null.
    auto v = db->versions();
    if (!v)
        return teno_db::fail(v.error());
    return dump(versions_json(*v));
}

const Registration registrations[] = {
    Registration { { "objects", "FILE", 1, 1, objects } },
    Registration { { "columns", "FILE TABLE", 2, 2, columns } },
    Registration { { "indexes", "FILE", 1, 1, indexes } },
    Registration { { "triggers", "FILE", 1, 1, triggers } },
    Registration { { "foreign-keys", "FILE TABLE", 2, 2, foreign_keys } },
    Registration { { "versions", "FILE", 1, 1, versions } },
};

}
}
