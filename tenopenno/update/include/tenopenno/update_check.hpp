// tenopenno's update checker and self-updater: --check-update, --update, --bg-update-check, the
// daily background check the window starts, and the pending-update notice it reads.
//
// The release endpoint answers JSON whose "version" (or "tag_name") is digits and dots with an
// optional leading v; anything else is an answer that cannot be used, told apart from an HTTP
// error status, an answer too large and no answer at all. The installer is downloaded over https
// only into a private temporary file and run by bash through an argument list.
#pragma once

#include <cstdint>
#include <ctime>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tenopenno {

struct UpdateSettings {
    std::string current_version;
    std::string origin;    // the suite site, https
    std::string ca_file;   // test builds only: a certificate authority for curl and wget
    std::string cache_dir; // "" when there is none
    std::string self_path; // the program's own file, for the background check
};

// The build's settings: the suite site, the cache folder and the program's file. Test builds
// also read TENOPENNO_UPDATE_ORIGIN and TENOPENNO_UPDATE_CA.
UpdateSettings update_settings(std::string current_version);

std::string trim_space(std::string_view text);
// Digits and dots with an optional leading "v" or "V", at most 32 characters; the version
// without the "v", or nothing.
std::optional<std::string> release_version(std::string_view text);
// 1 when a is newer, -1 when older, 0 when equal; part by part, at most 6 parts.
int compare_versions(std::string_view a, std::string_view b);
// The version in the release server's answer ("version", else "tag_name"), or what is wrong
// with the answer.
[[nodiscard]] std::expected<std::string, std::string> version_in_answer(std::string_view body);
// The body of a download printed with its header blocks (redirects first), when the answer
// proves it whole: its Content-Length matches, or it is chunked or HTTP/2 and later, which mark
// their own end. Else why not.
[[nodiscard]] std::expected<std::string_view, std::string> whole_answer_body(std::string_view output);

// XDG_CACHE_HOME, else HOME/.cache (absolute paths only), then "/tenopenno", created with mode
// 0700; "" when neither variable can be used.
std::string update_cache_dir();

// Why a download brought nothing to use.
struct FetchFailure {
    enum class Kind {
        Unreachable, // no curl or wget, no connection, or the answer broke off
        HttpStatus,  // the server answered with an error or a redirect not followed
        TooLarge,    // the answer is over its size cap
        Unusable,    // the answer arrived but cannot be used
    };
    Kind kind = Kind::Unreachable;
    std::string text; // for the user: "the release server answered HTTP 503"
};
// The latest release's version (the running one when the server answers with nothing).
[[nodiscard]] std::expected<std::string, FetchFailure> fetch_latest_version(const UpdateSettings& settings);

int check_for_update(const UpdateSettings& settings, std::ostream& out, std::ostream& err);
int run_self_update(const UpdateSettings& settings, std::ostream& out, std::ostream& err);
int background_update_check(const UpdateSettings& settings);

// Whether a background check is due: no "last-check" in the cache, or one at least a day old.
bool update_check_due(const std::string& cache_dir, std::time_t now);
// Starts "--bg-update-check" detached when one is due; never waits for it.
void maybe_start_update_check(const UpdateSettings& settings);
// The newer version an earlier check found, or "".
std::string pending_update(const UpdateSettings& settings);

}
