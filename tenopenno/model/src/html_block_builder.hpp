// State of one raw HTML block import; lives for one import_html_block call. Internal to the model.
#pragma once

#include "tenopenno/html_import.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

struct HtmlBlockBuilder {
    std::vector<Block>* out = nullptr;
    InlineStyle style;
    Block open_block;
    bool block_open = false;
    std::vector<Align> align_stack;
    std::int32_t quote_depth = 0;
    std::vector<bool> list_ordered;
    std::vector<std::int32_t> list_counters;
    std::vector<bool> list_fresh; // per open list: no item kept yet
    bool loose_item_kept = false; // an item outside any list was kept
    std::int32_t list_depth = 0;
    bool in_table = false;
    bool in_thead = false;
    Block table;
    bool table_open = false;
    std::int32_t row_index = -1;
    std::int32_t cell_index = -1;

    // Finishes the open block: trailing whitespace-only runs go, and a block left with no runs is
    // dropped.
    void flush();
    void close_open_block()
    {
        if (block_open)
            flush();
    }
    void append_run(Run run);
    void add_text(std::string_view text);
    void add_image(const std::string& alt, const std::string& src);
    static void add_break(void* builder);
    static void on_text(void* builder, const std::string& text);
    static void on_image(void* builder, const std::string& alt, const std::string& src);

    Align current_alignment() const { return align_stack.empty() ? Align::Left : align_stack.back(); }
    std::vector<Run>* current_cell();
    void start_block(BlockKind kind, Align align);
};

// Turns the content of one pre element (html[begin, end)) into a code block appended to
// builder.out, flushing the builder's open block first.
void html_pre_block(std::string_view html, std::size_t begin, std::size_t end, const HtmlTag& pre_tag,
    HtmlBlockBuilder& builder);

}
