// Reading an open database for the page: objects, keys, pages of rows, counts, queries, facts,
// GeoPackage layers, and the whole of a value a page gave cut; and stopping the reads of a view
// the page left. Each holds Open for its one read and writes the answer after release, but a page
// of rows, written as it is read, and a count, read on a handle of its own; none writes to a
// database or changes a map. Large answers are
// sent as the library wrote them.
#include "command_groups.hpp"
#include "map_access.hpp"
#include "teno_db/geopackage/layer.hpp"
#include "teno_db/query/query.hpp"
#include "teno_db/text/json_writer.hpp"
#include "tenodorix/command_args.hpp"
#include "tenodorix/records.hpp"

namespace tenodorix {

using webhost::JsonText;
using webhost::Kind;
using webhost::Reply;

namespace {

inline constexpr std::string_view not_geopackage_text = "this file is not a GeoPackage, so it has no layers to draw";

// The read's value as JSON, or its failure text.
template <class T>
Reply answer(std::expected<T, std::string> read)
{
    if (!read)
        return std::unexpected(std::move(read.error()));
    return nlohmann::ordered_json(std::move(*read));
}

Reply answer_text(std::expected<std::string, std::string> written)
{
    if (!written)
        return std::unexpected(std::move(written.error()));
    return JsonText { std::move(*written) };
}

Reply list_objects(App& app, const IdArgs& a)
{
    return answer(with_open_db(
        app, a.id, [](teno_db::Db& db) { return db.objects(); }, open_unknown_text));
}

Reply foreign_keys(App& app, const TableArgs& a)
{
    return answer(with_open_db(app, a.id, [&](teno_db::Db& db) -> teno_db::Result<std::vector<teno_db::ForeignKey>> {
        auto keys = db.foreign_keys(a.table);
        if (!keys || !keys->empty())
            return keys;
        // No keys may mean no table: told as every other read tells it.
        auto columns = db.columns(a.table);
        if (!columns)
            return teno_db::fail(columns.error());
        if (columns->empty())
            return teno_db::fail(teno_db::no_such_table(a.table));
        return keys;
    }));
}

Reply read_rows(App& app, const ReadRowsArgs& a)
{
    RowWindow window = row_window(a);
    std::optional<teno_db::Db::Order> order;
    if (window.order)
        order = teno_db::Db::Order { *window.order, window.descending };
    auto json = with_view_read(app, a.id, a.view,
        [&](teno_db::Db& db) { return db.rows_ordered_json(a.object, order, window.offset, window.limit); });
    if (!json)
        return std::unexpected(json.error());
    return JsonText { std::move(*json) };
}

// A count scans the whole table, so it reads on a handle of its own beside the database's, kept
// open with it: no page, edit or write of the file waits for it. A write of the file stops it
// first, and it then answers count_gave_way_text. Open is held only to be lent that handle, which
// reads the file the database opened or nothing: once another file is at its path, the count
// says so.
Reply count_rows(App& app, const ObjectArgs& a)
{
    ViewReads::Read read(app.view_reads, a.view, file_of(app, a.id));
    const auto stopped = [&] {
        return std::unexpected(std::string(read.gave_way() ? count_gave_way_text : left_view_text));
    };
    if (read.stopped())
        return stopped();
    // Given back before the read ends, so a write that waits for the read finds it idle.
    std::optional<teno_db::Db::Beside> beside;
    {
        auto open = app.maps.open.lock();
        const teno_db::Db* db = open ? open->find(a.id) : nullptr;
        if (!db)
            return std::unexpected(refuse());
        auto lent = db->lend_beside();
        if (!lent)
            return std::unexpected(lent.error().display());
        if (*lent)
            beside.emplace(std::move(**lent));
    }
    if (read.stopped())
        return stopped();
    const auto count = [&](teno_db::Db& db) { return db.count(a.object); };
    auto counted = [&]() -> std::expected<std::int64_t, std::string> {
        // A handle that reads a private copy of its file counts on itself, as its other reads do.
        if (!beside)
            return with_open_db(app, a.id, [&](teno_db::Db& db) { return read_as(db, read, count); });
        auto read_beside = read_as(beside->db(), read, count);
        if (!read_beside)
            return std::unexpected(read_beside.error().display());
        return *read_beside;
    }();
    if (!counted && read.stopped())
        return stopped();
    if (!counted)
        return std::unexpected(std::move(counted.error()));
    return *counted;
}

Reply follow_key(App& app, const FollowKeyArgs& a)
{
    auto page = with_view_read(app, a.id, a.view,
        [&](teno_db::Db& db) { return db.rows_where(a.table, a.column, a.value, follow_limit(a.limit)); });
    if (!page)
        return std::unexpected(page.error());
    return JsonText { teno_db::to_json(*page) };
}

// The whole value of a cell that a page or result gave cut, named by its row's key or rowid.
Reply read_value(App& app, const ReadValueArgs& a)
{
    auto value = with_open_db(app, a.id, [&](teno_db::Db& db) { return db.whole_value(a.table, a.column, a.key); });
    if (!value)
        return std::unexpected(value.error());
    std::string out;
    teno_db::JsonWriter json(out);
    teno_db::write_json(json, *value);
    return JsonText { std::move(out) };
}

Reply run_query(App& app, const RunQueryArgs& a)
{
    auto limit = static_cast<std::uint64_t>(query_limit(a.limit));
    auto result = with_view_read(app, a.id, a.view, [&](teno_db::Db& db) { return db.query(a.sql, limit); });
    if (!result)
        return std::unexpected(result.error());
    return JsonText { teno_db::query::to_json(*result) };
}

// Stops the reads made for a view the page left, at once: a task, so it never waits behind them.
Reply leave_view(App& app, const ViewArgs& a)
{
    app.view_reads.leave(a.view);
    return nullptr;
}

Reply file_facts(App& app, const IdArgs& a)
{
    // Versions, then indexes, then triggers; the first failure is the answer, never part of the facts.
    return answer(with_open_db(app, a.id, [](teno_db::Db& db) -> teno_db::Result<Facts> {
        auto versions = db.versions();
        if (!versions)
            return teno_db::fail(versions.error());
        auto indexes = db.indexes();
        if (!indexes)
            return teno_db::fail(indexes.error());
        auto triggers = db.triggers();
        if (!triggers)
            return teno_db::fail(triggers.error());
        return Facts { std::move(*indexes), std::move(*triggers), std::move(versions->sqlite),
            std::move(versions->geopackage), versions->bytes };
    }));
}

Reply read_layer(App& app, const ReadLayerArgs& a)
{
    std::uint64_t limit = layer_limit(a.limit);
    std::uint64_t max_vertices = layer_max_vertices(a.max_vertices);
    return answer_text(with_open_db(app, a.id, [&](teno_db::Db& db) -> teno_db::Result<std::string> {
        if (!db.geopackage())
            return teno_db::fail(teno_db::Error::message(std::string(not_geopackage_text)));
        return teno_db::geopackage::read_layer_json(db, a.layer, limit, max_vertices);
    }));
}

Reply read_layer_values(App& app, const ReadLayerValuesArgs& a)
{
    auto values = with_open_db(app, a.id, [&](teno_db::Db& db) {
        return teno_db::geopackage::read_layer_values(db, a.layer, a.column, layer_limit(a.limit));
    });
    if (!values)
        return std::unexpected(values.error());
    return JsonText { teno_db::geopackage::to_json(*values) };
}

}

void add_browse_commands(CommandTable& table)
{
    table.add<IdArgs>("list_objects", Kind::Sync, list_objects);
    table.add<TableArgs>("foreign_keys", Kind::Sync, foreign_keys);
    table.add<ReadRowsArgs>("read_rows", Kind::Sync, read_rows);
    // A count scans the whole table: it starts in its turn, so it counts what the commands sent
    // before it wrote, and runs beside the queue, so none sent after it waits for it. Its budget
    // bounds it, and leave_view ends it when the page moves on.
    table.add<ObjectArgs>("count_rows", Kind::Beside, count_rows);
    table.add<FollowKeyArgs>("follow_key", Kind::Sync, follow_key);
    table.add<ReadValueArgs>("read_value", Kind::Sync, read_value);
    table.add<RunQueryArgs>("run_query", Kind::Sync, run_query);
    table.add<ViewArgs>("leave_view", Kind::Task, leave_view);
    table.add<IdArgs>("file_facts", Kind::Sync, file_facts);
    table.add<ReadLayerArgs>("read_layer", Kind::Sync, read_layer);
    table.add<ReadLayerValuesArgs>("read_layer_values", Kind::Sync, read_layer_values);
}

}
