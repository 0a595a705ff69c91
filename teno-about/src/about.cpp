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

std::string to_json(const About& facts)
{
    nlohmann::ordered_json object;
    object["app"] = facts.app;
    object["version"] = facts.version;
    object["suiteVersion"] = facts.suite_version;
    object["release"] = facts.release;
    object["build"] = facts.build;
    object["commit"] = facts.commit;
    object["commitDate"] = facts.commit_date;
    object["modified"] = facts.modified;
    object["built"] = facts.built;
    object["target"] = facts.target;
    object["profile"] = facts.profile;
    object["framework"] = facts.framework;
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}
