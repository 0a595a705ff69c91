#include "webhost/args.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using webhost::ArgReader;

TEST(ArgReader, ReportsTheFirstFailingKeyInReadingOrder)
{
    struct Case {
        const char* args;
        const char* failure;
    };
    const Case cases[] = {
        { R"({})", "invalid args `id` for command `open_database`: command open_database missing required key id" },
        { R"({"id":"x"})",
            "invalid args `editing` for command `open_database`: command open_database missing required key editing" },
        { R"({"editing":"yes"})",
            "invalid args `id` for command `open_database`: command open_database missing required key id" },
        { R"({"id":"x","editing":"yes"})",
            "invalid args `editing` for command `open_database`: invalid type: string \"yes\", expected a boolean" },
        { R"({"id":7,"editing":true})",
            "invalid args `id` for command `open_database`: invalid type: integer 7, expected a string" },
        { R"(null)", "invalid args `id` for command `open_database`: command open_database missing required key id" },
        { R"([1])",
            "invalid args `id` for command `open_database`: invalid type: a list, expected an object of arguments" },
    };
    for (const auto& c : cases) {
        std::string id;
        bool editing = false;
        json args = json::parse(c.args);
        ArgReader r(args, "open_database");
        r.required("id", id);
        r.required("editing", editing);
        EXPECT_FALSE(r.ok()) << c.args;
        EXPECT_EQ(r.failure(), c.failure) << c.args;
    }
}

TEST(ArgReader, IntegerKindsAndRanges)
{
    struct Case {
        const char* value;
        const char* reason; // empty: accepted
    };
    const Case signed_cases[] = {
        { "-5", "" },
        { "9223372036854775807", "" },
        { "9223372036854775808", "invalid value: integer 9223372036854775808, expected a signed 64-bit integer" },
        { "1.5", "invalid type: real 1.5, expected a signed 64-bit integer" },
        { "1e3", "invalid type: real 1000.0, expected a signed 64-bit integer" },
        { "\"10\"", "invalid type: string \"10\", expected a signed 64-bit integer" },
        { "null", "invalid type: null, expected a signed 64-bit integer" },
        { "true", "invalid type: boolean true, expected a signed 64-bit integer" },
        { "{}", "invalid type: an object, expected a signed 64-bit integer" },
    };
    for (const auto& c : signed_cases) {
        auto result = webhost::read_i64(json::parse(c.value));
        EXPECT_EQ(result ? std::string() : result.error(), c.reason) << c.value;
    }
    auto negative = webhost::read_u64(json::parse("-1"));
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error(), "invalid value: integer -1, expected an unsigned 64-bit integer");
    EXPECT_EQ(webhost::read_u64(json::parse("18446744073709551615")).value(), UINT64_MAX);
    EXPECT_DOUBLE_EQ(webhost::read_f64(json::parse("3")).value(), 3.0);
}

TEST(ArgReader, OptionalArgumentsThatAreMissingOrNullAreAbsent)
{
    json args = json::parse(R"({"limit":null,"order":"name","extra":[1,2]})");
    std::optional<std::uint64_t> limit = 9;
    std::optional<std::string> order;
    std::optional<bool> descending = true;
    json value;
    ArgReader r(args, "read_layer");
    r.optional("limit", limit);
    r.optional("order", order);
    r.optional("descending", descending);
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(limit);
    EXPECT_EQ(order, "name");
    EXPECT_FALSE(descending);

    json with_null = json::parse(R"({"key":"k","value":null})");
    ArgReader any(with_null, "set_setting");
    any.required_any("value", value);
    EXPECT_TRUE(any.ok());
    EXPECT_TRUE(value.is_null());
    json without = json::parse(R"({"key":"k"})");
    ArgReader missing(without, "set_setting");
    missing.required_any("value", value);
    EXPECT_EQ(missing.failure(),
        "invalid args `value` for command `set_setting`: command set_setting missing required key value");
}

// Readers and copies of a value walk it recursively: values past the suite's nesting limit are
// refused by key before anything walks them.
TEST(ArgReader, ValuesNestedTooDeepAreRefused)
{
    const auto nested = [](std::size_t depth) {
        return json::parse(R"({"key":"k","value":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
    };
    for (std::size_t depth : { std::size_t { 201 }, std::size_t { 100000 } }) {
        json args = nested(depth);
        json value;
        std::string key;
        ArgReader r(args, "set_setting");
        r.required("key", key);
        r.required_any("value", value);
        EXPECT_EQ(r.failure(), "invalid args `value` for command `set_setting`: nested deeper than 200 levels")
            << depth;
    }
    json args = nested(200);
    json value;
    ArgReader r(args, "set_setting");
    r.required_any("value", value);
    EXPECT_TRUE(r.ok()) << r.failure();
    EXPECT_EQ(value, args["value"]);
}
