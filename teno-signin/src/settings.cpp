// Reading and writing settings.json. Every failure to read counts as an empty object; writes
// read the file afresh, change one key and replace the whole file.
#include "teno_signin/settings.hpp"

#include "teno_recent/files.hpp"
#include "teno_recent/xdg.hpp"

namespace teno_signin::settings {

namespace {

namespace files = teno_recent::files;
using json = nlohmann::json;

// Deeper nesting than any preference needs; beyond it a file counts as damaged, which keeps
// the recursive copy and dump of the JSON library far from the stack's end.
constexpr int max_depth = 200;

struct TooDeep {};

json read_object(const std::filesystem::path& file)
{
    const auto content = files::read_regular(file);
    if (!content)
        return json::object();
    try {
        json parsed = json::parse(
            *content,
            [](int depth, json::parse_event_t, json&) {
                if (depth > max_depth)
                    throw TooDeep {};
                return true;
            },
            false);
        if (parsed.is_object())
            return parsed;
    } catch (...) {
    }
    return json::object();
}

bool is_plain_folder_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

}

std::string to_file_text(const json& object)
{
    return object.dump(2, ' ', false, json::error_handler_t::replace);
}

std::expected<std::filesystem::path, std::string> settings_path(std::string_view identifier)
{
    const auto config = teno_recent::xdg::config_home();
    if (!config)
        return std::unexpected(std::string("Failed to resolve app config dir: unknown path"));
    if (!is_plain_folder_name(identifier))
        return std::unexpected(std::string("Failed to resolve app config dir: invalid application identifier"));
    const auto folder = *config / std::string(identifier);
    if (auto made = files::make_folders(folder); !made)
        return std::unexpected("Failed to create app config dir: " + made.error());
    return folder / "settings.json";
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
    return set_at(*file, key, value);
}

std::expected<void, std::string> set_at(const std::filesystem::path& file, std::string_view key, const json& value)
{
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
    return files::replace(file, text, 0600);
}

}
