#include "teno_base/json_depth.hpp"

namespace teno_base::json_depth {

std::optional<std::string> too_deep(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    std::size_t line = 1;
    std::size_t line_start = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '\n':
            ++line;
            line_start = at + 1;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return "nested deeper than " + std::to_string(limit) + " levels at line " + std::to_string(line)
                    + ", column " + std::to_string(at - line_start + 1);
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

}
