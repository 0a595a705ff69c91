// The JSON forms of the workspace records. Writing keeps field order; reading accepts an object
// or the positional array form, ignores unknown keys and refuses a key given twice.
#include "teno_db/workspace.hpp"

#include <set>

namespace teno_db::workspace {

namespace {

std::string in_quotes(const std::string& key)
{
    return "\"" + key + "\"";
}

// Names a value's JSON kind for error messages; every numeric type, signed, unsigned or float,
// falls to the default "a number".
std::string kind_of(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::string: return "a text";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::binary: return "binary data";
    case nlohmann::json::value_t::discarded: return "nothing";
    default: return "a number";
    }
}

// `what` begins the message, so callers pass the field's name already quoted, as "\"title\"", or a
// plain phrase.
std::expected<std::string, std::string> text_of(const nlohmann::json& json, const std::string& what)
{
    if (!json.is_string())
        return std::unexpected(what + " should be a text, not " + kind_of(json));
    return json.get<std::string>();
}

// Checks only the length; callers test is_array first, since size() is defined for any JSON value.
std::expected<void, std::string> expect_pair(const nlohmann::json& json, const std::string& what)
{
    if (json.size() != 2)
        return std::unexpected(what + " as a list should have 2 elements, not " + std::to_string(json.size()));
    return {};
}

// The pointer refers into `object` and stays valid only as long as that object lives; a missing
// key is an error even before its type is looked at.
std::expected<const nlohmann::json*, std::string> member(const nlohmann::json& object, const std::string& key)
{
    auto found = object.find(key);
    if (found == object.end())
        return std::unexpected("missing key " + in_quotes(key));
    return &*found;
}

// Reading stops at the first element that is not a string, and that element's message is returned;
// the message names "databases" because that is the only field read through here.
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

// Each element goes through saved_query_from_json, so either form of a saved query may appear in
// the list, and the first refusal ends the read.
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

// Drops the library's "[json.exception.…] " prefix from what(), so the caller sees only the
// reader's own sentence; a text without "] " is kept whole.
std::string reader_text(const nlohmann::json::exception& error)
{
    std::string text = error.what();
    if (text.starts_with("[json.exception.")) {
        std::size_t end = text.find("] ");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    return text;
}

}

// Unknown breaks out of the switch, so it and any value outside the named enumerators both give
// "unknown".
std::string_view shape_name(FileShape shape)
{
    switch (shape) {
    case FileShape::Database: return "database";
    case FileShape::Workspace: return "workspace";
    case FileShape::Unknown: break;
    }
    return "unknown";
}

// ordered_json keeps insertion order, so a saved query is written with title before sql.
void to_json(nlohmann::ordered_json& json, const SavedQuery& query)
{
    json = nlohmann::ordered_json {{"title", query.title}, {"sql", query.sql}};
}

void to_json(nlohmann::ordered_json& json, const Workspace& workspace)
{
    json = nlohmann::ordered_json::object();
    json["databases"] = workspace.databases;
    // The list is created first so that an empty queries vector still writes "queries": [];
    // push_back alone would never make the key.
    json["queries"] = nlohmann::ordered_json::array();
    for (const SavedQuery& query : workspace.queries)
        json["queries"].push_back(query);
}

void to_json(nlohmann::ordered_json& json, const Saved& saved)
{
    json = nlohmann::ordered_json {{"path", saved.path}, {"databases", saved.databases}, {"dropped_paths", saved.dropped_paths}};
}

// The list form is [title, sql] with exactly two items; the object form needs both keys and
// ignores any others. Both keys are found before either type is checked, and title is checked
// before sql, so only the first fault is reported.
std::expected<SavedQuery, std::string> saved_query_from_json(const nlohmann::json& json)
{
    const nlohmann::json* title;
    const nlohmann::json* sql;
    if (json.is_array()) {
        if (std::expected<void, std::string> pair = expect_pair(json, "a saved query"); !pair)
            return std::unexpected(pair.error());
        title = &json[0];
        sql = &json[1];
    } else if (json.is_object()) {
        std::expected<const nlohmann::json*, std::string> found_title = member(json, "title");
        if (!found_title)
            return std::unexpected(found_title.error());
        std::expected<const nlohmann::json*, std::string> found_sql = member(json, "sql");
        if (!found_sql)
            return std::unexpected(found_sql.error());
        title = *found_title;
        sql = *found_sql;
    } else {
        return std::unexpected("a saved query should be an object or a list, not " + kind_of(json));
    }
    std::expected<std::string, std::string> title_text = text_of(*title, "\"title\"");
    if (!title_text)
        return std::unexpected(title_text.error());
    std::expected<std::string, std::string> sql_text = text_of(*sql, "\"sql\"");
    if (!sql_text)
        return std::unexpected(sql_text.error());
    return SavedQuery {std::move(*title_text), std::move(*sql_text)};
}

// Same two forms as a saved query: [databases, queries] or an object holding both keys. The paths
// are read before the queries, so a bad path hides any fault in the queries.
std::expected<Workspace, std::string> workspace_from_json(const nlohmann::json& json)
{
    const nlohmann::json* databases;
    const nlohmann::json* queries;
    if (json.is_array()) {
        if (std::expected<void, std::string> pair = expect_pair(json, "a workspace"); !pair)
            return std::unexpected(pair.error());
        databases = &json[0];
        queries = &json[1];
    } else if (json.is_object()) {
        std::expected<const nlohmann::json*, std::string> found_databases = member(json, "databases");
        if (!found_databases)
            return std::unexpected(found_databases.error());
        std::expected<const nlohmann::json*, std::string> found_queries = member(json, "queries");
        if (!found_queries)
            return std::unexpected(found_queries.error());
        databases = *found_databases;
        queries = *found_queries;
    } else {
        return std::unexpected("a workspace should be an object or a list, not " + kind_of(json));
    }
    std::expected<std::vector<std::string>, std::string> paths = texts_from_json(*databases);
    if (!paths)
        return std::unexpected(paths.error());
    std::expected<std::vector<SavedQuery>, std::string> saved = queries_from_json(*queries);
    if (!saved)
        return std::unexpected(saved.error());
    return Workspace {std::move(*paths), std::move(*saved)};
}

// The callback keeps one set of keys for each object that is still open, so a repeat is caught at
// any depth while equal keys in sibling objects are allowed. Only the first repeated key is kept
// for the message. A syntax error is thrown out of parse and returned before any repeat is looked
// at.
std::expected<Workspace, std::string> parse_workspace(std::string_view text)
{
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
        // Returning true keeps every parsed value; the callback only watches.
        return true;
    };
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text, watch);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(reader_text(error));
    }
    if (repeated)
        return std::unexpected("duplicate key " + in_quotes(*repeated));
    return workspace_from_json(json);
}

}
