// The JSON forms of the workspace records. Writing keeps field order; reading accepts an object
// or the positional array form, ignores unknown keys and refuses a key given twice.
#include "teno_db/files/workspace.hpp"

#include "teno_container/json_text.hpp"
#include "teno_base/json_depth.hpp"

#include <set>

namespace teno_db::workspace {

namespace {

std::string in_quotes(const std::string& key) { return "\"" + key + "\""; }

std::string kind_of(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::array:
        return "a list";
    case nlohmann::json::value_t::string:
        return "a text";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::binary:
        return "binary data";
    case nlohmann::json::value_t::discarded:
        return "nothing";
    default:
        return "a number";
    }
}

std::expected<std::string, std::string> text_of(const nlohmann::json& json, const std::string& what)
{
    if (!json.is_string())
        return std::unexpected(what + " should be a text, not " + kind_of(json));
    return json.get<std::string>();
}

using Members = std::pair<const nlohmann::json*, const nlohmann::json*>;

// The two fields of a record, from {"first": ..., "second": ...} (other keys ignored) or from
// the positional form [first, second].
std::expected<Members, std::string> two_members(const nlohmann::json& json, const std::string& what,
    const std::string& first, const std::string& second)
{
    if (json.is_array()) {
        if (json.size() != 2)
            return std::unexpected(what + " as a list should have 2 elements, not " + std::to_string(json.size()));
        return Members { &json[0], &json[1] };
    }
    if (!json.is_object())
        return std::unexpected(what + " should be an object or a list, not " + kind_of(json));
    auto found_first = json.find(first);
    if (found_first == json.end())
        return std::unexpected("missing key " + in_quotes(first));
    auto found_second = json.find(second);
    if (found_second == json.end())
        return std::unexpected("missing key " + in_quotes(second));
    return Members { &*found_first, &*found_second };
}

std::expected<std::vector<std::string>, std::string> texts_from_json(const nlohmann::json& json)
{
    if (!json.is_array())
        return std::unexpected("\"databases\" should be a list, not " + kind_of(json));
    std::vector<std::string> texts;
    for (const nlohmann::json& element : json) {
        std::expected<std::string, std::string> text = text_of(element, "a database path");
        if (!text)
            return std::unexpected(text.error());
        texts.push_back(std::move(*text));
    }
    return texts;
}

std::expected<std::vector<SavedQuery>, std::string> queries_from_json(const nlohmann::json& json)
{
    if (!json.is_array())
        return std::unexpected("\"queries\" should be a list, not " + kind_of(json));
    std::vector<SavedQuery> queries;
    for (const nlohmann::json& element : json) {
        std::expected<SavedQuery, std::string> query = saved_query_from_json(element);
        if (!query)
            return std::unexpected(query.error());
        queries.push_back(std::move(*query));
    }
    return queries;
}

}

std::string_view shape_name(FileShape shape)
{
    switch (shape) {
    case FileShape::Database:
        return "database";
    case FileShape::Workspace:
        return "workspace";
    case FileShape::Unknown:
        break;
    }
    return "unknown";
}

void to_json(nlohmann::ordered_json& json, const SavedQuery& query)
{
    json = nlohmann::ordered_json { { "title", query.title }, { "sql", query.sql } };
}

void to_json(nlohmann::ordered_json& json, const Workspace& workspace)
{
    json = nlohmann::ordered_json::object();
    json["databases"] = workspace.databases;
    json["queries"] = nlohmann::ordered_json::array();
    for (const SavedQuery& query : workspace.queries)
        json["queries"].push_back(query);
}

void to_json(nlohmann::ordered_json& json, const Saved& saved)
{
    json = nlohmann::ordered_json { { "path", saved.path }, { "databases", saved.databases },
        { "dropped_paths", saved.dropped_paths } };
}

std::expected<SavedQuery, std::string> saved_query_from_json(const nlohmann::json& json)
{
    std::expected<Members, std::string> members = two_members(json, "a saved query", "title", "sql");
    if (!members)
        return std::unexpected(members.error());
    std::expected<std::string, std::string> title = text_of(*members->first, "\"title\"");
    if (!title)
        return std::unexpected(title.error());
    std::expected<std::string, std::string> sql = text_of(*members->second, "\"sql\"");
    if (!sql)
        return std::unexpected(sql.error());
    return SavedQuery { std::move(*title), std::move(*sql) };
}

std::expected<Workspace, std::string> workspace_from_json(const nlohmann::json& json)
{
    std::expected<Members, std::string> members = two_members(json, "a workspace", "databases", "queries");
    if (!members)
        return std::unexpected(members.error());
    std::expected<std::vector<std::string>, std::string> paths = texts_from_json(*members->first);
    if (!paths)
        return std::unexpected(paths.error());
    std::expected<std::vector<SavedQuery>, std::string> saved = queries_from_json(*members->second);
    if (!saved)
        return std::unexpected(saved.error());
    return Workspace { std::move(*paths), std::move(*saved) };
}

std::expected<Workspace, std::string> parse_workspace(std::string_view text)
{
    if (auto deep = teno_base::json_depth::too_deep(text))
        return std::unexpected(*deep);
    // The parser keeps the later of two equal keys without a word; the callback notices them.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> repeated;
    auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end) {
            if (!open_objects.empty())
                open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty() && parsed.is_string()) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!open_objects.back().insert(key).second && !repeated)
                repeated = key;
        }
        return true;
    };
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text, watch);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(teno_container::json_reader_text(error));
    }
    if (repeated)
        return std::unexpected("duplicate key " + in_quotes(*repeated));
    return workspace_from_json(json);
}

}
