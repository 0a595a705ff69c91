// The JSON arguments of every command, read by key in the command table's order.
//
// Each struct holds one command's arguments (or several commands' when they take the same); its
// read() reads them in table order, so the first failing key is the one reported. Keys are exact
// (`maxVertices` is the one camel-case key); optional ones that are missing or null are absent.
// The bounds the bodies apply before reaching the database are the functions at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "teno_db/edit/change.hpp"
#include "teno_db/files/workspace.hpp"
#include "webhost/args.hpp"

namespace tenodorix {

// The arguments of every command that names only an open database (the command table says which).
struct IdArgs {
    std::string id;
};
void read(webhost::ArgReader& r, IdArgs& a);

// open_database {id, editing}.
struct OpenDatabaseArgs {
    std::string id;
    bool editing = false;
};
void read(webhost::ArgReader& r, OpenDatabaseArgs& a);

// enable_editing {id, force}.
struct EnableEditingArgs {
    std::string id;
    bool force = false;
};
void read(webhost::ArgReader& r, EnableEditingArgs& a);

// count_rows {id, object, view?}. `view` (here and in read_rows, follow_key and run_query): the
// page's token for the view the read is for, which leave_view names to stop it.
struct ObjectArgs {
    std::string id;
    std::string object;
    std::optional<std::string> view;
};
void read(webhost::ArgReader& r, ObjectArgs& a);

// foreign_keys, plan_import {id, table}.
struct TableArgs {
    std::string id;
    std::string table;
};
void read(webhost::ArgReader& r, TableArgs& a);

// export_csv {id, sql, suggested}.
struct ExportCsvArgs {
    std::string id;
    std::string sql;
    std::string suggested;
};
void read(webhost::ArgReader& r, ExportCsvArgs& a);

// save_as_sqlite {id, suggested}.
struct SaveAsSqliteArgs {
    std::string id;
    std::string suggested;
};
void read(webhost::ArgReader& r, SaveAsSqliteArgs& a);

// follow_key {id, table, column, value (a literal record), limit, view?}.
struct FollowKeyArgs {
    std::string id;
    std::string table;
    std::string column;
    teno_db::edit::Literal value;
    std::int64_t limit = 0;
    std::optional<std::string> view;
};
void read(webhost::ArgReader& r, FollowKeyArgs& a);

struct ReadValueArgs {
    std::string id;
    std::string table;
    std::string column;
    teno_db::edit::RowKey key;
};
void read(webhost::ArgReader& r, ReadValueArgs& a);

// leave_view {view}.
struct ViewArgs {
    std::string view;
};
void read(webhost::ArgReader& r, ViewArgs& a);

// get_setting {key}.
struct KeyArgs {
    std::string key;
};
void read(webhost::ArgReader& r, KeyArgs& a);

// set_setting {key, value}: any JSON value, null included, but the key must be there.
struct SetSettingArgs {
    std::string key;
    nlohmann::json value;
};
void read(webhost::ArgReader& r, SetSettingArgs& a);

// open_in_browser {url}.
struct UrlArgs {
    std::string url;
};
void read(webhost::ArgReader& r, UrlArgs& a);

// read_layer {id, layer, limit?, maxVertices?}.
struct ReadLayerArgs {
    std::string id;
    std::string layer;
    std::optional<std::uint64_t> limit;
    std::optional<std::uint64_t> max_vertices;
};
void read(webhost::ArgReader& r, ReadLayerArgs& a);

// read_layer_values {id, layer, column, limit?}.
struct ReadLayerValuesArgs {
    std::string id;
    std::string layer;
    std::string column;
    std::optional<std::uint64_t> limit;
};
void read(webhost::ArgReader& r, ReadLayerValuesArgs& a);

// read_rows {id, object, offset, limit, order?, descending?, view?}.
struct ReadRowsArgs {
    std::string id;
    std::string object;
    std::int64_t offset = 0;
    std::int64_t limit = 0;
    std::optional<std::string> order;
    std::optional<bool> descending;
    std::optional<std::string> view;
};
void read(webhost::ArgReader& r, ReadRowsArgs& a);

// run_query {id, sql, limit, view?}.
struct RunQueryArgs {
    std::string id;
    std::string sql;
    std::int64_t limit = 0;
    std::optional<std::string> view;
};
void read(webhost::ArgReader& r, RunQueryArgs& a);

// save_query {id, name, sql}.
struct SaveQueryArgs {
    std::string id;
    std::string name;
    std::string sql;
};
void read(webhost::ArgReader& r, SaveQueryArgs& a);

// stage_change {id, change (a change record)}.
struct StageChangeArgs {
    std::string id;
    teno_db::edit::Change change;
};
void read(webhost::ArgReader& r, StageChangeArgs& a);

// save_workspace {queries: a list of saved queries, each {title, sql} or [title, sql]}.
struct SaveWorkspaceArgs {
    std::vector<teno_db::workspace::SavedQuery> queries;
};
void read(webhost::ArgReader& r, SaveWorkspaceArgs& a);

// titlebar_set_max_button {x, y, width, height}.
struct MaxButtonArgs {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
void read(webhost::ArgReader& r, MaxButtonArgs& a);

// Bounds applied by the bodies before the database is reached.
struct RowWindow {
    std::int64_t offset = 0;
    std::int64_t limit = 1;
    std::optional<std::string> order;
    bool descending = false; // counts only with an order
};
// read_rows: offset below 0 is 0; limit within 1..1000; descending only with order.
[[nodiscard]] RowWindow row_window(const ReadRowsArgs& a);
// follow_key: limit within 1..1000.
[[nodiscard]] std::int64_t follow_limit(std::int64_t limit);
// run_query: limit within 1..5000.
[[nodiscard]] std::int64_t query_limit(std::int64_t limit);
// read_layer and read_layer_values: absent is 50,000; within 1..200,000.
[[nodiscard]] std::uint64_t layer_limit(std::optional<std::uint64_t> limit);
// read_layer maxVertices: absent is 500,000; within 1..2,000,000.
[[nodiscard]] std::uint64_t layer_max_vertices(std::optional<std::uint64_t> max_vertices);

}
