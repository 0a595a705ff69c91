// The store's line format. Writing goes through nlohmann's ordered JSON, whose compact dump
// escapes exactly as the format asks (\b \t \n \f \r, other controls as lower-case \u00xx,
// solidus, DEL and non-ASCII raw). Reading uses the SAX interface because the DOM would quietly
// keep the last of two equal keys, and a line with a named key twice must be skipped.
#include "teno_recent/recent.hpp"
#include "teno_base/text.hpp"

#include <nlohmann/json.hpp>

#include <limits>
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
    NamedStrings(std::initializer_list<std::string_view> names, int max_depth) : m_max_depth(max_depth)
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

    // SAX events. A refused line is marked invalid; only a syntax error or the depth bound stops the parse.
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
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        m_syntax_error = true;
        m_valid = false;
        return false;
    }
    bool syntax_error() const { return m_syntax_error; }

private:
    // The line is refused, but the parse goes on: whether the line is JSON at all decides
    // whether a torn line is looked for in it.
    bool fail()
    {
        m_valid = false;
        return true;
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
        if (m_depth >= m_max_depth) {
            m_valid = false;
            return false;
        }
        if (m_depth == 1 && m_current)
            return fail();
        return true;
    }

    std::map<std::string, std::optional<std::string>, std::less<>> m_values;
    std::string* m_current = nullptr;
    int m_max_depth;
    int m_depth = 0;
    bool m_seen_root = false;
    bool m_valid = true;
    bool m_syntax_error = false;
};

constexpr int torn_search_depth = 200;

struct Named {
    std::optional<std::vector<std::string>> values;
    bool syntax_error = false;
};

Named parse_exactly(std::string_view line, std::initializer_list<std::string_view> names, int max_depth)
{
    NamedStrings collector(names, max_depth);
    try {
        if (!nlohmann::json::sax_parse(line, &collector))
            return { std::nullopt, collector.syntax_error() };
    } catch (const std::exception&) {
        return { std::nullopt, true };
    }
    return { collector.values(names), false };
}

// A line that is not JSON may be a torn line (the start of a line whose write stopped early)
// with a whole line written after it: that line is read from the first "{" where the rest of
// the line parses. A line that is JSON but lacks a key is simply skipped: no suffix of it can
// parse, as its outer closing brace would be left over.
std::optional<std::vector<std::string>> parse_named(std::string_view line,
    std::initializer_list<std::string_view> names)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Nothing is built, so a whole line may nest as deep as it likes; the tries after a torn
    // line are bounded, so each try reads at most the object it starts and the search stays cheap.
    Named whole = parse_exactly(line, names, std::numeric_limits<int>::max());
    if (whole.values || !whole.syntax_error)
        return whole.values;
    for (size_t at = line.find('{', 1); at != std::string_view::npos; at = line.find('{', at + 1)) {
        if (auto values = parse_exactly(line.substr(at), names, torn_search_depth).values)
            return values;
    }
    return std::nullopt;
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
