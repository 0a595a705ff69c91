// Until the highlighter is in, every code line is one token in the code text colour.
#include "code_line_tokens.hpp"

namespace tenopenno {

std::vector<CodeToken> code_line_tokens(std::string_view line, const std::string& /*language*/, const Theme& theme) {
    if (line.empty())
        return {};
    return {CodeToken{std::string(line), theme[ThemeColor::CodeText]}};
}

}  // namespace tenopenno
