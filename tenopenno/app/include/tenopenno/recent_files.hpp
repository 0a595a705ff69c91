// Each newly opened document adds one line to the suite's recent-documents store, under the
// identifier "penno", so that the suite's other programs can list it. The store's own library
// writes the line under the store's lock (so several writers never lose or tear a line) and
// keeps the file short. Recording never stands in the way of opening.
#pragma once

#include <expected>
#include <string>

namespace tenopenno {

inline constexpr const char* recent_app_id = "penno";

// `path` as it was opened, `title` the name shown on its tab.
[[nodiscard]] std::expected<void, std::string> record_recent_file(const std::string& path, const std::string& title);

}
