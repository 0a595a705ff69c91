// md-dump FILE|-: prints the document model of a Markdown file (or standard input) in the stable
// text form of dump_blocks. Exit status 1 when the file cannot be read or md4c fails.
#include "tenopenno/markdown_parser.hpp"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: md-dump FILE|-\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<tenopenno::Block> blocks;
    tenopenno::MarkdownParser parser;
    bool ok = false;
    if (path == "-") {
        std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        ok = parser.parse(text, &blocks);
    } else {
        ok = parser.parse_file(path, &blocks);
        if (!ok && blocks.empty()) {
            std::fprintf(stderr, "md-dump: cannot read %s\n", path.c_str());
            return 1;
        }
    }
    std::string dump = tenopenno::dump_blocks(blocks);
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    return ok ? 0 : 1;
}
