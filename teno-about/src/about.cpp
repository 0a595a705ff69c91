#include "teno_about/about.hpp"

#include "build_facts.hpp"

#include <nlohmann/json.hpp>

namespace teno_about {

About about(std::string_view app, std::string_view version, std::string_view framework)
{
    return About {
        .app = std::string(app),
        .version = std::string(version),
        .suite_version = std::string(build::suite_version),
        .release = std::string(build::release),
        .build = std::string(build::number),
        .commit = std::string(build::commit),
        .commit_date = std::string(build::commit_date),
        .modified = build::modified,
        .built = std::string(build::built),
        .target = std::string(build::target),
        .profile = std::string(build::profile),
        .framework = std::string(framework),
    };
}

void to_json(nlohmann::ordered_json& json, const About& facts)
{
    json = nlohmann::ordered_json::object();
    json["app"] = facts.app;
    json["version"] = facts.version;
    json["suiteVersion"] = facts.suite_version;
    json["release"] = facts.release;
    json["build"] = facts.build;
    json["commit"] = facts.commit;
    json["commitDate"] = facts.commit_date;
    json["modified"] = facts.modified;
    json["built"] = facts.built;
    json["target"] = facts.target;
    json["profile"] = facts.profile;
    json["framework"] = facts.framework;
}

}
