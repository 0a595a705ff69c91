/*
 * Tests how command argument structs are read from JSON through webhost::ArgReader, and how the
 * limit helpers clamp the numbers that were read. failure_of parses the JSON, reads it into a
 * value-initialised Args and returns the reader's failure text, which is empty when every key was
 * accepted. missing builds the exact text the reader gives for an absent required key. Every
 * expected string pins the reader's wording character for character, so any change to that wording
 * must be copied here.
 */
#include "tenodorix/command_args.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace tenodorix;

namespace {

// Args needs a `read(ArgReader&, Args&)` overload and must be value-initialisable. `parsed` is
// declared before `reader`, so it outlives the reader that reads from it.
template <class Args>
std::string failure_of(const char* command, const char* args)
{
    json parsed = json::parse(args);
    webhost::ArgReader reader(parsed, command);
    Args read_into {};
    read(reader, read_into);
    return reader.failure();
}

// The command and the key each appear twice. For example, missing("set_setting", "value") gives
// "invalid args `value` for command `set_setting`: command set_setting missing required key
// value".
std::string missing(const std::string& command, const std::string& key)
{
    return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key "
        + key;
}

}

// Only the first failing key is reported, in table order. An empty open_database object names `id`
// and not `editing`, and `editing` is named only once `id` is present.
TEST(CommandArgs, TheFirstFailingKeyInTableOrder)
{
    EXPECT_EQ(failure_of<OpenDatabaseArgs>("open_database", "{}"), missing("open_database", "id"));
    EXPECT_EQ(failure_of<OpenDatabaseArgs>("open_database", R"({"id":"x"})"), missing("open_database", "editing"));
    EXPECT_EQ(failure_of<EnableEditingArgs>("enable_editing", R"({"id":"x"})"), missing("enable_editing", "force"));
    EXPECT_EQ(failure_of<MaxButtonArgs>("titlebar_set_max_button", R"({"y":1,"width":1,"height":1})"),
        missing("titlebar_set_max_button", "x"));
    // A numeric string is not converted, and the real 1.5 is rejected as a type rather than
    // truncated.
    EXPECT_EQ(failure_of<ReadRowsArgs>("read_rows", R"({"id":"a","object":"t","offset":"10","limit":5})"),
        "invalid args `offset` for command `read_rows`: invalid type: string \"10\", expected a signed 64-bit integer");
    EXPECT_EQ(failure_of<ReadRowsArgs>("read_rows", R"({"id":"a","object":"t","offset":0,"limit":1.5})"),
        "invalid args `limit` for command `read_rows`: invalid type: real 1.5, expected a signed 64-bit integer");
    // The read_layer limit is unsigned, so -1 has the right JSON type but fails as a value.
    EXPECT_EQ(failure_of<ReadLayerArgs>("read_layer", R"({"id":"a","layer":"l","limit":-1})"),
        "invalid args `limit` for command `read_layer`: invalid value: integer -1, expected an unsigned 64-bit "
        "integer");
    // The key is spelled `maxvertices`, which is not the struct's `maxVertices`, so it is ignored.
    // With the optional limit absent, nothing fails.
    EXPECT_EQ(failure_of<ReadLayerArgs>("read_layer", R"({"id":"a","layer":"l","maxvertices":"x"})"), "");
    // A null optional `limit` passes, so the first failure is the required `column` after it.
    EXPECT_EQ(failure_of<ReadLayerValuesArgs>("read_layer_values", R"({"id":"a","layer":"l","limit":null})"),
        missing("read_layer_values", "column"));
    // A present null satisfies the required `value` key, but an absent key does not.
    EXPECT_EQ(failure_of<SetSettingArgs>("set_setting", R"({"key":"k","value":null})"), "");
    EXPECT_EQ(failure_of<SetSettingArgs>("set_setting", R"({"key":"k"})"), missing("set_setting", "value"));
    EXPECT_EQ(failure_of<ExportCsvArgs>("export_csv", R"({"id":"a","sql":"select 1"})"),
        missing("export_csv", "suggested"));
    // The number 9223372036854775808 is one above the signed 64-bit maximum, so it fails as a
    // value and not as a type.
    EXPECT_EQ(failure_of<RunQueryArgs>("run_query", R"({"id":"a","sql":"select 1","limit":9223372036854775808})"),
        "invalid args `limit` for command `run_query`: invalid value: integer 9223372036854775808, expected a signed "
        "64-bit integer");
}

// Record arguments go through their own readers. Their failures still carry the `invalid args`
// prefix for the outer key and name the variant they rejected.
TEST(CommandArgs, RecordArgumentsUseTheirReadersAndNamedKeys)
{
    json follow = json::parse(R"({"id":"a","table":"t","column":"c","value":{"type":"Integer","value":7},"limit":50})");
    webhost::ArgReader reader(follow, "follow_key");
    FollowKeyArgs args;
    read(reader, args);
    ASSERT_TRUE(reader.ok()) << reader.failure();
    EXPECT_EQ(args.value, teno_db::edit::Literal::integer(7));

    std::string bad_literal = failure_of<FollowKeyArgs>("follow_key",
        R"({"id":"a","table":"t","column":"c","value":{"type":"Nil"},"limit":1})");
    EXPECT_TRUE(bad_literal.starts_with("invalid args `value` for command `follow_key`: ")) << bad_literal;
    EXPECT_NE(bad_literal.find("Nil"), std::string::npos) << bad_literal;

    std::string bad_change = failure_of<StageChangeArgs>("stage_change", R"({"id":"a","change":{"Upsert":{}}})");
    EXPECT_TRUE(bad_change.starts_with("invalid args `change` for command `stage_change`: ")) << bad_change;
    EXPECT_NE(bad_change.find("Upsert"), std::string::npos) << bad_change;

    // The JSON key is camelCase `maxVertices` and fills `max_vertices`. The absent `limit` leaves
    // that optional empty.
    json read_layer = json::parse(R"({"id":"a","layer":"l","maxVertices":9})");
    webhost::ArgReader layer_reader(read_layer, "read_layer");
    ReadLayerArgs layer_args;
    read(layer_reader, layer_args);
    EXPECT_EQ(layer_args.max_vertices, 9u);
    EXPECT_FALSE(layer_args.limit);
}

// Each saved query may be an object with `title` and `sql`, or a two-element array of title then
// sql. An object in place of the list fails as a type, and an entry without `sql` fails under
// `queries`.
TEST(CommandArgs, SavedQueriesInBothForms)
{
    json given = json::parse(R"({"queries":[{"title":"a","sql":"select 1"},["b","select 2"]]})");
    webhost::ArgReader reader(given, "save_workspace");
    SaveWorkspaceArgs args;
    read(reader, args);
    ASSERT_TRUE(reader.ok()) << reader.failure();
    ASSERT_EQ(args.queries.size(), 2u);
    EXPECT_EQ(args.queries[1].title, "b");
    EXPECT_EQ(failure_of<SaveWorkspaceArgs>("save_workspace", R"({"queries":{}})"),
        "invalid args `queries` for command `save_workspace`: invalid type: an object, expected a list");
    EXPECT_TRUE(failure_of<SaveWorkspaceArgs>("save_workspace", R"({"queries":[{"title":"a"}]})")
                    .starts_with("invalid args `queries` for command `save_workspace`: "));
}

TEST(CommandArgs, Bounds)
{
    // The fields are in declaration order: id, object, offset -5, limit 0, no order, descending
    // true. The window clamps these to offset 0 and limit 1.
    ReadRowsArgs rows { "a", "t", -5, 0, std::nullopt, true };
    RowWindow window = row_window(rows);
    EXPECT_EQ(window.offset, 0);
    EXPECT_EQ(window.limit, 1);
    EXPECT_FALSE(window.descending); // descending counts only with an order
    // A limit of 100000 is capped at 1000. Descending has no effect until an order is set, and
    // once an order is set it is false when unset and true when set.
    rows.limit = 100000;
    rows.order = "name";
    rows.descending.reset();
    window = row_window(rows);
    EXPECT_EQ(window.limit, 1000);
    EXPECT_FALSE(window.descending);
    rows.descending = true;
    EXPECT_TRUE(row_window(rows).descending);

    // The follow limit is clamped to 1..1000 and the query limit to 1..5000. An absent layer limit
    // defaults to 50000 and is clamped to 1..200000. An absent vertex cap defaults to 500000 and
    // is clamped to 1..2000000.
    EXPECT_EQ(follow_limit(0), 1);
    EXPECT_EQ(follow_limit(5000), 1000);
    EXPECT_EQ(query_limit(-3), 1);
    EXPECT_EQ(query_limit(100000), 5000);
    EXPECT_EQ(layer_limit(std::nullopt), 50000u);
    EXPECT_EQ(layer_limit(0), 1u);
    EXPECT_EQ(layer_limit(300000), 200000u);
    EXPECT_EQ(layer_max_vertices(std::nullopt), 500000u);
    EXPECT_EQ(layer_max_vertices(0), 1u);
    EXPECT_EQ(layer_max_vertices(UINT64_MAX), 2000000u);
}
