// The text form of a document used by tests and md-dump. It must stay stable: tests compare it.
#include "tenopenno/document.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace tenopenno {

namespace {

void append_quoted(std::string& out, std::string_view text)
{
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// `previous`: the run before in the same list, whose link this run may continue.
void append_run(std::string& out, const Run& run, const Run* previous, int indent)
{
    out.append(static_cast<std::size_t>(indent), ' ');
    out += "run ";
    append_quoted(out, run.text);
    if (run.bold)
        out += " bold";
    if (run.italic)
        out += " italic";
    if (run.code)
        out += " code";
    if (run.strike)
        out += " strike";
    if (run.underline)
        out += " underline";
    if (run.mark)
        out += " mark";
    if (run.image)
        out += " image";
    if (!run.href.empty() && previous && run.href.shares_with(previous->href)) {
        out += " href=^";
    } else if (!run.href.empty()) {
        out += " href=";
        append_quoted(out, run.href.str());
    }
    if (!run.image_src.empty() || run.image) {
        out += " src=";
        append_quoted(out, run.image_src.str());
    }
    if (run.has_color) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " color=#%02x%02x%02x", run.color.r, run.color.g, run.color.b);
        out += hex;
    }
    out += '\n';
}

}

RunText::Large RunText::large() const
{
    Large value;
    std::memcpy(&value, m_bytes, sizeof value);
    return value;
}

void RunText::set_large(const Large& value) { std::memcpy(m_bytes, &value, sizeof value); }

void RunText::release() noexcept
{
    if (!is_small())
        delete[] large().data;
    m_bytes[0] = small_tag;
}

RunText::RunText(RunText&& other) noexcept
{
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    other.m_bytes[0] = small_tag;
}

RunText& RunText::operator=(const RunText& other)
{
    if (this != &other)
        assign(other);
    return *this;
}

RunText& RunText::operator=(RunText&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.m_bytes[0] = small_tag;
    }
    return *this;
}

void RunText::reserve(std::size_t size)
{
    if (size <= capacity())
        return;
    if (size > UINT32_MAX)
        throw std::length_error("a run of 4 GB or more");
    const std::size_t room = std::min<std::size_t>(std::max(size, 2 * capacity()), UINT32_MAX);
    const std::string_view old = *this;
    char* data = new char[room];
    std::memcpy(data, old.data(), old.size());
    const auto kept = static_cast<std::uint32_t>(old.size());
    release();
    set_large({ data, kept, static_cast<std::uint32_t>(room) });
}

void RunText::assign(std::string_view text)
{
    if (!is_small() && text.size() > small_room && text.size() <= capacity()) {
        // In the room there is (the text may be a part of this one).
        Large value = large();
        std::memmove(value.data, text.data(), text.size());
        value.size = static_cast<std::uint32_t>(text.size());
        set_large(value);
        return;
    }
    replace_with_copy(text);
}

void RunText::replace_with_copy(std::string_view text)
{
    if (text.size() <= small_room) {
        unsigned char bytes[16];
        bytes[0] = static_cast<unsigned char>(text.size() * 2 + 1);
        std::memcpy(bytes + 1, text.data(), text.size());
        release();
        std::memcpy(m_bytes, bytes, 1 + text.size());
        return;
    }
    if (text.size() > UINT32_MAX)
        throw std::length_error("a run of 4 GB or more");
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    release();
    set_large({ data, static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(text.size()) });
}

void RunText::append(std::string_view text)
{
    if (text.empty())
        return;
    const std::size_t size = this->size();
    if (size + text.size() > capacity()) {
        // The text may be a part of this one: copied before the room moves.
        const std::string copy(text);
        reserve(size + copy.size());
        append(copy);
        return;
    }
    if (is_small()) {
        std::memcpy(m_bytes + 1 + size, text.data(), text.size());
        m_bytes[0] = static_cast<unsigned char>((size + text.size()) * 2 + 1);
        return;
    }
    Large value = large();
    std::memcpy(value.data + size, text.data(), text.size());
    value.size = static_cast<std::uint32_t>(size + text.size());
    set_large(value);
}

void RunText::shrink_to_fit()
{
    if (!is_small() && capacity() > size())
        replace_with_copy(*this);
}

std::ostream& operator<<(std::ostream& out, const RunText& text) { return out << std::string_view(text); }

// Counted like a shared pointer's control block: documents are built on the preview's worker and
// read and dropped on the frame loop.
struct SharedText::Node {
    std::atomic<std::size_t> count { 1 };
    const std::string text;
};

SharedText::SharedText(std::string text) : m_node(text.empty() ? nullptr : new Node { .text = std::move(text) }) { }

SharedText::SharedText(const SharedText& other) noexcept : m_node(other.m_node)
{
    if (m_node)
        m_node->count.fetch_add(1, std::memory_order_relaxed);
}

SharedText& SharedText::operator=(const SharedText& other) noexcept
{
    Node* const node = other.m_node; // read first: other may be this
    if (node)
        node->count.fetch_add(1, std::memory_order_relaxed);
    release();
    m_node = node;
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept
{
    if (this != &other) {
        release();
        m_node = std::exchange(other.m_node, nullptr);
    }
    return *this;
}

void SharedText::release() noexcept
{
    if (m_node && m_node->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_node;
    m_node = nullptr;
}

const std::string& SharedText::str() const
{
    static const std::string none;
    return m_node ? m_node->text : none;
}

const char* block_kind_name(BlockKind kind)
{
    switch (kind) {
    case BlockKind::Paragraph:
        return "Paragraph";
    case BlockKind::Heading1:
        return "Heading1";
    case BlockKind::Heading2:
        return "Heading2";
    case BlockKind::Heading3:
        return "Heading3";
    case BlockKind::Heading4:
        return "Heading4";
    case BlockKind::Heading5:
        return "Heading5";
    case BlockKind::Heading6:
        return "Heading6";
    case BlockKind::CodeBlock:
        return "CodeBlock";
    case BlockKind::Quote:
        return "Quote";
    case BlockKind::ListItem:
        return "ListItem";
    case BlockKind::HorizontalRule:
        return "HorizontalRule";
    case BlockKind::Table:
        return "Table";
    }
    return "Unknown";
}

std::string dump_runs(const std::vector<Run>& runs, int indent)
{
    std::string out;
    const Run* previous = nullptr;
    for (const Run& run : runs) {
        append_run(out, run, previous, indent);
        previous = &run;
    }
    return out;
}

std::string dump_blocks(const std::vector<Block>& blocks)
{
    std::string out;
    for (const Block& block : blocks) {
        out += block_kind_name(block.kind);
        if (block.align == Align::Center)
            out += " align=center";
        if (block.align == Align::Right)
            out += " align=right";
        if (!block.language.empty()) {
            out += " language=";
            append_quoted(out, block.language);
        }
        if (block.depth != 0)
            out += " depth=" + std::to_string(block.depth);
        if (block.ordered)
            out += " ordered";
        if (block.number != 0)
            out += " number=" + std::to_string(block.number);
        if (block.list_start)
            out += " list_start";
        out += '\n';
        out += dump_runs(block.runs, 2);
        for (const Row& row : block.rows) {
            out += row.header ? "  row header\n" : "  row\n";
            for (const auto& cell : row.cells) {
                out += "    cell\n";
                out += dump_runs(cell, 6);
            }
        }
    }
    return out;
}

}
