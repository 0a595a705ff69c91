// The print page. Built in memory in one pass over the blocks; code blocks are highlighted line
// by line as they are written. Document text is escaped everywhere it lands; link targets are
// also checked, since a javascript: link in a page opened from file:// would run when clicked.
#include "tenopenno/html_export.hpp"

#include "tenopenno/highlight.hpp"

#include <array>
#include <cstdio>

namespace tenopenno {

namespace {

void append_escaped(std::string& out, std::string_view text, bool newline_as_break)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* replacement = nullptr;
        switch (text[i]) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            replacement = "&quot;";
            break;
        case '\'':
            replacement = "&#39;";
            break;
        case '\n':
            if (newline_as_break)
                replacement = "<br>\n";
            break;
        default:
            break;
        }
        if (replacement == nullptr)
            continue;
        out.append(text.substr(start, i - start));
        out += replacement;
        start = i + 1;
    }
    out.append(text.substr(start));
}

void append_color(std::string& out, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    static constexpr char hex[] = "0123456789abcdef";
    const char bytes[7] = { '#', hex[r >> 4], hex[r & 15], hex[g >> 4], hex[g & 15], hex[b >> 4], hex[b & 15] };
    out.append(bytes, 7);
}

std::string slot(const Theme& theme, ThemeColor color)
{
    const Rgba& c = theme[color];
    return css_color(c.r, c.g, c.b);
}

// A URL as a browser reads it: tabs and line breaks anywhere are ignored, controls and spaces
// around it dropped.
std::string browser_url(std::string_view text)
{
    std::string cleaned;
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r')
            cleaned += c;
    std::size_t begin = 0;
    while (begin < cleaned.size() && static_cast<unsigned char>(cleaned[begin]) <= 0x20)
        ++begin;
    std::size_t end = cleaned.size();
    while (end > begin && static_cast<unsigned char>(cleaned[end - 1]) <= 0x20)
        --end;
    return cleaned.substr(begin, end - begin);
}

// The URL's scheme in lower case; "" for a relative URL ("a b:c" and "../a:b" have none).
std::string url_scheme(std::string_view url)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (url.empty() || !letter(url[0]))
        return {};
    std::size_t i = 1;
    while (i < url.size()
        && (letter(url[i]) || (url[i] >= '0' && url[i] <= '9') || url[i] == '+' || url[i] == '-' || url[i] == '.'))
        ++i;
    if (i == url.size() || url[i] != ':')
        return {};
    std::string scheme;
    for (char c : url.substr(0, i))
        scheme += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return scheme;
}

// An image source for the page: a path relative to the document is made absolute under
// image_base, since the page is not written beside the document.
void append_image_src(std::string& out, const std::string& src, std::string_view image_base)
{
    if (!image_base.empty()) {
        const std::string url = browser_url(src);
        if (!url.empty() && url[0] != '/' && url[0] != '\\' && url_scheme(url).empty()) {
            append_escaped(out, image_base, false);
            append_escaped(out, url, false);
            return;
        }
    }
    append_escaped(out, src, false);
}

// A run with its style wrappers; links are written around it by append_runs.
void append_run(std::string& out, const Run& run, std::string_view image_base)
{
    if (run.image) {
        out += "<img src=\"";
        append_image_src(out, run.image_src.str(), image_base);
        out += "\" alt=\"";
        append_escaped(out, run.text, false);
        out += "\">";
        return;
    }
    // Wrappers from the outside in; the closing tags come in the reverse order.
    if (run.has_color) {
        out += "<span style=\"color:";
        append_color(out, run.color.r, run.color.g, run.color.b);
        out += "\">";
    }
    if (run.bold)
        out += "<strong>";
    if (run.italic)
        out += "<em>";
    if (run.mark)
        out += "<mark>";
    if (run.underline)
        out += "<u>";
    if (run.strike)
        out += "<del>";
    if (run.code)
        out += "<code>";
    append_escaped(out, run.text, true);
    if (run.code)
        out += "</code>";
    if (run.strike)
        out += "</del>";
    if (run.underline)
        out += "</u>";
    if (run.mark)
        out += "</mark>";
    if (run.italic)
        out += "</em>";
    if (run.bold)
        out += "</strong>";
    if (run.has_color)
        out += "</span>";
}

// The runs of one link share its address: one <a> goes around all of them, so a long address
// over many styled words is checked and written once, not once per word. Images stay unlinked.
void append_runs(std::string& out, const std::vector<Run>& runs, std::string_view image_base)
{
    std::size_t i = 0;
    while (i < runs.size()) {
        const Run& first = runs[i];
        std::size_t end = i + 1;
        if (!first.image && !first.href.empty())
            while (end < runs.size() && !runs[end].image && runs[end].href.shares_with(first.href))
                ++end;
        const bool link = !first.image && !first.href.empty() && exportable_link(first.href.str());
        if (link) {
            out += "<a href=\"";
            append_escaped(out, first.href.str(), false);
            out += "\">";
        }
        for (; i < end; ++i)
            append_run(out, runs[i], image_base);
        if (link)
            out += "</a>";
    }
}

const char* align_attribute(Align align)
{
    switch (align) {
    case Align::Center:
        return " style=\"text-align:center\"";
    case Align::Right:
        return " style=\"text-align:right\"";
    case Align::Left:
        break;
    }
    return "";
}

// Code tokens name their colour by a one-letter class (the rules are in the head): a style
// attribute on every token made the page several times the size of the document.
struct TokenClass {
    ThemeColor slot;
    const char* name;
};
constexpr TokenClass token_classes[] = {
    { ThemeColor::Keyword, "k" },
    { ThemeColor::String, "s" },
    { ThemeColor::Number, "n" },
    { ThemeColor::Comment, "c" },
    { ThemeColor::Function, "f" },
    { ThemeColor::Type, "t" },
    { ThemeColor::Builtin, "b" },
    { ThemeColor::Operator, "o" },
};

// The class of a token's colour; nullptr for plain code text, which takes the colour of the block.
const char* token_class(ThemeColor slot)
{
    for (const TokenClass& entry : token_classes)
        if (entry.slot == slot)
            return entry.name;
    return nullptr;
}

void append_head(std::string& out, const Theme& theme, std::string_view title)
{
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>";
    append_escaped(out, title, false);
    out += "</title>\n<style>\n";
    out += "html,body { margin: 0; padding: 0; }\n";
    out += "body { font-family: -apple-system, 'Segoe UI', Cantarell, 'Helvetica Neue', Arial, sans-serif; background: "
        + slot(theme, ThemeColor::Background) + "; color: " + slot(theme, ThemeColor::Text)
        + "; max-width: 48em; margin: 2em auto; padding: 0 1.5em; line-height: 1.55; }\n";
    for (int level = 1; level <= 6; ++level) {
        auto color = static_cast<ThemeColor>(static_cast<std::uint32_t>(ThemeColor::Heading1) + level - 1);
        out += "h" + std::to_string(level) + " { color: " + slot(theme, color) + "; }\n";
    }
    out += "pre { background: " + slot(theme, ThemeColor::CodeBackground) + "; border: 1px solid "
        + slot(theme, ThemeColor::Border)
        + "; padding: 0.75em 1em; overflow-x: auto; border-radius: 4px; font-family: 'JetBrains Mono', "
          "ui-monospace, Menlo, Consolas, monospace; font-size: 0.92em; line-height: 1.45; white-space: pre; }\n";
    out += "code { background: " + slot(theme, ThemeColor::InlineCodeBackground)
        + "; color: " + slot(theme, ThemeColor::InlineCodeText)
        + "; padding: 1px 4px; border-radius: 3px; font-family: 'JetBrains Mono', ui-monospace, Menlo, Consolas, "
          "monospace; font-size: 0.92em; }\n";
    out += "pre code { background: none; color: " + slot(theme, ThemeColor::CodeText)
        + "; padding: 0; border-radius: 0; font-size: 1em; }\n";
    for (const TokenClass& entry : token_classes)
        out += std::string("pre .") + entry.name + " { color: " + slot(theme, entry.slot) + "; }\n";
    out += "blockquote { border-left: 4px solid " + slot(theme, ThemeColor::QuoteBar)
        + "; color: " + slot(theme, ThemeColor::QuoteText) + "; padding: 0.2em 1em; margin: 1em 0; }\n";
    out += "hr { border: none; border-top: 1px solid " + slot(theme, ThemeColor::Rule) + "; margin: 2em 0; }\n";
    out += "table { border-collapse: collapse; margin: 1em 0; width: 100%; font-size: 0.95em; }\n";
    out += "th, td { border: 1px solid " + slot(theme, ThemeColor::Border)
        + "; padding: 6px 10px; text-align: left; vertical-align: top; }\n";
    out += "thead { background: " + slot(theme, ThemeColor::CodeBackground) + "; }\n";
    out += "ul, ol { padding-left: 1.6em; }\n";
    out += "li { margin: 0.2em 0; }\n";
    out += "@media print {\n  body { max-width: none; margin: 0; padding: 0; background: white; }\n"
           "  pre, blockquote, table { page-break-inside: avoid; }\n  h1, h2, h3 { page-break-after: avoid; }\n}\n";
    out += "</style>\n";
    out += "<script>window.addEventListener('load',function(){setTimeout(function(){window.print();},250);});"
           "</script>\n";
    out += "</head><body>\n";
}

void append_code_block(std::string& out, const Block& block, const Theme& theme)
{
    std::string text;
    for (const Run& run : block.runs)
        text += run.text;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    out += "<pre";
    if (!block.language.empty()) {
        out += " data-lang=\"";
        append_escaped(out, block.language, false);
        out += "\"";
    }
    out += "><code>";
    std::string_view rest = text;
    bool first = true;
    while (true) {
        std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        if (!first)
            out += '\n';
        first = false;
        for (const Token& token : highlight_line(line, block.language, theme)) {
            const char* name = token_class(token.slot);
            if (name == nullptr) {
                append_escaped(out, token.text, false);
                continue;
            }
            out += "<span class=";
            out += name;
            out += ">";
            append_escaped(out, token.text, false);
            out += "</span>";
        }
        if (newline == std::string_view::npos)
            break;
        rest.remove_prefix(newline + 1);
    }
    out += "</code></pre>\n";
}

std::size_t runs_size_hint(const std::vector<Run>& runs)
{
    std::size_t bytes = 0;
    const SharedText* last_href = nullptr;
    for (const Run& run : runs) {
        bytes += 2 * run.text.size() + run.image_src.str().size() + 96;
        if (last_href == nullptr || !run.href.shares_with(*last_href))
            bytes += run.href.str().size();
        last_href = &run.href;
    }
    return bytes;
}

// Room for the whole page at once: a page of megabytes grown by doubling is copied again and
// again. Generous on purpose, since pages of a large reservation that are never written cost
// nothing. Highlighted code takes the most: a span around every few characters.
std::size_t html_size_hint(const std::vector<Block>& blocks)
{
    std::size_t bytes = 8192;
    for (const Block& block : blocks) {
        bytes += 64 + runs_size_hint(block.runs);
        if (block.kind == BlockKind::CodeBlock)
            for (const Run& run : block.runs)
                bytes += 8 * run.text.size();
        for (const Row& row : block.rows)
            for (const auto& cell : row.cells)
                bytes += 16 + runs_size_hint(cell);
    }
    return bytes;
}

// A run of consecutive list items as nested lists: a deeper item opens a list inside the item
// before it; an item that starts a list, or is of another kind, at the same depth starts a new list
// there. An ordered list that does not start at 1 says where it starts, so each list is numbered
// as the viewer numbers it. Returns the index after the run.
std::size_t append_lists(std::string& out, const std::vector<Block>& blocks, std::size_t first,
    std::string_view image_base)
{
    struct OpenList {
        std::int32_t depth;
        bool ordered;
        bool item_open;
    };
    std::vector<OpenList> open;
    auto close_list = [&] {
        if (open.back().item_open)
            out += "</li>\n";
        out += open.back().ordered ? "</ol>\n" : "</ul>\n";
        open.pop_back();
    };
    auto is_item = [&](std::size_t i) { return i < blocks.size() && blocks[i].kind == BlockKind::ListItem; };

    std::size_t i = first;
    for (; is_item(i); ++i) {
        const Block& item = blocks[i];
        while (!open.empty()
            && (open.back().depth > item.depth
                || (open.back().depth == item.depth && (item.list_start || open.back().ordered != item.ordered))))
            close_list();
        if (!open.empty() && open.back().depth == item.depth) {
            if (open.back().item_open)
                out += "</li>\n";
        } else {
            if (!item.ordered)
                out += "<ul>\n";
            else if (item.number == 1)
                out += "<ol>\n";
            else
                out += "<ol start=\"" + std::to_string(item.number) + "\">\n";
            open.push_back({ item.depth, item.ordered, false });
        }
        out += "  <li>";
        append_runs(out, item.runs, image_base);
        open.back().item_open = is_item(i + 1) && blocks[i + 1].depth > item.depth;
        out += open.back().item_open ? "\n" : "</li>\n";
    }
    while (!open.empty())
        close_list();
    return i;
}

void append_table(std::string& out, const Block& block, std::string_view image_base)
{
    out += "<table>\n";
    bool head_open = false;
    bool body_open = false;
    for (const Row& row : block.rows) {
        if (row.header) {
            if (body_open)
                out += "</tbody>\n";
            body_open = false;
            if (!head_open)
                out += "<thead>\n";
            head_open = true;
        } else {
            if (head_open)
                out += "</thead>\n";
            head_open = false;
            if (!body_open)
                out += "<tbody>\n";
            body_open = true;
        }
        const char* cell = row.header ? "th" : "td";
        out += "<tr>";
        for (const auto& runs : row.cells) {
            out += "<";
            out += cell;
            out += ">";
            append_runs(out, runs, image_base);
            out += "</";
            out += cell;
            out += ">";
        }
        out += "</tr>\n";
    }
    if (head_open)
        out += "</thead>\n";
    if (body_open)
        out += "</tbody>\n";
    out += "</table>\n";
}

}

std::string html_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, false);
    return out;
}

std::string css_color(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::string out;
    append_color(out, r, g, b);
    return out;
}

bool exportable_link(std::string_view href)
{
    // The scheme as a browser reads it: "java\tscript:" is javascript:. No scheme is a relative
    // path, a fragment or a query.
    const std::string scheme = url_scheme(browser_url(href));
    return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "file";
}

std::string runs_to_html(const std::vector<Run>& runs)
{
    std::string out;
    append_runs(out, runs, {});
    return out;
}

std::string document_to_html(const std::vector<Block>& blocks, const Theme& theme, std::string_view title,
    std::string_view image_base)
{
    std::string out;
    out.reserve(html_size_hint(blocks));
    append_head(out, theme, title);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        switch (block.kind) {
        case BlockKind::Paragraph:
            out += "<p";
            out += align_attribute(block.align);
            out += ">";
            append_runs(out, block.runs, image_base);
            out += "</p>\n";
            break;
        case BlockKind::Heading1:
        case BlockKind::Heading2:
        case BlockKind::Heading3:
        case BlockKind::Heading4:
        case BlockKind::Heading5:
        case BlockKind::Heading6: {
            const char level = static_cast<char>('0' + static_cast<int>(block.kind));
            out += "<h";
            out += level;
            out += align_attribute(block.align);
            out += ">";
            append_runs(out, block.runs, image_base);
            out += "</h";
            out += level;
            out += ">\n";
            break;
        }
        case BlockKind::Quote:
            out += "<blockquote>";
            append_runs(out, block.runs, image_base);
            out += "</blockquote>\n";
            break;
        case BlockKind::HorizontalRule:
            out += "<hr>\n";
            break;
        case BlockKind::ListItem:
            i = append_lists(out, blocks, i, image_base) - 1;
            break;
        case BlockKind::CodeBlock:
            append_code_block(out, block, theme);
            break;
        case BlockKind::Table:
            append_table(out, block, image_base);
            break;
        }
    }
    out += "</body></html>\n";
    return out;
}

}
