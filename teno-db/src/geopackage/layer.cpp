// Reading a layer's geometry and one column's values, both within the caller's bounds.
#include "teno_db/geopackage/layer.hpp"

#include "geopackage/layer_json.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/text/json_writer.hpp"
#include "teno_db/sql/quote.hpp"

#include "sql/stmt.hpp"

#include "teno_base/memory.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace teno_db::geopackage {

namespace {

// The message names the table as it was passed in.
Error not_a_layer(std::string_view table)
{
    return Error::message(
        std::string(table) + " is not a layer: it has no geometry column registered in gpkg_geometry_columns");
}

// The API takes unsigned bounds; SQLite takes a signed LIMIT.
std::int64_t sql_limit(std::uint64_t limit)
{
    // For example, a limit of 2^64−1 becomes 2^63−1. Any limit already within int64 range passes
    // through unchanged, so the cast can never produce a negative LIMIT.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(limit, most));
}

// The geometry column's name and the layer's srs_id, as read from the table's registration.
struct Registration {
    std::string column;
    std::optional<std::int64_t> srs_id;
};

// The first registration of the table; any failure means the table is not a layer.
std::optional<Registration> registration(sqlite3* connection, std::string_view table)
{
    // Only the first matching row is read, so a table registered more than once uses whichever row
    // SQLite returns first. An srs_id that is neither an integer nor NULL rejects the
    // registration.
    auto stmt =
        Stmt::prepare(connection, "SELECT column_name, srs_id FROM gpkg_geometry_columns WHERE table_name = ?1");
    if (!stmt || !stmt->bind(1, table))
        return std::nullopt;
    auto row = stmt->step();
    if (!row || !*row || stmt->column_type(0) != SQLITE_TEXT)
        return std::nullopt;
    Registration found { std::string(stmt->column_text(0)), std::nullopt };
    if (stmt->column_type(1) == SQLITE_INTEGER)
        found.srs_id = stmt->column_int64(1);
    else if (!stmt->is_null(1))
        return std::nullopt;
    return found;
}

// The system's name, unit and whether it is Web Mercator; a missing or unreadable system leaves
// them empty.
void read_spatial_reference(sqlite3* connection, LayerGeometry& layer)
{
    auto stmt = Stmt::prepare(connection,
        "SELECT srs_name, definition, organization, organization_coordsys_id FROM gpkg_spatial_ref_sys"
        " WHERE srs_id = ?1");
    if (!stmt || !stmt->bind(1, *layer.srs_id))
        return;
    auto row = stmt->step();
    if (!row || !*row)
        return;
    // If `srs_name` or `definition` is neither text nor NULL, the function returns before anything
    // is set. The organization and code are used only when they have the expected types; otherwise
    // empty text and no code are passed to `is_web_mercator`.
    for (int i = 0; i < 2; ++i)
        if (!stmt->is_null(i) && stmt->column_type(i) != SQLITE_TEXT)
            return;
    if (!stmt->is_null(0))
        layer.srs_name = std::string(stmt->column_text(0));
    if (!stmt->is_null(1))
        layer.srs_units = units_of(stmt->column_text(1));
    const std::string_view organization = stmt->column_type(2) == SQLITE_TEXT ? stmt->column_text(2) : "";
    const std::optional<std::int64_t> code =
        stmt->column_type(3) == SQLITE_INTEGER ? std::optional(stmt->column_int64(3)) : std::nullopt;
    layer.srs_web_mercator = is_web_mercator(organization, code, stmt->is_null(1) ? "" : stmt->column_text(1));
}

// The extent is kept as [min_x, min_y, max_x, max_y]. Points with NaN or infinite coordinates are
// skipped, and the first finite point seeds the extent. For example, the points (1,5) and (3,2)
// give [1,2,3,5].
void widen(std::optional<std::array<double, 4>>& extent, const std::vector<Shape>& shapes)
{
    for (const Shape& shape : shapes)
        for (const Part& part : shape.parts)
            for (const Point& p : part) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    continue;
                if (!extent) {
                    extent = std::array<double, 4> { p.x, p.y, p.x, p.y };
                    continue;
                }
                auto& e = *extent;
                e[0] = std::min(e[0], p.x);
                e[1] = std::min(e[1], p.y);
                e[2] = std::max(e[2], p.x);
                e[3] = std::max(e[3], p.y);
            }
}

// A rowid of any other storage type fails the whole read rather than only skipping that row.
Result<std::int64_t> rowid_of(const Stmt& row)
{
    if (row.column_type(0) != SQLITE_INTEGER)
        return fail(Error::sqlite(SQLITE_MISMATCH, "the rowid is not an integer"));
    return row.column_int64(0);
}

// A layer being read: its facts so far (features aside) and the statement over its rows.
struct Scan {
    LayerGeometry layer;
    Stmt stmt;
    // The number of rows to keep, already clamped so that one more still fits in the SQL LIMIT.
    std::uint64_t rows_wanted = 0;
};

// Fails as "not a layer" when `registration` finds nothing. Otherwise it reads the spatial
// reference only when an srs_id is set, and prepares a scan in rowid order.
Result<Scan> start_scan(const Db& db, std::string_view table, std::uint64_t limit)
{
    sqlite3* connection = db.connection();
    auto registered = registration(connection, table);
    if (!registered)
        return fail(not_a_layer(table));

    LayerGeometry layer;
    layer.table = std::string(table);
    layer.geometry_column = std::move(registered->column);
    layer.srs_id = registered->srs_id;
    if (layer.srs_id)
        read_spatial_reference(connection, layer);

    // The column is qualified: SQLite reads an unknown double-quoted name on its own as a string
    // literal, which would make every feature of a misregistered layer "unreadable" instead of
    // reporting the missing column.
    const std::string quoted_table = quote_ident(table);
    auto stmt = Stmt::prepare(connection,
        "SELECT rowid, " + quoted_table + "." + quote_ident(layer.geometry_column) + " FROM " + quoted_table
            + " ORDER BY rowid LIMIT ?1");
    if (!stmt)
        return fail(stmt.error());
    // One row more than asked tells that more exist.
    const std::uint64_t rows_wanted = std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max() - 1);
    // `rows_wanted` is capped at INT64_MAX−1 so that adding 1 cannot overflow. For example, a
    // limit of 100 binds LIMIT 101.
    if (auto bound = stmt->bind(1, sql_limit(rows_wanted + 1)); !bound)
        return fail(bound.error());
    return Scan { std::move(layer), std::move(*stmt), rows_wanted };
}

// Reads the rows in order, counting those not drawn and widening the extent, and hands each
// drawn feature's shapes to `take` until the row limit or the vertex budget stops it.
template <class Take>
Result<void> each_feature(Scan& scan, std::uint64_t max_vertices, Take take)
{
    LayerGeometry& layer = scan.layer;
    Stmt& stmt = scan.stmt;
    std::uint64_t rows = 0;
    std::uint64_t vertices = 0;
    bool drawn_any = false;
    for (;;) {
        auto more = stmt.step();
        if (!more)
            return fail(more.error());
        if (!*more)
            return {};
        // Rows count toward the limit whether they are drawn, empty or unreadable. The extra row
        // fetched beyond the limit only sets `truncated`.
        if (++rows > scan.rows_wanted) {
            layer.truncated = true;
            return {};
        }
        auto rowid = rowid_of(stmt);
        if (!rowid)
            return fail(rowid.error());
        // NULL counts as empty. Any value that is not a blob counts as unreadable and is never
        // passed to the decoder.
        switch (stmt.column_type(1)) {
        case SQLITE_NULL:
            ++layer.empty;
            continue;
        case SQLITE_BLOB:
            break;
        default:
            ++layer.unreadable;
            continue;
        }
        auto shapes = decode(stmt.column_blob(1));
        if (!shapes) {
            ++layer.unreadable;
            continue;
        }
        if (shapes->empty()) {
            ++layer.empty;
            continue;
        }
        vertices += vertex_count(*shapes);
        // The vertex budget only stops the scan after at least one feature has been drawn. For
        // example, with a budget of 1000 and a first feature of 1500 vertices, that feature is
        // drawn and the next one ends the scan.
        if (vertices > max_vertices && drawn_any) {
            layer.truncated = true;
            return {};
        }
        widen(layer.extent, *shapes);
        drawn_any = true;
        take(*rowid, std::move(*shapes));
    }
}

}

Result<LayerGeometry> read_layer(const Db& db, std::string_view table, std::uint64_t limit, std::uint64_t max_vertices)
{
    auto scan = start_scan(db, table, limit);
    if (!scan)
        return fail(scan.error());
    // Each drawn feature is appended in rowid order, together with its rowid.
    auto read = each_feature(*scan, max_vertices, [&](std::int64_t rowid, std::vector<Shape>&& shapes) {
        scan->layer.features.push_back(Feature { rowid, std::move(shapes) });
    });
    if (!read)
        return fail(read.error());
    return std::move(scan->layer);
}

Result<std::string> read_layer_json(const Db& db, std::string_view table, std::uint64_t limit,
    std::uint64_t max_vertices)
{
    // `write_head` sees the layer before any row is read. Only `write_tail` sees the final empty
    // and unreadable counts, the extent and the truncation flag.
    auto scan = start_scan(db, table, limit);
    if (!scan)
        return fail(scan.error());
    // Room for the text at the bounds: pages never written cost no memory. Tens of megabytes of
    // fresh memory fault a page at a time without huge pages.
    std::string out;
    // The reservation is sized from the requested bounds, each capped by `max_layer_features` or
    // `max_layer_vertices`. A larger request therefore cannot inflate the reservation, although
    // the string still grows if more text is written.
    out.reserve(json_room(std::min(limit, max_layer_features), std::min(max_vertices, max_layer_vertices)));
    teno_base::memory::prefer_huge_pages(out.data(), out.capacity());
    JsonWriter json(out);
    write_head(json, scan->layer);
    std::string scratch;
    auto read = each_feature(*scan, max_vertices,
        [&](std::int64_t rowid, std::vector<Shape>&& shapes) { write_feature(json, rowid, shapes, scratch); });
    if (!read)
        return fail(read.error());
    write_tail(json, scan->layer);
    return out;
}

// The table must have a geometry registration and must list the column, checked in that order.
// Values then come back in rowid order as pairs of (rowid, `Value`).
Result<std::vector<std::pair<std::int64_t, Value>>> read_layer_values(const Db& db, std::string_view table,
    std::string_view column, std::uint64_t limit)
{
    sqlite3* connection = db.connection();
    {
        auto registered = Stmt::prepare(connection, "SELECT count(*) FROM gpkg_geometry_columns WHERE table_name = ?1");
        if (!registered || !registered->bind(1, table))
            return fail(not_a_layer(table));
        auto row = registered->step();
        if (!row || !*row || registered->column_int64(0) <= 0)
            return fail(not_a_layer(table));
    }

    auto info = Stmt::prepare(connection, "PRAGMA table_info(" + quote_ident(table) + ")");
    if (!info)
        return fail(info.error());
    bool found = false;
    // The comparison is byte for byte, so "Name" does not match a column declared as "name", even
    // though SQLite itself would accept it.
    auto listed = info->each_row([&](const Stmt& row) { found = found || row.column_text(1) == column; });
    if (!listed)
        return fail(listed.error());
    if (!found)
        return fail(no_such_column(table, column));

    auto stmt = Stmt::prepare(connection,
        "SELECT rowid, " + quote_ident(column) + " FROM " + quote_ident(table) + " ORDER BY rowid LIMIT ?1");
    if (!stmt)
        return fail(stmt.error());
    // No extra row is requested here, so the caller cannot tell whether the limit cut the values
    // short.
    if (auto bound = stmt->bind(1, sql_limit(limit)); !bound)
        return fail(bound.error());
    std::vector<std::pair<std::int64_t, Value>> values;
    auto read = stmt->each_row([&](const Stmt& row) -> Result<void> {
        auto rowid = rowid_of(row);
        if (!rowid)
            return fail(rowid.error());
        values.emplace_back(*rowid, Value::from_sql(row, 1));
        return {};
    });
    if (!read)
        return fail(read.error());
    return values;
}

}
