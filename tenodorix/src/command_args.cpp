/*
 * Fills each command's argument struct from its JSON arguments through webhost::ArgReader, and
 * clamps paging and size limits to fixed ranges. Each read names a field as required or optional.
 * Fields that need more than a plain JSON type go through required_record with a parsing function
 * from teno_db or from this file. The limit helpers run after reading, so a handler never sees an
 * out-of-range offset or count.
 */
#include "tenodorix/command_args.hpp"

#include <algorithm>

namespace tenodorix {

void read(webhost::ArgReader& r, IdArgs& a) { r.required("id", a.id); }

void read(webhost::ArgReader& r, OpenDatabaseArgs& a)
{
    r.required("id", a.id);
    r.required("editing", a.editing);
}

void read(webhost::ArgReader& r, EnableEditingArgs& a)
{
    r.required("id", a.id);
    r.required("force", a.force);
}

void read(webhost::ArgReader& r, ObjectArgs& a)
{
    r.required("id", a.id);
    r.required("object", a.object);
    r.optional("view", a.view);
}

void read(webhost::ArgReader& r, TableArgs& a)
{
    r.required("id", a.id);
    r.required("table", a.table);
}

void read(webhost::ArgReader& r, ExportCsvArgs& a)
{
    r.required("id", a.id);
    r.required("sql", a.sql);
    r.required("suggested", a.suggested);
}

void read(webhost::ArgReader& r, SaveAsSqliteArgs& a)
{
    r.required("id", a.id);
    r.required("suggested", a.suggested);
}

void read(webhost::ArgReader& r, FollowKeyArgs& a)
{
    r.required("id", a.id);
    r.required("table", a.table);
    r.required("column", a.column);
    // value is parsed by teno_db::edit::read_literal rather than as a plain JSON type.
    r.required_record("value", a.value, teno_db::edit::read_literal);
    r.required("limit", a.limit);
    r.optional("view", a.view);
}

void read(webhost::ArgReader& r, ReadValueArgs& a)
{
    r.required("id", a.id);
    r.required("table", a.table);
    r.required("column", a.column);
    // The row key is parsed by read_row_key, so a malformed key fails at argument reading, before
    // the handler runs.
    r.required_record("key", a.key, teno_db::edit::read_row_key);
}

void read(webhost::ArgReader& r, ViewArgs& a) { r.required("view", a.view); }

void read(webhost::ArgReader& r, KeyArgs& a) { r.required("key", a.key); }

void read(webhost::ArgReader& r, SetSettingArgs& a)
{
    r.required("key", a.key);
    // required_any takes any JSON value, because a setting may be a string, number, object or
    // anything else.
    r.required_any("value", a.value);
}

void read(webhost::ArgReader& r, UrlArgs& a) { r.required("url", a.url); }

void read(webhost::ArgReader& r, ReadLayerArgs& a)
{
    r.required("id", a.id);
    r.required("layer", a.layer);
    r.optional("limit", a.limit);
    // The JSON name is camelCase "maxVertices", unlike the field; a page that sends max_vertices
    // leaves it unset.
    r.optional("maxVertices", a.max_vertices);
}

void read(webhost::ArgReader& r, ReadLayerValuesArgs& a)
{
    r.required("id", a.id);
    r.required("layer", a.layer);
    r.required("column", a.column);
    r.optional("limit", a.limit);
}

void read(webhost::ArgReader& r, ReadRowsArgs& a)
{
    r.required("id", a.id);
    r.required("object", a.object);
    r.required("offset", a.offset);
    r.required("limit", a.limit);
    r.optional("order", a.order);
    r.optional("descending", a.descending);
    r.optional("view", a.view);
}

void read(webhost::ArgReader& r, RunQueryArgs& a)
{
    r.required("id", a.id);
    r.required("sql", a.sql);
    r.required("limit", a.limit);
    r.optional("view", a.view);
}

void read(webhost::ArgReader& r, SaveQueryArgs& a)
{
    r.required("id", a.id);
    r.required("name", a.name);
    r.required("sql", a.sql);
}

void read(webhost::ArgReader& r, StageChangeArgs& a)
{
    r.required("id", a.id);
    // The whole change record is parsed by read_change before the handler stages it.
    r.required_record("change", a.change, teno_db::edit::read_change);
}

namespace {

// Fails on the first item saved_query_from_json rejects and passes that item's error on. A value
// that is not an array fails with invalid_type_text naming "a list". An empty array gives an empty
// list.
std::expected<std::vector<teno_db::workspace::SavedQuery>, std::string> read_saved_queries(const nlohmann::json& value)
{
    if (!value.is_array())
        return std::unexpected(webhost::invalid_type_text(value, "a list"));
    std::vector<teno_db::workspace::SavedQuery> queries;
    for (const auto& item : value) {
        auto query = teno_db::workspace::saved_query_from_json(item);
        if (!query)
            return std::unexpected(query.error());
        queries.push_back(std::move(*query));
    }
    return queries;
}

}

void read(webhost::ArgReader& r, SaveWorkspaceArgs& a) { r.required_record("queries", a.queries, read_saved_queries); }

void read(webhost::ArgReader& r, MaxButtonArgs& a)
{
    r.required("x", a.x);
    r.required("y", a.y);
    r.required("width", a.width);
    r.required("height", a.height);
}

RowWindow row_window(const ReadRowsArgs& a)
{
    RowWindow window;
    // A negative offset becomes 0; for example, -20 reads from the first row.
    window.offset = std::max<std::int64_t>(a.offset, 0);
    // A page holds 1 to 1000 rows: 0 becomes 1 and 5000 becomes 1000.
    window.limit = std::clamp<std::int64_t>(a.limit, 1, 1000);
    window.order = a.order;
    // descending counts only together with an order column; without one it is false even when true
    // was sent, and an absent descending means ascending.
    window.descending = a.order.has_value() && a.descending.value_or(false);
    return window;
}

std::int64_t follow_limit(std::int64_t limit) { return std::clamp<std::int64_t>(limit, 1, 1000); }

// Queries get a larger cap than row pages: 0 becomes 1, 9000 becomes 5000.
std::int64_t query_limit(std::int64_t limit) { return std::clamp<std::int64_t>(limit, 1, 5000); }

std::uint64_t layer_limit(std::optional<std::uint64_t> limit)
{
    // An absent limit means 50000 features; 300000 becomes 200000, and 0 becomes 1.
    return std::clamp<std::uint64_t>(limit.value_or(50'000), 1, 200'000);
}

std::uint64_t layer_max_vertices(std::optional<std::uint64_t> max_vertices)
{
    // An absent cap means 500000 vertices, and at most 2000000 are allowed.
    return std::clamp<std::uint64_t>(max_vertices.value_or(500'000), 1, 2'000'000);
}

}
