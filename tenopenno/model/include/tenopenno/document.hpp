// The parsed Markdown document: a flat list of blocks in reading order, each holding styled runs.
// Nesting (lists in lists, quotes, tables) is flattened; a block's kind, depth, ordered flag, number
// and alignment say what the nesting meant. Plain values throughout: copying a document copies all.
// Written by the builders of this folder, read by the viewer and the HTML export.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tenopenno {

// Fixed values: a heading's value is its level.
enum class BlockKind : std::uint32_t {
    Paragraph = 0,
    Heading1 = 1,
    Heading2 = 2,
    Heading3 = 3,
    Heading4 = 4,
    Heading5 = 5,
    Heading6 = 6,
    CodeBlock = 7,
    Quote = 8,
    ListItem = 9,
    HorizontalRule = 10,
    Table = 11,
};

enum class Align : std::uint32_t { Left = 0, Center = 1, Right = 2 };

struct RunColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const RunColor&) const = default;
};

// Text that copies share instead of duplicating: a link's address is held once however many runs
// lie inside the link, and copying a run (or a whole document) copies only a pointer. Immutable;
// compares by content. Empty text holds nothing. One pointer wide (its count lives with the text):
// every run holds two, and a paragraph of tiny runs holds a run per letter.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string text);
    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) { }
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() { release(); }

    const std::string& str() const;
    bool empty() const { return m_node == nullptr; }
    // Whether both hold the very same string (one link), not just equal text.
    bool shares_with(const SharedText& other) const { return m_node == other.m_node; }
    bool operator==(const SharedText& other) const { return m_node == other.m_node || str() == other.str(); }

private:
    struct Node;
    void release() noexcept;
    Node* m_node = nullptr;
};

// A stretch of inline content in one style. An image run's text is its label (never empty).
// Runs inside a link with a non-empty target are also underlined. Kept small (the flags are bits,
// the addresses shared): a paragraph of tiny emphasis runs holds one Run per letter.
struct Run {
    std::string text;
    SharedText href; // shared by every run of one link
    SharedText image_src;
    bool bold : 1 = false;
    bool italic : 1 = false;
    bool code : 1 = false;
    bool strike : 1 = false;
    bool underline : 1 = false;
    bool mark : 1 = false;
    bool image : 1 = false;
    bool has_color : 1 = false;
    RunColor color; // all 0 unless has_color
    bool operator==(const Run&) const = default;
};
static_assert(sizeof(Run) <= sizeof(std::string) + 2 * sizeof(SharedText) + 8,
    "a run holds its text, two pointers and its style bits");

struct Row {
    std::vector<std::vector<Run>> cells; // one run list per cell, in column order
    bool header = false;
    bool operator==(const Row&) const = default;
};

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    std::vector<Run> runs;
    Align align = Align::Left;
    std::string language;   // code blocks: the language name as written
    std::int32_t depth = 0; // list items: nesting level from 1
    bool ordered = false;
    std::int32_t number = 0; // ordered list items: the item's number
    bool list_start = false; // list items: the first of its list, so two lists in a row stay apart
    std::vector<Row> rows;   // tables
    bool operator==(const Block&) const = default;
};

// A stable, line-based text form of a document for tests and the md-dump tool. One line per block
// ("Paragraph", "ListItem depth=1 ordered number=2 list_start", ...), then its runs indented, each as
// `run "text"` with its flags; tables list rows and cells. A link's address is written at its
// first run; the runs after it in the same link say `href=^`. Control bytes are escaped, other bytes
// (also invalid UTF-8) are written as they are.
// A parsed document held once and shared by its tab and the viewer: showing it copies no runs.
using SharedBlocks = std::shared_ptr<const std::vector<Block>>;

std::string dump_blocks(const std::vector<Block>& blocks);
std::string dump_runs(const std::vector<Run>& runs, int indent);
const char* block_kind_name(BlockKind kind);

}
