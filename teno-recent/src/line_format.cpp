// The store's line format. Writing goes through nlohmann's ordered JSON, whose compact dump
// escapes exactly as the format asks (\b \t \n \f \r, other controls as lower-case \u00xx,
// solidus, DEL and non-ASCII raw). Reading uses the SAX interface because the DOM would quietly
// keep the last of two equal keys, and a line with a named key twice must be skipped.
#include "teno_recent/recent.hpp"
#include "teno_recent/text.hpp"

#include <nlohmann/json.hpp>

#include <map>

namespace teno_recent {

std::string to_line(const RecentEntry& entry)
{
    nlohmann::ordered_json object;
    object["app"] = entry.app;
    object["path"] = entry.path;
    object["title"] = entry.title;
    object["opened"] = entry.opened;
    // The fields are repaired before they get here; replacing keeps a stray byte from throwing.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// Collects the string values of the named top-level keys of a single JSON object.
class NamedStrings {
public:
    explicit NamedStrings(std::initializer_list<std::string_view> names)
    {
        for (auto name : names)
            m_values.emplace(std::string(name), std::nullopt);
    }

    // Each named key, or nothing when one is missing.
    std::optional<std::vector<std::string>> values(std::initializer_list<std::string_view> names) const
    {
        if (!m_valid)
            return std::nullopt;
        std::vector<std::string> out;
        for (auto name : names) {
            const auto& value = m_values.at(std::string(name));
            if (!value)
                return std::nullopt;
            out.push_back(*value);
        }
        return out;
    }

    // SAX events. Returning false stops the parse and marks the line invalid.
    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(std::int64_t) { return scalar(); }
    bool number_unsigned(std::uint64_t) { return scalar(); }
    bool number_float(double, const std::string&) { return scalar(); }
    bool binary(nlohmann::json::binary_t&) { return scalar(); }
    bool string(std::string& value)
    {
        if (m_depth == 1 && m_current) {
            *m_current = std::move(value);
            m_current = nullptr;
            return true;
        }
        return scalar();
    }
    bool start_object(std::size_t)
    {
        if (m_depth == 0 && m_seen_root)
            return fail();
        if (!container_opens())
            return false;
        m_seen_root = true;
        ++m_depth;
        return true;
    }
    bool end_object()
    {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_depth == 0)
            return fail();
        if (!container_opens())
            return false;
        ++m_depth;
        return true;
    }
    bool end_array()
    {
        --m_depth;
        return true;
    }
    bool key(std::string& name)
    {
        if (m_depth != 1)
            return true;
        auto found = m_values.find(name);
        if (found == m_values.end())
            return true;
        if (found->second)
            return fail(); // a named key given twice
        m_current = &found->second.emplace();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return fail(); }

private:
    bool fail()
    {
        m_valid = false;
        return false;
    }
    // A value that is not a string: fine for other keys, fatal for a named one or at the top.
    bool scalar()
    {
        if (m_depth == 0 || (m_depth == 1 && m_current))
            return fail();
        return true;
    }
    bool container_opens()
    {
        if (m_depth == 1 && m_current)
            return fail();
        return true;
    }

    std::map<std::string, std::optional<std::string>, std::less<>> m_values;
    std::string* m_current = nullptr;
    int m_depth = 0;
    bool m_seen_root = false;
    bool m_valid = true;
};

std::optional<std::vector<std::string>> parse_named(std::string_view line, std::initializer_list<std::string_view> names)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    NamedStrings collector(names);
    try {
        if (!nlohmann::json::sax_parse(line, &collector))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return collector.values(names);
}

}

std::optional<RecentEntry> parse_recent_line(std::string_view line)
{
    auto values = parse_named(line, { "app", "path", "title", "opened" });
    if (!values)
        return std::nullopt;
    auto& v = *values;
    return RecentEntry { std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3]) };
}

std::optional<ForgetEntry> parse_forget_line(std::string_view line)
{
    auto values = parse_named(line, { "path", "forget" });
    if (!values)
        return std::nullopt;
    auto& v = *values;
    return ForgetEntry { std::move(v[0]), std::move(v[1]) };
}

}
