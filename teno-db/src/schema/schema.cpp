#include "teno_db/open/db.hpp"

#include "teno_db/geopackage/geopackage.hpp"
#include "teno_db/text/text.hpp"

#include "sql/stmt.hpp"
#include "sql/transaction.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

namespace teno_db {

namespace {

std::string text_of(const Stmt& stmt, int column) { return std::string(stmt.column_text(column)); }

constexpr std::string_view columns_sql = "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)";

// The columns of one table through a prepared columns_sql, which is reset for the next table.
Result<std::vector<Column>> read_columns(Stmt& stmt, std::string_view table)
{
    stmt.reset();
    if (auto bound = stmt.bind(1, table); !bound)
        return fail(bound.error());
    std::vector<Column> columns;
    auto read = stmt.each_row([&](const Stmt& row) {
        columns.push_back({ text_of(row, 0), text_of(row, 1), row.column_int64(2) != 0, row.column_int64(3) != 0 });
    });
    stmt.reset();
    if (!read)
        return fail(read.error());
    return columns;
}

}

Result<std::vector<Object>> Db::objects() const
{
    auto stmt = Stmt::prepare(connection(),
        "SELECT name, type FROM sqlite_master\n"
        "              WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'\n"
        "              ORDER BY type, name");
    if (!stmt)
        return fail(stmt.error());
    std::vector<Object> objects;
    auto listed = stmt->each_row([&](const Stmt& row) {
        objects.push_back({ text_of(row, 0), row.column_text(1) == "view" ? ObjectKind::View : ObjectKind::Table, {} });
    });
    if (!listed)
        return fail(listed.error());
    // An object whose columns cannot be read (a view over a dropped table, a virtual table whose
    // module is not built in) is still listed, with no columns: the file must stay openable.
    // Opening that object then reports SQLite's own message through columns().
    auto columns = Stmt::prepare(connection(), columns_sql);
    if (!columns)
        return fail(columns.error());
    // One read transaction for all of them: otherwise every table's statement takes and drops
    // the file's lock and checks the schema again.
    std::optional<Transaction> snapshot;
    if (sqlite3_get_autocommit(connection())) {
        if (auto begun = Transaction::begin(connection()); begun)
            snapshot.emplace(std::move(*begun));
    }
    for (Object& object : objects)
        object.columns = read_columns(*columns, object.name).value_or(std::vector<Column>());
    return objects;
}

Result<std::vector<Column>> Db::columns(std::string_view table) const
{
    auto stmt = Stmt::prepare(connection(), columns_sql);
    if (!stmt)
        return fail(stmt.error());
    return read_columns(*stmt, table);
}

Result<std::vector<Attached>> Db::attached(std::string_view type) const
{
    auto stmt = Stmt::prepare(connection(),
        "SELECT name, tbl_name, sql FROM sqlite_master\n"
        "              WHERE type = ?1 AND sql IS NOT NULL\n"
        "              ORDER BY tbl_name, name");
    if (!stmt)
        return fail(stmt.error());
    if (auto bound = stmt->bind(1, type); !bound)
        return fail(bound.error());
    std::vector<Attached> result;
    auto read = stmt->each_row([&](const Stmt& row) {
        result.push_back(
            { text_of(row, 0), text_of(row, 1), ascii_upper(row.column_text(2)).find("UNIQUE") != std::string::npos });
    });
    if (!read)
        return fail(read.error());
    return result;
}

namespace {

// One row of pragma_foreign_key_list: a column pair of key `id`.
struct KeyRow {
    std::int64_t id;
    std::string to_table, from, to;
    bool to_is_null;
};

KeyRow key_row(const Stmt& row, int first)
{
    return { row.column_int64(first), text_of(row, first + 1), text_of(row, first + 2), text_of(row, first + 3),
        row.is_null(first + 3) };
}

// The keys of one table from its pragma rows: one per id (the first pair, marked composite when
// there are more). `primary_key_of` names a parent's primary key column, for a REFERENCES
// without a column; a parent without one leaves the key out.
template <class PrimaryKeyOf>
Result<std::vector<ForeignKey>> keys_from(const std::vector<KeyRow>& rows, PrimaryKeyOf primary_key_of)
{
    std::vector<ForeignKey> keys;
    for (const KeyRow& row : rows) {
        auto known = std::find_if(keys.begin(), keys.end(), [&](const ForeignKey& k) { return k.id == row.id; });
        if (known != keys.end()) {
            known->composite = true;
            continue;
        }
        std::string to_column = row.to;
        if (row.to_is_null) {
            Result<std::optional<std::string>> key = primary_key_of(row.to_table);
            if (!key)
                return fail(key.error());
            if (!*key)
                continue;
            to_column = std::move(**key);
        }
        keys.push_back({ row.id, row.from, row.to_table, std::move(to_column), false });
    }
    return keys;
}

}

Result<std::vector<ForeignKey>> Db::foreign_keys(std::string_view table) const
{
    auto stmt = Stmt::prepare(connection(), "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1)");
    if (!stmt)
        return fail(stmt.error());
    if (auto bound = stmt->bind(1, table); !bound)
        return fail(bound.error());
    std::vector<KeyRow> rows;
    auto read = stmt->each_row([&](const Stmt& row) { rows.push_back(key_row(row, 0)); });
    if (!read)
        return fail(read.error());
    return keys_from(rows, [&](const std::string& parent) { return primary_key_of(parent); });
}

Result<std::vector<std::pair<std::string, std::vector<ForeignKey>>>> Db::all_foreign_keys() const
{
    // The rows of one table come together, in the pragma's order, as the schema lists the tables.
    auto stmt = Stmt::prepare(connection(),
        "SELECT m.name, f.id, f.\"table\", f.\"from\", f.\"to\"\n"
        "              FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) f\n"
        "              WHERE m.type = 'table'");
    if (!stmt)
        return fail(stmt.error());
    std::vector<std::pair<std::string, std::vector<KeyRow>>> tables;
    auto read = stmt->each_row([&](const Stmt& row) {
        if (tables.empty() || tables.back().first != row.column_text(0))
            tables.emplace_back(text_of(row, 0), std::vector<KeyRow>());
        tables.back().second.push_back(key_row(row, 1));
    });
    if (!read)
        return fail(read.error());
    std::unordered_map<std::string, std::optional<std::string>> primary_keys;
    auto cached_primary_key = [&](const std::string& parent) -> Result<std::optional<std::string>> {
        if (auto known = primary_keys.find(parent); known != primary_keys.end())
            return known->second;
        auto key = primary_key_of(parent);
        if (key)
            primary_keys.emplace(parent, *key);
        return key;
    };
    std::vector<std::pair<std::string, std::vector<ForeignKey>>> all;
    all.reserve(tables.size());
    for (auto& [table, rows] : tables) {
        auto keys = keys_from(rows, cached_primary_key);
        if (!keys)
            return fail(keys.error());
        if (!keys->empty())
            all.emplace_back(std::move(table), std::move(*keys));
    }
    return all;
}

Result<std::optional<std::string>> Db::primary_key_of(std::string_view table) const
{
    auto parent = columns(table);
    if (!parent)
        return fail(parent.error());
    auto key = std::find_if(parent->begin(), parent->end(), [](const Column& c) { return c.primary_key; });
    if (key == parent->end())
        return std::optional<std::string>();
    return std::optional<std::string>(key->name);
}

Result<Versions> Db::versions() const
{
    auto user_version = query_int64(connection(), "PRAGMA user_version");
    if (!user_version)
        return fail(user_version.error());
    Versions v;
    v.sqlite = sqlite3_libversion();
    if (m_geopackage) {
        const std::int64_t uv = *user_version;
        // Version 1.1 files say so in their application id and leave user_version at 0.
        const bool gp11 =
            query_int64(connection(), "PRAGMA application_id").value_or(0) == geopackage::application_id_gp11;
        if (uv == 0)
            v.geopackage = gp11 ? "1.1" : "1.0";
        else
            v.geopackage =
                std::to_string(uv / 10000) + "." + std::to_string((uv / 100) % 100) + "." + std::to_string(uv % 100);
    }
    // The size of the file this handle reads, never of one put at its path since.
    if (auto same = require_same_file(); !same)
        return fail(same.error());
    struct stat st { };
    if (::stat(m_absolute.c_str(), &st) == 0)
        v.bytes = static_cast<std::uint64_t>(st.st_size);
    return v;
}

void to_json(nlohmann::ordered_json& json, ObjectKind kind) { json = kind == ObjectKind::View ? "View" : "Table"; }

void to_json(nlohmann::ordered_json& json, const Column& column)
{
    json = nlohmann::ordered_json::object();
    json["name"] = column.name;
    json["declared_type"] = column.declared_type;
    json["not_null"] = column.not_null;
    json["primary_key"] = column.primary_key;
}

void to_json(nlohmann::ordered_json& json, const Object& object)
{
    json = nlohmann::ordered_json::object();
    json["name"] = object.name;
    json["kind"] = object.kind;
    json["columns"] = object.columns;
}

void to_json(nlohmann::ordered_json& json, const Attached& attached)
{
    json = nlohmann::ordered_json::object();
    json["name"] = attached.name;
    json["table"] = attached.table;
    json["unique"] = attached.unique;
}

void to_json(nlohmann::ordered_json& json, const ForeignKey& key)
{
    json = nlohmann::ordered_json::object();
    json["id"] = key.id;
    json["from_column"] = key.from_column;
    json["to_table"] = key.to_table;
    json["to_column"] = key.to_column;
    json["composite"] = key.composite;
}

}
