// The suite's recent-documents store: one JSON-lines log per application under
// <state home>/tenosuite/recent/, merged on reading into one list with one entry per path,
// newest first. Every suite program appends to its own log; "zentro.jsonl" holds forget lines
// written by another program and is only read here.
#pragma once

#include "teno_base/rfc3339.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teno_recent {

// The application identifiers, in the order their logs are read.
inline constexpr std::array<std::string_view, 6> app_ids = { "mirel", "calvo", "ostra", "dorix", "vanto", "penno" };
// The one identifier whose entries name folders; all others name regular files.
inline constexpr std::string_view folder_app = "vanto";
// The log of forget lines.
inline constexpr std::string_view forget_id = "zentro";
// A log longer than this is compacted to at most `kept_after_compaction` lines, one per path.
inline constexpr size_t compaction_threshold = 200;
inline constexpr size_t kept_after_compaction = 50;

inline constexpr std::string_view no_state_directory = "TenoSuite has no state directory for recent files";
inline constexpr std::string_view refused_document = "TenoSuite refused an invalid recent document";

// One line of an application log.
struct RecentEntry {
    std::string app;
    std::string path;
    std::string title;
    std::string opened; // RFC 3339; written as YYYY-MM-DDTHH:MM:SSZ, returned exactly as stored
    bool operator==(const RecentEntry&) const = default;
};

// One line of the forget log: `path` is withdrawn as of `forget`.
struct ForgetEntry {
    std::string path;
    std::string forget;
};

// An entry while the logs are merged: `seq` counts every line of every log in reading order.
struct TimedRecent {
    RecentEntry entry;
    std::uint64_t seq = 0;
    teno_base::rfc3339::Instant time;
};

// Appends an entry for `path` to the log of `app`, compacting the log when it has grown past
// its limit. Fails with one of the texts above or with the operating system's error text.
[[nodiscard]] std::expected<void, std::string> record(std::string_view app, const std::filesystem::path& path,
    std::string_view title);

// Every application's entries merged, forgotten ones removed, newest first. Never fails.
std::vector<RecentEntry> read();

// <state home>/tenosuite, or nothing when there is no state home. Creates nothing.
std::optional<std::filesystem::path> state_root();

// The folder holding the logs: state_root()/recent.
std::optional<std::filesystem::path> store_folder();

// The canonical form of the path when the file system can give it, else the path unchanged,
// as text (invalid UTF-8 replaced by U+FFFD).
std::string canonical_string(const std::filesystem::path& path);

// The file as UTF-8 text split at each line feed, one trailing carriage return removed from
// each line. The empty piece after a final line feed is not a line. Empty when the file is
// missing, unreadable or not valid UTF-8 as a whole; a character cut short where a torn line
// ends is dropped and does not count against the file.
std::vector<std::string> lines(const std::filesystem::path& path);

// The line format: compact JSON with the keys app, path, title, opened, without the line feed.
std::string to_line(const RecentEntry& entry);

// Reading one line of either kind; nothing when it is not one JSON object with each named key
// exactly once holding a string. Other keys are ignored. A line glued onto a torn one (a line
// whose write stopped early) is still read.
std::optional<RecentEntry> parse_recent_line(std::string_view line);
std::optional<ForgetEntry> parse_forget_line(std::string_view line);

}
