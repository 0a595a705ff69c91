// Syntax colouring of one code line at a time. Stateless: a string or comment never continues
// onto the next line. Languages are chosen by name (case-insensitive); any other name gets a
// record without words or comments that still colours strings, numbers, calls and operators.
#pragma once

#include "tenopenno/theme.hpp"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tenopenno {

// One coloured piece of a line. Joined in order, a line's tokens give the line back byte for
// byte, and neighbouring tokens never share a colour.
struct Token {
    std::string text;
    Rgba color;
    ThemeColor slot = ThemeColor::CodeText; // where color comes from in the theme
};

struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view word) const { return std::hash<std::string_view> {}(word); }
};
using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;

struct LanguageDef {
    WordSet keywords;
    WordSet builtins;
    WordSet types;
    bool hash_comments = false;
    bool slash_comments = false;
    bool dash_comments = false;
    bool triple_quotes = false;
};

// The record for a language name; names are lower-cased, not trimmed. Never fails.
const LanguageDef& find_language(std::string_view name);
// The tokens of one line (no line break in it). An empty line gives no tokens.
std::vector<Token> highlight_line(std::string_view line, std::string_view language, const Theme& theme);

}
