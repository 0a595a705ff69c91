// Reading staged-change records from the page's JSON: what is accepted, and what each refusal names.
#include "teno_db/edit/change.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

using namespace teno_db::edit;
using nlohmann::json;

// json::parse throws on text that is not JSON, so every case below must be well-formed JSON and
// only the reading may fail.
Read<Change> change(const char* text) { return read_change(json::parse(text)); }
Read<Literal> literal(const char* text) { return read_literal(json::parse(text)); }

// Accepted literal forms: an object with type and value in any order with extra keys ignored, an
// optional null value for Null, the two int64 extremes, a JSON integer read as a Real, "-Infinity"
// as a string for a Real, and the positional list form whose value may be left out for Null.
TEST(ChangeRead, Literals)
{
    struct Case {
        const char* json;
        Literal want;
    };
    const Case accepted[] = {
        { R"({"type":"Null"})", Literal::null() },
        { R"({"type":"Null","value":null})", Literal::null() },
        { R"({"type":"Integer","value":-9223372036854775808})", Literal::integer(INT64_MIN) },
        { R"({"type":"Integer","value":9223372036854775807})", Literal::integer(INT64_MAX) },
        { R"({"type":"Real","value":3})", Literal::real(3.0) },
        { R"({"type":"Real","value":1.5e300})", Literal::real(1.5e300) },
        { R"({"type":"Real","value":"-Infinity"})", Literal::real(-HUGE_VAL) },
        { R"({"type":"Text","value":"O'Brien"})", Literal::text("O'Brien") },
        { R"({"value":"later","type":"Text","note":1})", Literal::text("later") },
        { R"(["Integer", 7])", Literal::integer(7) },
        { R"(["Null"])", Literal::null() },
    };
    for (const Case& c : accepted) {
        auto read = literal(c.json);
        ASSERT_TRUE(read) << c.json << ": " << read.error();
        EXPECT_EQ(*read, c.want) << c.json;
    }
    // Equality takes the kind into account, so an Integer 1 differs from a Real 1.0, while Real 7
    // built from an int equals Real 7.0.
    EXPECT_NE(Literal::integer(1), Literal::real(1.0));
    EXPECT_EQ(Literal::real(7.0), Literal::real(7));

    // Each refusal must name these words.
    struct Refused {
        const char* json;
        std::vector<const char*> named;
    };
    // Each refusal's message must contain every listed word. The string "NaN" is refused for a
    // Real although "-Infinity" is accepted above, and 9223372036854775808 is one past INT64_MAX.
    const Refused refused[] = {
        { R"({"type":"Null","value":5})", { "5", "null literal takes no value" } },
        { R"({"type":"Integer"})", { "\"value\"" } },
        { R"({"value":5})", { "\"type\"" } },
        { R"({"type":"Integer","value":1.5})", { "real 1.5", "signed 64-bit integer" } },
        { R"({"type":"Integer","value":9223372036854775808})",
            { "9223372036854775808", "out of range", "signed 64-bit integer" } },
        { R"({"type":"Integer","value":"7"})", { "string \"7\"", "signed 64-bit integer" } },
        { R"({"type":"Real","value":true})", { "boolean true", "64-bit real" } },
        { R"({"type":"Real","value":"NaN"})", { "string \"NaN\"", "64-bit real" } },
        { R"({"type":"Text","value":[1]})", { "a list", "a string" } },
        { R"({"type":"Blob","value":"x"})", { "Blob", "Null", "Integer", "Real", "Text" } },
        { R"(7)", { "integer 7", "literal" } },
        { R"(["Integer", 7, 8])", { "3 items" } },
    };
    // ASSERT_FALSE ends the test at the first case that reads when it should not, so the words are
    // never looked up in an absent error.
    for (const Refused& r : refused) {
        auto read = literal(r.json);
        ASSERT_FALSE(read) << r.json;
        for (const char* word : r.named)
            EXPECT_NE(read.error().find(word), std::string::npos)
                << r.json << " -> " << read.error() << " lacks " << word;
    }
}

// One accepted record of each of the five kinds. The reader keeps text as given (" t ", "integer
// ", empty names), does not compare an Insert's value count with its column count, reads an absent
// or null default as no default, and takes CreateTable columns as objects or as [name, type, third
// field] lists whose fourth field is then false.
TEST(ChangeRead, EveryKindOfChange)
{
    struct Case {
        const char* json;
        Change want;
    };
    const Case accepted[] = {
        { R"({"Update":{"table":"city","key":{"column":"id","value":{"type":"Integer","value":7}},"column":"name",
              "value":{"type":"Text","value":"Oslo"},"note":"skipped"}})",
            { Update { "city", { "id", Literal::integer(7) }, "name", Literal::text("Oslo") } } },
        { R"({"Update":{"table":"t","key":["k",["Real",1.5]],"column":"c","value":{"type":"Null"}}})",
            { Update { "t", { "k", Literal::real(1.5) }, "c", Literal::null() } } },
        { R"({"Insert":{"table":"t","columns":["a","b","c"],"values":[{"type":"Integer","value":1},{"type":"Null"}]}})",
            { Insert { "t", { "a", "b", "c" }, { Literal::integer(1), Literal::null() } } } },
        { R"({"Delete":{"table":" t ","key":{"column":"","value":{"type":"Text","value":""}}}})",
            { Delete { " t ", { "", Literal::text("") } } } },
        { R"({"AddColumn":{"table":"city","column":"pop","declared_type":"integer ","not_null":false,
              "default":{"type":"Integer","value":0}}})",
            { AddColumn { "city", "pop", "integer ", false, Literal::integer(0) } } },
        { R"({"AddColumn":{"table":"t","column":"c","declared_type":"","not_null":true}})",
            { AddColumn { "t", "c", "", true, std::nullopt } } },
        { R"({"AddColumn":{"table":"t","column":"c","declared_type":"","not_null":true,"default":null}})",
            { AddColumn { "t", "c", "", true, std::nullopt } } },
        { R"({"CreateTable":{"table":"towns","columns":[{"name":"id","declared_type":"INTEGER","primary_key":true},
              ["name","TEXT",true],{"name":"x","declared_type":""}]}})",
            { CreateTable { "towns",
                { { "id", "INTEGER", false, true }, { "name", "TEXT", true, false }, { "x", "", false, false } } } } },
        // A key given twice: the later value counts.
        { R"({"Delete":{"table":"a","table":"b","key":{"column":"id","value":{"type":"Integer","value":1}}}})",
            { Delete { "b", { "id", Literal::integer(1) } } } },
    };
    for (const Case& c : accepted) {
        auto read = change(c.json);
        ASSERT_TRUE(read) << c.json << ": " << read.error();
        EXPECT_EQ(*read, c.want) << c.json;
        // Checks that Change::table() returns the table field of whichever alternative the change
        // holds.
        EXPECT_EQ(read->table(), std::visit([](const auto& e) { return e.table; }, c.want.edit));
    }
    // accepted[0] is an Update and accepted[7] a CreateTable, so the copy compares a list holding
    // two different kinds.
    std::vector<Change> staged { *change(accepted[0].json), *change(accepted[7].json) };
    std::vector<Change> copy = staged;
    EXPECT_EQ(copy, staged);
}

// Refusals at the wrapper level: not exactly one key, a bare string, an unknown kind (the message
// lists all five), and a non-object body. Refusals inside a record must name the missing or
// mistyped field. 1e3 given as an Integer is refused and shown as "real 1000" although its value
// is whole.
TEST(ChangeRead, RefusalsNameWhatIsWrong)
{
    struct Refused {
        const char* json;
        std::vector<const char*> named;
    };
    const Refused refused[] = {
        { R"({"Update":{},"Delete":{}})", { "exactly one key" } },
        { R"({})", { "exactly one key" } },
        { R"("Update")", { "Update", "object" } },
        { R"("Upsert")", { "Upsert", "Update", "Insert", "Delete", "AddColumn", "CreateTable" } },
        { R"({"Foo":{}})", { "Foo", "Update", "Insert", "Delete", "AddColumn", "CreateTable" } },
        { R"({"Delete":[1]})", { "a list", "object" } },
        { R"(42)", { "integer 42", "change" } },
        { R"(null)", { "null", "change" } },
        { R"({"Update":{"key":{"column":"id","value":{"type":"Null"}}}})", { "\"table\"" } },
        { R"({"Update":{"table":"t","column":"c"}})", { "\"key\"" } },
        { R"({"Update":{"table":"t","key":{"column":"id","value":{"type":"Null"}}}})", { "\"column\"" } },
        { R"({"Update":{"table":"t","key":{"value":{"type":"Null"}},"column":"c","value":{"type":"Null"}}})",
            { "\"column\"" } },
        { R"({"Update":{"table":"t","key":{"column":"id","value":{"type":"Null"}},"column":"c"}})", { "\"value\"" } },
        { R"({"Insert":{"table":"t","columns":"a","values":[]}})", { "string \"a\"", "a list" } },
        { R"({"Insert":{"table":"t","columns":["a",2],"values":[]}})", { "integer 2", "a string" } },
        { R"({"Insert":{"table":"t","columns":[]}})", { "\"values\"" } },
        { R"({"AddColumn":{"table":"t","column":"c","declared_type":""}})", { "\"not_null\"" } },
        { R"({"AddColumn":{"table":"t","column":"c","declared_type":"","not_null":"yes"}})",
            { "string \"yes\"", "a boolean" } },
        { R"({"CreateTable":{"table":"t","columns":[{"name":"a"}]}})", { "\"declared_type\"" } },
        { R"({"CreateTable":{"table":7,"columns":[]}})", { "integer 7", "a string" } },
        { R"({"Delete":{"table":"t","key":{"column":"id","value":{"type":"Integer","value":1e3}}}})",
            { "real 1000", "signed 64-bit integer" } },
    };
    // As with the literals, each listed word must appear in the message, and an unexpected success
    // stops the test.
    for (const Refused& r : refused) {
        auto read = change(r.json);
        ASSERT_FALSE(read) << r.json;
        for (const char* word : r.named)
            EXPECT_NE(read.error().find(word), std::string::npos)
                << r.json << " -> " << read.error() << " lacks " << word;
    }
}

}
