// The About record: the caller's texts, the compiled-in build facts and the JSON form.
#include "teno_about/about.hpp"
#include "teno_about/framework.hpp"
#include "teno_base/rfc3339.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace {

TEST(About, SerialisesTheKeysInOrderWithTheirTypes)
{
    const auto facts = teno_about::about("Dorix", "1.2.3", teno_about::framework_version);
    const nlohmann::ordered_json object = facts;
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
        EXPECT_EQ(value.is_boolean(), key == "modified") << key;
        EXPECT_EQ(value.is_string(), key != "modified") << key;
    }
    EXPECT_EQ(keys,
        (std::vector<std::string> { "app", "version", "suiteVersion", "release", "build", "commit", "commitDate",
            "modified", "built", "target", "profile", "framework" }));
    EXPECT_EQ(object["app"], "Dorix");
    EXPECT_EQ(object["version"], "1.2.3");
    EXPECT_EQ(object["framework"], std::string(teno_about::framework_version));
}

TEST(About, BuildFactsHaveTheirForms)
{
    const auto facts = teno_about::about("a", "b", "c");
    EXPECT_TRUE(std::regex_match(facts.build, std::regex("[0-9]+"))) << facts.build;
    EXPECT_TRUE(std::regex_match(facts.suite_version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << facts.suite_version;
    if (facts.commit != "unknown") {
        EXPECT_TRUE(std::regex_match(facts.commit, std::regex("[0-9a-f]{10}"))) << facts.commit;
        EXPECT_TRUE(teno_base::rfc3339::parse(facts.commit_date)) << facts.commit_date;
    }
    EXPECT_TRUE(std::regex_match(facts.built, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"))) << facts.built;
    EXPECT_EQ(facts.target, "x86_64-unknown-linux-gnu");
    EXPECT_TRUE(facts.profile == "debug" || facts.profile == "release") << facts.profile;
    EXPECT_FALSE(teno_about::framework_name.empty());
}

}
