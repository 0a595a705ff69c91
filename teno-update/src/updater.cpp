/*
 * Asks a release server whether a version newer than the running one exists, and if so downloads,
 * verifies and installs it. endpoint_url fills in the configured address, and check fetches the
 * answer and passes it to read_release. read_release returns no release for an equal or older
 * version and an error for anything malformed. download_and_install takes a Release from check and
 * streams the file into a Replacement beside the target, sending Started, Progress and Finished
 * events as it goes. It then checks the minisign signature and the version that signature names,
 * and only after both pass does it put the file in place.
 */
#include "teno_update/updater.hpp"

#include <nlohmann/json.hpp>

#include "teno_base/json_depth.hpp"
#include "teno_update/install.hpp"
#include "teno_update/minisign.hpp"

namespace teno_update {

namespace {

// Applied twice: once as the cap handed to fetch, and again in read_release before any parsing.
constexpr std::size_t max_answer_bytes = 64 * 1024;
// Nesting depth allowed in the answer. It is checked on the raw text before parsing, so a hundred
// nested arrays are refused without being parsed.
constexpr std::size_t max_answer_depth = 8;

#if defined(__x86_64__)
// Fills {{arch}}. The value is fixed at compile time from the compiler's predefined target macros.
constexpr std::string_view this_arch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view this_arch = "aarch64";
#else
constexpr std::string_view this_arch = "unknown";
#endif

// Each search resumes after the text just inserted. A replacement that itself contains `from` is
// therefore not expanded again, and the loop ends.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Returns an empty string when the key is absent or not a JSON string. A number or null in a field
// then reads like a missing field, and the later version, https and signature checks refuse it.
std::string string_member(const nlohmann::json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The version a release's signature vouches for: the first word of its trusted comment that is a
// version ("tenodorix 0.4.5", as the release is signed).
std::optional<Version> signed_version(std::string_view trusted_comment)
{
    // Skips runs of spaces and tabs, tries each word as a version, and returns the first that
    // parses. For "timestamp:5 file:x" no word parses, so the result is empty. For "name v0.5.0"
    // the second word gives 0.5.0.
    while (!trusted_comment.empty()) {
        const auto start = trusted_comment.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        trusted_comment.remove_prefix(start);
        const auto end = trusted_comment.find_first_of(" \t");
        // On the last word `end` is npos, and substr(0, npos) takes the rest of the text.
        if (auto version = parse_version(trusted_comment.substr(0, end)))
            return version;
        if (end == std::string_view::npos)
            break;
        trusted_comment.remove_prefix(end);
    }
    return std::nullopt;
}

// A signed build of another version must not pass for the one offered: that is how an old build
// with known faults would be served as new. A signed version newer than the running one is no
// downgrade, so it may stand in for the one offered.
std::expected<void, std::string> signed_for(std::string_view trusted_comment, const Version& offered,
    const Version& current)
{
    // Worked cases with offered 0.5.0 and running 0.4.4: a signature for 0.5.0 or 0.5.1 passes. A
    // signature for 0.4.4 or 0.4.3 is refused, because each differs from the offered version and
    // is not newer than the running one.
    auto version = signed_version(trusted_comment);
    if (!version)
        return std::unexpected("the release's signature names no version, so it cannot vouch for version "
            + offered.text + "; nothing was installed");
    if (*version != offered && *version <= current)
        return std::unexpected("the release's signature is for version " + version->text + ", not for the offered "
            + offered.text + "; nothing was installed");
    return {};
}
}

std::string endpoint_url(const Config& config)
{
    // Placeholders are replaced literally. The current version goes in as configured, not as
    // parsed, so a leading v stays in the URL.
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
    if (teno_base::json_depth::too_deep(answer, max_answer_depth))
        return std::unexpected(std::string("the release server's answer is not a release"));
    // Parsing with exceptions off yields a discarded value on bad input, which is tested next.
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
    // The stored version is the parsed text, so "v0.4.5" is kept as "0.4.5".
    Release release { version->text, string_member(json, "pub_date"), string_member(json, "notes"),
        string_member(json, "url"), string_member(json, "signature") };
    // The url and signature are checked only for a newer release, so an older answer without them
    // still yields no release.
    if (!is_https_url(release.url))
        return std::unexpected(std::string("the release's download address is not https"));
    if (release.signature.empty())
        return std::unexpected(std::string("the release has no signature"));
    return release;
}

std::expected<std::optional<Release>, std::string> check(const Config& config)
{
    // Checked before any network traffic, because an unparseable running version cannot be
    // compared with anything the server offers.
    auto current = parse_version(config.current_version);
    if (!current)
        return std::unexpected("the running version " + config.current_version + " cannot be compared");
    auto answer = fetch(endpoint_url(config), config.transport, max_answer_bytes);
    if (!answer)
        return std::unexpected(answer.error());
    // A 204 answer means the server has nothing to offer, and its body is not read.
    if (answer->status == 204)
        return std::nullopt;
    return read_release(answer->body, *current);
}

std::expected<void, std::string> download_and_install(const Config& config, const Release& release,
    const std::function<void(const Event&)>& on_event)
{
    // The key is read first, so a bad key setting fails before anything is written to disk.
    auto key = read_public_key(config.public_key);
    if (!key)
        return std::unexpected(key.error());
    auto current = parse_version(config.current_version);
    auto offered = parse_version(release.version);
    // Both versions are parsed again here rather than taken from check. A Release built by a
    // caller therefore cannot install an equal or older version, and signed_for needs both parsed
    // values.
    if (!current || !offered || *offered <= *current)
        return std::unexpected("version " + release.version + " is not newer than " + config.current_version);
    // Written beside the program as it arrives: a release is never held whole in memory.
    auto replacement = Replacement::beside(config.target);
    if (!replacement)
        return std::unexpected(replacement.error());
    // The two callbacks turn the start of the transfer (with its announced length, if any) and
    // each received chunk into events for the caller.
    Progress progress {
        [&](std::optional<std::uint64_t> length) {
            on_event(Event { Stage::Started, length, 0 });
        },
        [&](std::size_t chunk) {
            on_event(Event { Stage::Progress, std::nullopt, chunk });
        },
    };
    // Each part is appended to the file on disk as it arrives, and the append result is what the
    // callback returns to fetch_into.
    auto status = fetch_into(
        release.url, config.transport, config.max_release_bytes,
        [&](std::string_view part) { return replacement->append(part); }, &progress);
    if (!status)
        return std::unexpected(status.error());
    // A non-200 status and an empty body both end here with the same message, before any
    // verification runs.
    if (*status != 200 || replacement->size() == 0)
        return std::unexpected(std::string("the release file is empty"));
    // Finished is sent as soon as the download completes, before verification. A caller sees it
    // even when the check that follows fails.
    on_event(Event { Stage::Finished, std::nullopt, 0 });
    // The signature is verified against the file as written to disk. Then the version the trusted
    // comment names is checked against the offered and running versions.
    auto checked = replacement->check([&](std::string_view file) -> std::expected<void, std::string> {
        auto verified = verify(*key, release.signature, file);
        if (!verified)
            return std::unexpected(verified.error());
        return signed_for(verified->trusted_comment, *offered, *current);
    });
    if (!checked)
        return checked;
    // Reached only when both the signature and the signed version passed.
    return replacement->put_in_place();
}

}
