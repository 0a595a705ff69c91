// The program's updater: asks the release endpoint whether a newer release exists, and
// downloads, verifies and installs it.
//
// The endpoint answers 204 (no release for this version) or a JSON object:
//   {"version": "0.4.5", "url": "https://.../tenodorix", "signature": "<the .sig file's text>",
//    "notes": "...", "pub_date": "..."}
// The file at "url" is the new program itself. Nothing is written before its signature has been
// checked against the release key.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "teno_update/https.hpp"
#include "teno_update/version.hpp"

namespace teno_update {

struct Config {
    // With the placeholders {{target}}, {{arch}} and {{current_version}}.
    std::string endpoint;
    std::string public_key; // the release key setting (see minisign.hpp)
    std::string current_version;
    std::filesystem::path target; // the installed file an update replaces
    Transport transport;
    std::size_t max_release_bytes = 512u << 20;
};

struct Release {
    std::string version; // digits and dots
    std::string date;
    std::string notes;
    std::string url;
    std::string signature;
};

// The endpoint with its placeholders filled in for this system.
[[nodiscard]] std::string endpoint_url(const Config& config);

// Reads the endpoint's JSON answer: the release, or nothing when it is not newer than current.
[[nodiscard]] std::expected<std::optional<Release>, std::string> read_release(std::string_view answer,
    const Version& current);

// Asks the endpoint. Nothing when there is no newer release.
[[nodiscard]] std::expected<std::optional<Release>, std::string> check(const Config& config);

enum class Stage { Started, Progress, Finished };
struct Event {
    Stage stage;
    std::optional<std::uint64_t> content_length; // Started
    std::size_t chunk_length = 0;                // Progress
};

// Downloads the release, checks its signature and replaces the target. Finished is told once
// the download is complete, before the check and the install.
[[nodiscard]] std::expected<void, std::string> download_and_install(const Config& config, const Release& release,
    const std::function<void(const Event&)>& on_event);

}
