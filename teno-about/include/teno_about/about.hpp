// The About facts: what the application says about itself, plus the facts of the build that
// produced it, so a problem report names exactly the code that was running.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace teno_about {

struct About {
    std::string app;           // the application's short display name
    std::string version;       // the application's own version
    std::string suite_version; // "suiteVersion"
    std::string release;       // release batch; empty for a development build
    std::string build;         // build number as decimal text; only grows
    std::string commit;        // first ten hex digits of the revision, or "unknown"
    std::string commit_date;   // "commitDate": RFC 3339 with the committer's offset, or "unknown"
    bool modified = false;     // the sources had uncommitted changes
    std::string built;         // build time, UTC, ending in Z
    std::string target;        // target triple
    std::string profile;       // "release" or "debug"
    std::string framework;     // version of the web-view framework the application runs on
};

// The caller's three texts with the build facts filled in.
About about(std::string_view app, std::string_view version, std::string_view framework);

// The record as one JSON object, keys in the order app, version, suiteVersion, release, build,
// commit, commitDate, modified, built, target, profile, framework.
void to_json(nlohmann::ordered_json& json, const About& facts);

}
