// Code lines from untrusted documents: the tokens must give the line back byte for byte, with no
// empty token and no two neighbours of one colour. The first byte picks the language.
#include "tenopenno/highlight.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const languages[] = { "py", "c", "js", "rs", "go", "sh", "sql", "json", "", "Python" };
    if (size == 0)
        return 0;
    std::string_view language = languages[data[0] % 10];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const tenopenno::Theme theme = tenopenno::Theme::light();
    // Code layout highlights line by line; feed the lines as it would.
    while (true) {
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        auto tokens = tenopenno::highlight_line(line, language, theme);
        std::size_t at = 0;
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            if (tokens[k].text.empty() || line.substr(at, tokens[k].text.size()) != tokens[k].text)
                __builtin_trap();
            if (k > 0 && tokens[k].color == tokens[k - 1].color)
                __builtin_trap();
            at += tokens[k].text.size();
        }
        if (at != line.size())
            __builtin_trap();
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    return 0;
}
