#include "teno_update/updater.hpp"

#include <nlohmann/json.hpp>

#include "teno_recent/json_depth.hpp"
#include "teno_update/install.hpp"
#include "teno_update/minisign.hpp"

namespace teno_update {

namespace {

constexpr std::size_t max_answer_bytes = 64 * 1024;
constexpr std::size_t max_answer_depth = 8;

#if defined(__x86_64__)
constexpr std::string_view this_arch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view this_arch = "aarch64";
#else
constexpr std::string_view this_arch = "unknown";
#endif

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string string_member(const nlohmann::json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}

std::string endpoint_url(const Config& config)
{
    std::string url = config.endpoint;
    replace_all(url, "{{target}}", "linux");
    replace_all(url, "{{arch}}", this_arch);
    replace_all(url, "{{current_version}}", config.current_version);
    return url;
}

std::expected<std::optional<Release>, std::string> read_release(std::string_view answer, const Version& current)
{
    if (answer.size() > max_answer_bytes)
        return std::unexpected(std::string("the release server's answer is too large"));
    if (teno_recent::json_depth::too_deep(answer, max_answer_depth))
        return std::unexpected(std::string("the release server's answer is not a release"));
    nlohmann::json json = nlohmann::json::parse(answer, nullptr, false);
    if (json.is_discarded())
        return std::unexpected(std::string("the release server's answer is not JSON"));
    if (!json.is_object())
        return std::unexpected(std::string("the release server's answer is not a release"));
    auto version = parse_version(string_member(json, "version"));
    if (!version)
        return std::unexpected(std::string("the release server sent no usable version"));
    if (*version <= current)
        return std::nullopt;
    Release release { version->text, string_member(json, "pub_date"), string_member(json, "notes"),
        string_member(json, "url"), string_member(json, "signature") };
    if (!is_https_url(release.url))
        return std::unexpected(std::string("the release's download address is not https"));
    if (release.signature.empty())
        return std::unexpected(std::string("the release has no signature"));
    return release;
}

std::expected<std::optional<Release>, std::string> check(const Config& config)
{
    auto current = parse_version(config.current_version);
    if (!current)
        return std::unexpected("the running version " + config.current_version + " cannot be compared");
    auto answer = fetch(endpoint_url(config), config.transport, max_answer_bytes);
    if (!answer)
        return std::unexpected(answer.error());
    if (answer->status == 204)
        return std::nullopt;
    return read_release(answer->body, *current);
}

std::expected<void, std::string> download_and_install(const Config& config, const Release& release,
    const std::function<void(const Event&)>& on_event)
{
    auto key = read_public_key(config.public_key);
    if (!key)
        return std::unexpected(key.error());
    auto current = parse_version(config.current_version);
    auto offered = parse_version(release.version);
    if (!current || !offered || *offered <= *current)
        return std::unexpected("version " + release.version + " is not newer than " + config.current_version);
    Progress progress {
        [&](std::optional<std::uint64_t> length) {
            on_event(Event { Stage::Started, length, 0 });
        },
        [&](std::size_t chunk) {
            on_event(Event { Stage::Progress, std::nullopt, chunk });
        },
    };
    auto file = fetch(release.url, config.transport, config.max_release_bytes, &progress);
    if (!file)
        return std::unexpected(file.error());
    if (file->status != 200 || file->body.empty())
        return std::unexpected(std::string("the release file is empty"));
    on_event(Event { Stage::Finished, std::nullopt, 0 });
    if (auto verified = verify(*key, release.signature, file->body); !verified)
        return std::unexpected(verified.error());
    return replace_file(config.target, file->body);
}

}
