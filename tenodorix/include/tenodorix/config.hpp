// The configuration tenodorix gives the web-view framework: its names, its one window, where its
// page is served from and the page's content-security policy. Fixed when the program is built.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webhost/host.hpp"

namespace tenodorix {

inline constexpr std::string_view product_name = "TenoDorix";
inline constexpr std::string_view product_version = "0.4.4";
inline constexpr std::string_view application_identifier = "org.tenosuite.dorix";
// How this program's lines are marked in the suite's recent-documents store.
inline constexpr std::string_view recent_app_id = "dorix";
// The name the suite's recent-documents store and the About facts know this program by.
inline constexpr std::string_view window_title = "Dorix";
inline constexpr int window_width = 1360;
inline constexpr int window_height = 860;
// Narrower, the caption row cannot hold every ribbon tab and the window's own buttons; lower, the
// ribbon leaves no room for the page.
inline constexpr int window_min_width = 700;
inline constexpr int window_min_height = 420;

// Test builds only: names a file of scripted answers that stands in for the file dialogs.
inline constexpr const char* dialog_answers_variable = "TENODORIX_DIALOG_ANSWERS";

// The page is at dorix://app/index.html.
inline constexpr std::string_view page_scheme = "dorix";
inline constexpr std::string_view page_host = "app";
// Where the compiled-in page files live in the program's resource bundle.
inline constexpr std::string_view asset_prefix = "/org/tenosuite/dorix/app";

// The suite site (download page, update endpoint): a build setting, TENO_SUITE_ORIGIN.
[[nodiscard]] std::string_view suite_origin();
// The https origins of the map's three tile servers, in the map's order.
inline constexpr std::array<std::string_view, 3> tile_origins = {
    "https://tile.openstreetmap.org",
    "https://tile.opentopomap.org",
    "https://server.arcgisonline.com",
};

// The page's content-security policy, one header value.
[[nodiscard]] std::string content_security_policy();

// The compiled-in page files (index.html ... and shell/...).
[[nodiscard]] webhost::Assets page_assets();

// The release key setting (TENODORIX_UPDATE_PUBLIC_KEY at build time): the minisign public key
// that every release must be signed with. Empty: this build cannot update itself.
[[nodiscard]] std::string_view update_public_key();
// The update endpoint, on the suite site.
inline constexpr std::string_view update_endpoint_path = "/updates/dorix/{{target}}/{{arch}}/{{current_version}}";

// Test builds only: stand-ins for the update's origin, release key, certificate authority and
// first check delay, and for the program's own file (what the capability question, the install
// and the relaunch see). Release builds ignore them.
inline constexpr const char* update_origin_variable = "TENODORIX_UPDATE_ORIGIN";
inline constexpr const char* update_key_variable = "TENODORIX_UPDATE_KEY";
inline constexpr const char* update_ca_variable = "TENODORIX_UPDATE_CA";
inline constexpr const char* update_first_check_variable = "TENODORIX_UPDATE_FIRST_CHECK_MS";
inline constexpr const char* update_target_variable = "TENODORIX_UPDATE_TARGET";

// The updater for the program at `program`; nothing when there is no release key or no program file.
[[nodiscard]] std::optional<teno_update::Config> updater_config(const std::optional<std::filesystem::path>& program);

// The whole configuration. automation lets WebDriver drive the view in test builds only;
// program and arguments are what a relaunch starts.
[[nodiscard]] webhost::HostConfig host_config(bool automation,
    const std::optional<std::filesystem::path>& program = std::nullopt, const std::vector<std::string>& arguments = {});

}
