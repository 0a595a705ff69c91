// Lays out a container archive in memory: `mimetype` first and stored, then `manifest.json`,
// the text entries and the assets, each deflated, every one stamped 1980-01-01 00:00:00 so that
// the same arguments always give the same bytes.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <string>

namespace teno_container {

[[nodiscard]] std::expected<std::string, std::string> archive_bytes(const std::string& mimetype,
    const nlohmann::json& manifest, const std::map<std::string, std::string>& entries,
    const std::map<std::string, std::string>& assets);

}
