// Markdown text to the document model, through md4c with tables, strike-through and task lists.
// Raw HTML blocks go to the HTML block importer; inline HTML tags to the inline tag handler.
#pragma once

#include "tenopenno/document.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

// Takes the blocks of a parse one at a time, in order, as they are made.
using BlockSink = std::function<void(Block&&)>;

class MarkdownParser {
public:
    // md4c may look a few bytes past the end of its input: the text is followed by this many NULs,
    // so such a read stays inside our own buffer and sees only NULs. A text made to be parsed in
    // place is made with this much room after it.
    static constexpr std::size_t padding = 64;

    // Clears *out and fills it with the document of `text`. True when md4c reported success;
    // on false *out holds what was built up to the failure. A parse on another thread may be
    // given `stop`: once it is set, the parse ends early with false.
    bool parse(std::string_view text, std::vector<Block>* out, const std::atomic<bool>* stop = nullptr) const;
    // The same for a text the caller owns: md4c's padding goes after it in place (the room is made
    // when it has none) instead of into a copy, so a text of megabytes is not held twice while it
    // is parsed. `text` is given back as it was.
    bool parse_in_place(std::string& text, std::vector<Block>* out, const std::atomic<bool>* stop = nullptr) const;
    // The same, handing each block to `sink` as it is made rather than keeping them all: a caller
    // that keeps only some never holds the whole document. False when the parse failed or was
    // stopped (the blocks handed on are then only a part).
    bool parse_in_place(std::string& text, const BlockSink& sink, const std::atomic<bool>* stop = nullptr) const;
    // Reads the whole file and parses it. A file that cannot be read gives false and leaves *out
    // untouched; reporting is the caller's business.
    bool parse_file(const std::string& path, std::vector<Block>* out) const;
};

}
