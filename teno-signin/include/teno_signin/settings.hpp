// The application's small per-user preferences: one JSON object in
// <config home>/<application identifier>/settings.json, kept key-sorted, pretty-printed and
// private to the user (0600), replaced whole through a temporary file and a rename so a reader
// never sees half a file. Also the one way the application hands a web address to the browser.
//
// `identifier` is the application's reverse-domain configuration identifier (for the database
// application "org.tenosuite.dorix"), as the web-view framework's configuration gives it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace teno_signin::settings {

inline constexpr std::string_view insecure_address = "Only a secure web address can be opened";
// A value may nest this many arrays and objects: the file's own object is one more, and a file
// nested deeper than the suite's JSON limit (200) could not be read back.
inline constexpr std::size_t max_value_depth = 199;
inline constexpr std::string_view value_too_deep =
    "This setting cannot be saved: its value is nested deeper than 199 levels";
// Preferences are small: a value (as compact JSON) or a key beyond these is refused, so the file
// every start reads stays small.
inline constexpr std::size_t max_value_bytes = 64 * 1024;
inline constexpr std::size_t max_key_bytes = 1024;
inline constexpr std::string_view value_too_large =
    "This setting cannot be saved: its value is larger than 64 KiB (65,536 bytes as JSON)";
inline constexpr std::string_view key_too_long = "This setting cannot be saved: its name is longer than 1,024 bytes";

// The path of settings.json. Creates the application's configuration folder on every call; one
// that cannot be made answers "settings.json could not be written: {reason}".
[[nodiscard]] std::expected<std::filesystem::path, std::string> settings_path(std::string_view identifier);

// The whole object; an empty object when the file is missing, unreadable or not a JSON object.
nlohmann::json read(std::string_view identifier);

// The stored value of `key`, or null.
nlohmann::json get(std::string_view identifier, std::string_view key);

// Stores `value` under `key`; a null value removes the key. A value nested deeper than
// max_value_depth, a value or key over its bound, is refused with its text before anything is
// read or written. The new file is written under a temporary name that carries `identifier`.
[[nodiscard]] std::expected<void, std::string> set(std::string_view identifier, std::string_view key,
    const nlohmann::json& value);

// The same write for one given file.
[[nodiscard]] std::expected<void, std::string> set_at(const std::filesystem::path& file, std::string_view identifier,
    std::string_view key, const nlohmann::json& value);

// The file form: two-space indentation, ": " after keys, keys in byte order, no final line feed.
std::string to_file_text(const nlohmann::json& object);

// Whether open_in_browser accepts the (already trimmed) address: an https:// address with a
// host, or http://127.0.0.1:PORT / http://localhost:PORT followed by the end, "/", "?" or "#";
// never with "@", white space, control or non-ASCII characters.
bool is_openable_address(std::string_view address);

// Starts `xdg-open` with the trimmed address as its one argument and returns without waiting;
// the child is reaped in the background.
[[nodiscard]] std::expected<void, std::string> open_in_browser(std::string_view url);

}
