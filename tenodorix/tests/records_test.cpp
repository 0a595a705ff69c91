#include "tenodorix/records.hpp"

#include <gtest/gtest.h>

#include "webhost/responder.hpp"

using namespace tenodorix;

namespace {

template <class Record>
std::string written(const Record& record)
{
    return webhost::compact_json(nlohmann::ordered_json(record));
}

}

TEST(Records, KeysInOrderAndAlwaysAllOfThem)
{
    EXPECT_EQ(written(Chosen { "0a", "a.db" }), R"({"id":"0a","name":"a.db"})");
    EXPECT_EQ(written(RecentDatabase { "0a", "a.db", "2026-01-02T03:04:05Z", "~/maps" }),
        R"({"id":"0a","name":"a.db","opened":"2026-01-02T03:04:05Z","place":"~/maps"})");
    EXPECT_EQ(written(Opened { "0a", "a.db", "opened for browsing", false, {}, {}, {}, {}, {} }),
        R"({"id":"0a","name":"a.db","read_only":"opened for browsing","geopackage":false,"objects":[],"layers":[],)"
        R"("findings":[],"format_tables":[],"project_tables":[]})");
    EXPECT_EQ(written(Facts { {}, {}, "3.50.4", std::nullopt, 4096 }),
        R"({"indexes":[],"triggers":[],"sqlite":"3.50.4","geopackage":null,"bytes":4096})");
    EXPECT_EQ(written(Planned { "Add 2 rows to people", 2, {} }),
        R"({"sentence":"Add 2 rows to people","rows":2,"unfilled":[]})");
    EXPECT_EQ(written(OpenedWorkspace { {}, {}, std::nullopt, 3 }),
        R"({"databases":[],"queries":[],"problem":null,"missing":3})");
    EXPECT_EQ(written(OpenedWorkspace { { { "0a", "a.db" } }, { { "q", "select 1" } }, "the manifest is damaged", 0 }),
        R"({"databases":[{"id":"0a","name":"a.db"}],"queries":[{"title":"q","sql":"select 1"}],"problem":"the manifest is damaged","missing":0})");
    EXPECT_EQ(written(Exported { "/tmp/out.csv", 3, 0 }), R"({"path":"/tmp/out.csv","rows":3,"described_blobs":0})");
    EXPECT_EQ(written(Staging {}), R"({"count":0,"preview":[],"sql":[],"cautions":[],"refused":false})");
}

TEST(Records, FilledRecordsCarryTheLayersOwnForms)
{
    Opened opened { "0b", "g.gpkg", std::nullopt, true, {}, {}, {}, { "gpkg_contents" }, { "tdrx_queries" } };
    opened.objects.push_back({ "t", teno_db::ObjectKind::Table, { { "id", "INTEGER", false, true } } });
    opened.findings.push_back({ "roads", "no such table" });
    std::string text = written(opened);
    EXPECT_NE(text.find(R"("read_only":null,"geopackage":true,"objects":[{"name":"t")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("format_tables":["gpkg_contents"],"project_tables":["tdrx_queries"]})"), std::string::npos)
        << text;

    Staging staging { 1, { "Delete row id 7 from t" }, { "DELETE FROM \"t\" WHERE \"id\" = 7" },
        { { teno_db::guard::Level::Refused, "t", "because" } }, true };
    EXPECT_EQ(written(staging),
        R"({"count":1,"preview":["Delete row id 7 from t"],"sql":["DELETE FROM \"t\" WHERE \"id\" = 7"],)"
        R"("cautions":[{"level":"Refused","subject":"t","because":"because"}],"refused":true})");
    Facts facts { { { "i", "t", true } }, {}, "3.50.4", "1.3", 1 };
    EXPECT_EQ(written(facts),
        R"({"indexes":[{"name":"i","table":"t","unique":true}],"triggers":[],"sqlite":"3.50.4","geopackage":"1.3","bytes":1})");
}
