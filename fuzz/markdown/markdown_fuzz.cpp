// Markdown and raw HTML from untrusted files: the builder, the HTML block importer and the export
// must take any bytes without crashing, hanging or growing quadratically.
#include "tenopenno/html_export.hpp"
#include "tenopenno/html_import.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<tenopenno::Block> blocks;
    tenopenno::MarkdownParser {}.parse(text, &blocks);
    tenopenno::import_html_block(text, &blocks);
    std::string html = tenopenno::document_to_html(blocks, tenopenno::Theme::light(), text.substr(0, 16));
    if (html.empty())
        __builtin_trap();
    return 0;
}
