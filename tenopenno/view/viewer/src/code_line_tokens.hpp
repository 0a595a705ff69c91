// The coloured tokens of one code line, for code-block layout.
#pragma once

#include "tenopenno/theme.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

struct CodeToken {
    std::string text;
    Rgba color;
};

// The highlighter's tokens; a non-empty line it leaves uncoloured is one CodeText token.
std::vector<CodeToken> code_line_tokens(std::string_view line, const std::string& language, const Theme& theme);

}  // namespace tenopenno
