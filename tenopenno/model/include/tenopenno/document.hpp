// The parsed Markdown document: a flat list of blocks in reading order, each holding styled runs.
// Nesting (lists in lists, quotes, tables) is flattened; a block's kind, depth, ordered flag, number
// and alignment say what the nesting meant. Plain values throughout: copying a document copies all.
// Written by the builders of this folder, read by the viewer and the HTML export.
#pragma once

#include <cstdint>
#include <iosfwd>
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

// A run's text (and a code block's language): a string of its own in 16 bytes where std::string
// takes 32, holding up to 15 bytes in place. A paragraph of tiny runs holds a run per letter and a
// table a run per cell. Reads as a std::string_view; its size stays under 4 GB, as md4c's input.
class RunText {
public:
    RunText() noexcept { m_bytes[0] = small_tag; }
    RunText(std::string_view text) : RunText() { assign(text); }
    RunText(const std::string& text) : RunText(std::string_view(text)) { }
    RunText(const char* text) : RunText(std::string_view(text)) { }
    RunText(const RunText& other) : RunText(std::string_view(other)) { }
    RunText(RunText&& other) noexcept;
    RunText& operator=(const RunText& other);
    RunText& operator=(RunText&& other) noexcept;
    RunText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    RunText& operator=(const std::string& text) { return *this = std::string_view(text); }
    RunText& operator=(const char* text) { return *this = std::string_view(text); }
    ~RunText() { release(); }

    bool is_small() const { return (m_bytes[0] & 1) != 0; }
    std::size_t size() const { return is_small() ? m_bytes[0] >> 1 : large().size; }
    bool empty() const { return size() == 0; }
    const char* data() const { return is_small() ? reinterpret_cast<const char*>(m_bytes + 1) : large().data; }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }
    char back() const { return data()[size() - 1]; }
    char operator[](std::size_t index) const { return data()[index]; }
    operator std::string_view() const { return { data(), size() }; }
    std::size_t capacity() const { return is_small() ? small_room : large().capacity; }

    void assign(std::string_view text);
    void append(std::string_view text);
    RunText& operator+=(std::string_view text)
    {
        append(text);
        return *this;
    }
    RunText& operator+=(char c) { return *this += std::string_view(&c, 1); }
    void clear() { assign({}); }
    // Gives back the room appending left unused.
    void shrink_to_fit();

    // One for each kind of text it is compared with, so that no comparison has two ways to convert.
    friend bool operator==(const RunText& a, const RunText& b) { return std::string_view(a) == std::string_view(b); }
    friend bool operator==(const RunText& a, std::string_view b) { return std::string_view(a) == b; }
    friend bool operator==(const RunText& a, const std::string& b) { return std::string_view(a) == b; }
    friend bool operator==(const RunText& a, const char* b) { return std::string_view(a) == b; }

private:
    // Small: the first byte is the size times two plus one, the text follows. Large: the first
    // eight bytes are the address of the text (even: allocations are aligned), then its size and room.
    struct Large {
        char* data;
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static constexpr unsigned char small_tag = 1;
    static constexpr std::size_t small_room = 15;
    Large large() const;
    void set_large(const Large& value);
    void release() noexcept;
    // Makes room for `size` bytes, keeping the text.
    void reserve(std::size_t size);
    // Holds a copy of `text` (which may be a part of this one) in a string of its size.
    void replace_with_copy(std::string_view text);

    alignas(8) unsigned char m_bytes[16];
};
static_assert(sizeof(RunText) == 16);

std::ostream& operator<<(std::ostream& out, const RunText& text);

// A stretch of inline content in one style. An image run's text is its label (never empty).
// Runs inside a link with a non-empty target are also underlined. Kept small (the flags are bits,
// the addresses shared): a paragraph of tiny emphasis runs holds one Run per letter.
struct Run {
    RunText text;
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
static_assert(sizeof(Run) <= sizeof(RunText) + 2 * sizeof(SharedText) + 8,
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
    RunText language;       // code blocks: the language name as written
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
