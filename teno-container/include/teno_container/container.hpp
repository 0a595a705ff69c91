// The suite's document container: a ZIP archive whose first entry, `mimetype`, names the kind of
// document (stored uncompressed), followed by a pretty `manifest.json`, text entries and assets.
// Assets travel in memory as Base64 data URLs. The container does not know what entries mean.
//
// Saves are atomic (a temporary file beside the target, synced, renamed over it) and
// deterministic (every entry carries the same fixed time). Reading refuses an archive that would
// unpack to more than 512 MiB, and never trusts the sizes an archive declares for its entries.
// Entry names are never used as file names: nothing is ever extracted to disk.
//
// Errors are finished texts for display. Nothing is thrown; no state is kept between calls.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace teno_container {

// Anything larger than this, unpacked, is not a document.
inline constexpr std::uint64_t max_unpacked_bytes = 0x20000000;

struct Document {
    std::string path;
    // "manifest.json is damaged: ..." when the manifest is there but is not JSON.
    std::optional<std::string> problem;
    // The parsed manifest, or an empty object when it is missing or damaged.
    nlohmann::json manifest = nlohmann::json::object();
    // Text entries by name, decoded as UTF-8 (invalid sequences become U+FFFD).
    std::map<std::string, std::string> entries;
    // Every other file entry, as "data:<mime>;base64,<bytes>".
    std::map<std::string, std::string> assets;
};

[[nodiscard]] std::expected<Document, std::string> open(const std::string& path);
// The same, but only the entries named in `only` are unpacked (all of them when it is empty): a
// reader that needs one entry never spends time or memory on the others. The size guard still
// counts every entry.
[[nodiscard]] std::expected<Document, std::string> open(const std::string& path, const std::set<std::string>& only);

// Writes the archive to `path` through a temporary in its folder that carries `program`'s name
// (teno_base's NewFile::in_folder_of, which removes that program's leftovers there first), and
// answers `path`. The manifest's object keys come out sorted.
[[nodiscard]] std::expected<std::string, std::string> save(const std::string& path, const std::string& mimetype,
    const nlohmann::json& manifest, const std::map<std::string, std::string>& entries,
    const std::map<std::string, std::string>& assets, std::string_view program);

// The MIME type of an entry from its extension; "application/octet-stream" when unknown.
std::string mime_for(const std::string& name);

}
