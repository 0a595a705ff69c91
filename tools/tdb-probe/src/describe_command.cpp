// describe FILE: everything the schema and GeoPackage operations say about a file, in one answer.
#include "command.hpp"

#include "teno_db/geopackage.hpp"

#include "transaction.hpp"

namespace tdb_probe {
namespace {

// A failed part shows as {"error": text} so that one problem does not hide the rest.
template <class T>
nlohmann::ordered_json part(const teno_db::Result<T>& result)
{
    if (!result)
        return nlohmann::ordered_json { { "error", result.error().display() } };
    return nlohmann::ordered_json(*result);
}

teno_db::Result<std::string> describe(Args args)
{
    auto db = open_for_reading(args[0]);
    if (!db)
        return teno_db::fail(db.error());
    // Every part reads the same state of the file, and the lock is taken once for all of them.
    auto snapshot = teno_db::Transaction::begin(db->connection());
    if (!snapshot)
        return teno_db::fail(snapshot.error());
    nlohmann::ordered_json json;
    json["path"] = db->path().native();
    json["geopackage"] = db->geopackage();
    if (auto v = db->versions()) {
        json["sqlite"] = v->sqlite;
        json["geopackage_version"] = v->geopackage ? nlohmann::ordered_json(*v->geopackage) : nlohmann::ordered_json(nullptr);
        json["bytes"] = v->bytes;
    }
    const auto objects = db->objects();
    json["objects"] = part(objects);
    json["indexes"] = part(db->indexes());
    json["triggers"] = part(db->triggers());
    if (objects) {
        nlohmann::ordered_json keys = nlohmann::ordered_json::object();
        // Object names are unique, so members are appended without the ordered map's search for
        // an equal key (a search per member made thousands of tables quadratic).
        auto& members = keys.get_ref<nlohmann::ordered_json::object_t&>();
        for (const auto& object : *objects)
            if (auto fks = db->foreign_keys(object.name); fks && !fks->empty())
                members.std::vector<nlohmann::ordered_json::object_t::value_type>::emplace_back(object.name, *fks);
        json["foreign_keys"] = keys;
    }
    if (db->geopackage()) {
        json["layers"] = part(teno_db::geopackage::layers(*db));
        json["format_tables"] = part(teno_db::geopackage::format_tables(*db));
        json["checks"] = part(teno_db::geopackage::checks(*db));
    }
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const Registration registration { { "describe", "FILE", 1, 1, describe } };

}
}
