// One nesting limit for every JSON text the suite reads from files or from the page (settings,
// container manifests, workspaces, command arguments). Deeper texts are refused before anything
// is built: the JSON library copies, compares and writes values recursively, so an unbounded
// depth would end the stack, and a document it cannot write back must not be accepted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace teno_base::json_depth {

// At most this many arrays and objects open at once.
inline constexpr std::size_t max_depth = 200;

// The refusal text when `text` opens more than `limit` arrays and objects at once, with the
// line and column of the first bracket too many; nothing otherwise. Strings are skipped, and
// nothing else about the text is checked: the JSON reader does that.
std::optional<std::string> too_deep(std::string_view text, std::size_t limit = max_depth);

// Whether a value (nlohmann's json or ordered_json) nests more than `limit` arrays and objects.
// The walk stops one level past the limit, so it never goes deeper than limit + 1 itself.
template <class Json>
bool deeper_than(const Json& value, std::size_t limit)
{
    if (!value.is_structured())
        return false;
    if (limit == 0)
        return true;
    for (const auto& element : value)
        if (deeper_than(element, limit - 1))
            return true;
    return false;
}

}
