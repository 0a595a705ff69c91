// Schema description: objects, columns, indexes and triggers, foreign keys.
#include "fixture.hpp"

#include "teno_db/open/db.hpp"
#include "teno_db/text/json_writer.hpp"
#include "teno_db/rows/value.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using teno_db::Access;
using teno_db::Db;

struct Schema : ::testing::Test {
    teno_testing::TempDir dir;

    Db open(const std::string& sql)
    {
        teno_db_test::make_db(dir / "s.db", sql);
        return teno_db_test::open_or_die(dir / "s.db", Access::Browse);
    }
};

std::string json(const auto& value) { return nlohmann::ordered_json(value).dump(); }

TEST_F(Schema, ObjectsAreTablesThenViewsByNameWithoutSqliteNames)
{
    // SQLite refuses to create names starting "sqlite_", but files made elsewhere may have them.
    Db db = open("CREATE TABLE \"B\"(x); CREATE TABLE a(y INTEGER NOT NULL, z); CREATE VIEW v AS SELECT y FROM a;"
                 "CREATE TABLE sqlitex(q); PRAGMA writable_schema=ON;"
                 "INSERT INTO sqlite_master VALUES ('table','SQLITE_x','SQLITE_x',0,'CREATE TABLE SQLITE_x(q)');");
    auto objects = db.objects();
    ASSERT_TRUE(objects) << objects.error().display();
    EXPECT_EQ(json(*objects),
        R"([{"name":"B","kind":"Table","columns":[{"name":"x","declared_type":"","not_null":false,"primary_key":false}]},)"
        R"({"name":"a","kind":"Table","columns":[{"name":"y","declared_type":"INTEGER","not_null":true,"primary_key":false},)"
        R"({"name":"z","declared_type":"","not_null":false,"primary_key":false}]},)"
        R"({"name":"sqlitex","kind":"Table","columns":[{"name":"q","declared_type":"","not_null":false,"primary_key":false}]},)"
        R"({"name":"v","kind":"View","columns":[{"name":"y","declared_type":"INTEGER","not_null":false,"primary_key":false}]}])");
}

TEST_F(Schema, ObjectsWhoseColumnsFailAreListedEmptyAndTheFileStillOpens)
{
    Db db = open("CREATE TABLE t2(x); CREATE VIEW over_dropped AS SELECT x FROM t2; DROP TABLE t2;"
                 "CREATE VIEW uses_missing_function AS SELECT no_such_function(1) AS f;"
                 "PRAGMA writable_schema=ON;"
                 "INSERT INTO sqlite_master VALUES ('table','spatial_idx','spatial_idx',0,"
                 "'CREATE VIRTUAL TABLE spatial_idx USING NoSuchModule(a, b)');");
    auto objects = db.objects();
    ASSERT_TRUE(objects) << objects.error().display();
    ASSERT_EQ(objects->size(), 3u);
    for (const auto& object : *objects)
        EXPECT_TRUE(object.columns.empty()) << object.name;
    auto columns = db.columns("over_dropped");
    ASSERT_FALSE(columns);
    EXPECT_EQ(columns.error().display(), "no such table: main.t2");
    auto module = db.columns("spatial_idx");
    ASSERT_FALSE(module);
    EXPECT_EQ(module.error().display(), "no such module: NoSuchModule");
}

TEST_F(Schema, ColumnsMarkEveryPrimaryKeyMemberAndUnknownNamesGiveNothing)
{
    Db db = open("CREATE TABLE pair(a TEXT, b INT, c, PRIMARY KEY (a, b))");
    auto columns = db.columns("PAIR");
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 3u);
    EXPECT_TRUE((*columns)[0].primary_key);
    EXPECT_TRUE((*columns)[1].primary_key);
    EXPECT_FALSE((*columns)[2].primary_key);
    EXPECT_EQ(db.columns("nowhere"), std::vector<teno_db::Column>());
}

TEST_F(Schema, IndexesAndTriggersWithUniqueFromTheirText)
{
    Db db = open("CREATE TABLE t(a UNIQUE, b, c);"
                 "create unique index t_b on t(b);"
                 "CREATE INDEX \"not unique really\" ON t(c);"
                 "CREATE INDEX t_c ON t(c, b);"
                 "CREATE TRIGGER t_ai AFTER INSERT ON t BEGIN SELECT 1; END;");
    auto indexes = db.indexes();
    ASSERT_TRUE(indexes);
    EXPECT_EQ(json(*indexes),
        R"([{"name":"not unique really","table":"t","unique":true},{"name":"t_b","table":"t","unique":true},)"
        R"({"name":"t_c","table":"t","unique":false}])");
    EXPECT_EQ(json(*db.triggers()), R"([{"name":"t_ai","table":"t","unique":false}])");
}

TEST_F(Schema, ForeignKeysDescribeTheFirstPairAndImplicitPrimaryKeys)
{
    Db db = open("CREATE TABLE parent(id INTEGER PRIMARY KEY, code TEXT, UNIQUE(id, code));"
                 "CREATE TABLE keyless(v);"
                 "CREATE TABLE child(id INTEGER PRIMARY KEY, p INTEGER REFERENCES parent(id), q REFERENCES parent,"
                 " r REFERENCES keyless, s INTEGER, t TEXT, FOREIGN KEY (s, t) REFERENCES parent(id, code));"
                 "CREATE TABLE grand(child_id REFERENCES child, v REFERENCES parent(code));"
                 "CREATE VIEW children AS SELECT * FROM child;");
    auto keys = db.foreign_keys("child");
    ASSERT_TRUE(keys) << keys.error().display();
    ASSERT_EQ(keys->size(), 3u);
    std::vector<std::string> described;
    for (const auto& key : *keys)
        described.push_back(
            key.from_column + "->" + key.to_table + "." + key.to_column + (key.composite ? " composite" : ""));
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, (std::vector<std::string> { "p->parent.id", "q->parent.id", "s->parent.id composite" }));
    EXPECT_EQ(json(keys->front()).substr(0, 6), R"({"id":)");
    EXPECT_EQ(db.foreign_keys("nowhere"), std::vector<teno_db::ForeignKey>());

    // Read for every table at once, the keys are the same, for the tables that have any.
    auto all = db.all_foreign_keys();
    ASSERT_TRUE(all) << all.error().display();
    ASSERT_EQ(all->size(), 2u);
    for (const auto& [table, table_keys] : *all)
        EXPECT_EQ(table_keys, *db.foreign_keys(table)) << table;
    EXPECT_EQ((*all)[0].first, "child");
    EXPECT_EQ(json((*all)[1].second),
        R"([{"id":0,"from_column":"v","to_table":"parent","to_column":"code","composite":false},)"
        R"({"id":1,"from_column":"child_id","to_table":"child","to_column":"id","composite":false}])");
}

TEST(SchemaJson, ObjectsWriteTheSameBytesAsTheirJsonTree)
{
    auto same_bytes = [](const auto& record) {
        std::string out;
        teno_db::JsonWriter json(out);
        teno_db::write_json(json, record);
        EXPECT_EQ(out,
            nlohmann::ordered_json(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    };
    same_bytes(teno_db::Attached { "i \xff", "t\"", true });
    same_bytes(teno_db::ForeignKey { -3, "a", "b\n", "c", true });
    using teno_db::Column;
    const teno_db::Object objects[] = {
        { "t", teno_db::ObjectKind::Table,
            { Column { "id", "INTEGER", true, true }, Column { "na\"me", "", false, false } } },
        { "v \xff", teno_db::ObjectKind::View, {} },
    };
    for (const auto& object : objects) {
        std::string out;
        teno_db::JsonWriter json(out);
        teno_db::write_json(json, object);
        EXPECT_EQ(out,
            nlohmann::ordered_json(object).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
}

}
