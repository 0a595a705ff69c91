// describe FILE: everything the schema and GeoPackage operations say about a file, in one answer.
#include "command.hpp"

#include "teno_db/geopackage/geopackage.hpp"
#include "teno_db/text/json_writer.hpp"
#include "teno_db/rows/value.hpp"

#include "sql/transaction.hpp"

#include <unordered_map>

namespace tdb_probe {
namespace {

using teno_db::JsonWriter;

// A failed part shows as {"error": text} so that one problem does not hide the rest.
void error_part(JsonWriter& json, const teno_db::Error& error)
{
    json.begin_object().key("error").string(error.display()).end_object();
}

// A list part, written as it is read: a file of thousands of tables builds no document tree.
template <class T>
void list_part(JsonWriter& json, const teno_db::Result<std::vector<T>>& result)
{
    if (!result)
        return error_part(json, result.error());
    json.begin_array();
    for (const T& item : *result)
        teno_db::write_json(json, item);
    json.end_array();
}

// The small GeoPackage parts go through their own JSON conversions.
template <class T>
void tree_part(JsonWriter& json, const teno_db::Result<T>& result)
{
    if (!result)
        return error_part(json, result.error());
    json.raw(dump(nlohmann::ordered_json(*result)));
}

// Members in the order of the objects, for the tables that have keys.
void foreign_keys_part(JsonWriter& json, const teno_db::Db& db, const std::vector<teno_db::Object>& objects)
{
    json.begin_object();
    auto all = db.all_foreign_keys();
    if (!all) {
        // One table that cannot be read must not hide the others' keys.
        for (const auto& object : objects)
            if (auto keys = db.foreign_keys(object.name); keys && !keys->empty())
                list_part(json.key(object.name), keys);
        json.end_object();
        return;
    }
    std::unordered_map<std::string_view, const std::vector<teno_db::ForeignKey>*> by_table;
    for (const auto& [table, keys] : *all)
        by_table.emplace(table, &keys);
    for (const auto& object : objects) {
        auto found = by_table.find(object.name);
        if (found == by_table.end())
            continue;
        json.key(object.name).begin_array();
        for (const auto& key : *found->second)
            teno_db::write_json(json, key);
        json.end_array();
    }
    json.end_object();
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
    const auto objects = db->objects();
    const auto indexes = db->indexes();
    const auto triggers = db->triggers();
    // Room for the whole answer, reserved once.
    std::string out;
    out.reserve(4096 + (objects ? json_room(*objects) : 0)
        + 128 * ((indexes ? indexes->size() : 0) + (triggers ? triggers->size() : 0)));
    JsonWriter json(out);
    json.begin_object().key("path").string(db->path().native()).key("geopackage").boolean(db->geopackage());
    if (auto v = db->versions()) {
        json.key("sqlite").string(v->sqlite).key("geopackage_version");
        if (v->geopackage)
            json.string(*v->geopackage);
        else
            json.null();
        json.key("bytes").unsigned_integer(v->bytes);
    }
    list_part(json.key("objects"), objects);
    list_part(json.key("indexes"), indexes);
    list_part(json.key("triggers"), triggers);
    if (objects)
        foreign_keys_part(json.key("foreign_keys"), *db, *objects);
    if (db->geopackage()) {
        tree_part(json.key("layers"), teno_db::geopackage::layers(*db));
        tree_part(json.key("format_tables"), teno_db::geopackage::format_tables(*db));
        tree_part(json.key("checks"), teno_db::geopackage::checks(*db));
    }
    json.end_object();
    return out;
}

const Registration registration { { "describe", "FILE", 1, 1, describe } };

}
}
