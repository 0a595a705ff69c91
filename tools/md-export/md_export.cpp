// md-export FILE|- [OUT]: writes the standalone print page of a Markdown file to OUT or standard
// output, titled with the file's name. Exit status 1 when the file cannot be read or written.
#include "tenopenno/html_export.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: md-export FILE|- [OUT]\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<tenopenno::Block> blocks;
    tenopenno::MarkdownParser parser;
    std::string title;
    if (path == "-") {
        std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        parser.parse(text, &blocks);
    } else {
        if (!parser.parse_file(path, &blocks) && blocks.empty()) {
            std::fprintf(stderr, "md-export: cannot read %s\n", path.c_str());
            return 1;
        }
        title = std::filesystem::path(path).filename().string();
    }
    const std::string html = tenopenno::document_to_html(blocks, tenopenno::Theme::light(), title);
    if (argc == 3) {
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(html.data(), static_cast<std::streamsize>(html.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "md-export: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    std::fwrite(html.data(), 1, html.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
