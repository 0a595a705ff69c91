// Reading and writing settings.json. Every failure to read counts as an empty object; writes
// read the file afresh, change one key and replace the whole file.
#include "teno_signin/settings.hpp"

#include "teno_base/files.hpp"
#include "teno_base/json_depth.hpp"
#include "teno_base/xdg.hpp"

namespace teno_signin::settings {

namespace {

namespace files = teno_base::files;
using json = nlohmann::json;

namespace json_depth = teno_base::json_depth;
static_assert(max_value_depth + 1 == json_depth::max_depth);

// A file nested deeper than the suite's JSON limit counts as damaged.
json read_object(const std::filesystem::path& file)
{
    const auto content = files::read_regular(file);
    if (!content || json_depth::too_deep(*content))
        return json::object();
    json parsed = json::parse(*content, nullptr, false);
    return parsed.is_object() ? parsed : json::object();
}

bool is_plain_folder_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

}

std::string to_file_text(const json& object) { return object.dump(2, ' ', false, json::error_handler_t::replace); }

std::expected<std::filesystem::path, std::string> settings_path(std::string_view identifier)
{
    const auto config = teno_base::xdg::config_home();
    if (!config)
        return std::unexpected(std::string("Failed to resolve app config dir: unknown path"));
    if (!is_plain_folder_name(identifier))
        return std::unexpected(std::string("Failed to resolve app config dir: invalid application identifier"));
    const auto folder = *config / std::string(identifier);
    // The folder is made for the file: a folder that cannot be made is the file not written.
    const auto file = folder / "settings.json";
    if (auto made = files::make_folders(folder); !made)
        return std::unexpected(files::file_failure(file, "could not be written", made.error()));
    return file;
}

json read(std::string_view identifier)
{
    const auto file = settings_path(identifier);
    return file ? read_object(*file) : json::object();
}

json get(std::string_view identifier, std::string_view key)
{
    json object = read(identifier);
    const auto found = object.find(key);
    return found == object.end() ? json() : *found;
}

std::expected<void, std::string> set(std::string_view identifier, std::string_view key, const json& value)
{
    const auto file = settings_path(identifier);
    if (!file)
        return std::unexpected(file.error());
    return set_at(*file, identifier, key, value);
}

std::expected<void, std::string> set_at(const std::filesystem::path& file, std::string_view identifier,
    std::string_view key, const json& value)
{
    // The file's object is one level more: a deeper value would make the whole file unreadable.
    if (json_depth::deeper_than(value, max_value_depth))
        return std::unexpected(std::string(value_too_deep));
    if (key.size() > max_key_bytes)
        return std::unexpected(std::string(key_too_long));
    if (value.dump(-1, ' ', false, json::error_handler_t::replace).size() > max_value_bytes)
        return std::unexpected(std::string(value_too_large));
    json object = read_object(file);
    if (value.is_null())
        object.erase(std::string(key));
    else
        object[std::string(key)] = value;
    std::string text;
    try {
        text = to_file_text(object);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    // The old file stays whole when the new one cannot be written; the answer names it.
    if (auto replaced = files::replace(file, identifier, text, 0600); !replaced)
        return std::unexpected(files::file_failure(file, "could not be written", replaced.error()));
    return {};
}

}
