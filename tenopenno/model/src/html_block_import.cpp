// Raw HTML blocks to document blocks: one forward scan with a little state and no element tree.
// Block tags start and end blocks, table tags gather a table, inline tags go to the inline tag
// handler, and the content of script-like elements is dropped. Malformed HTML never fails: an
// unterminated comment ends the scan, an unterminated tag runs to the end of the text.
#include "html_block_builder.hpp"

#include <array>
#include <climits>
#include <utility>

namespace tenopenno {

namespace {

constexpr std::array<std::string_view, 31> inline_tag_names { "b", "strong", "i", "em", "u", "ins", "s", "strike",
    "del", "code", "kbd", "samp", "tt", "var", "mark", "sub", "sup", "small", "big", "a", "span", "font", "q", "cite",
    "abbr", "dfn", "img", "wbr", "time", "bdi", "bdo" };

constexpr std::array<std::string_view, 6> skipped_elements { "script", "style", "title", "head", "template",
    "noscript" };

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::string_view candidate : names)
        if (candidate == name)
            return true;
    return false;
}

std::int32_t clamp_to_int32(long value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// End of the tag that starts at `pos` (one past its ">"): quoted text may hold ">".
std::size_t tag_end(std::string_view html, std::size_t pos)
{
    std::size_t i = pos + 1;
    while (i < html.size()) {
        char c = html[i];
        if (c == '>')
            return i + 1;
        if (c == '\'' || c == '"') {
            std::size_t close = html.find(c, i + 1);
            if (close == std::string_view::npos)
                return html.size();
            i = close + 1;
            continue;
        }
        ++i;
    }
    return html.size();
}

// One past the first ">" at or after `from`, or the end of the text.
std::size_t after_gt(std::string_view html, std::size_t from)
{
    if (from == std::string_view::npos)
        return html.size();
    std::size_t gt = html.find('>', from);
    return gt == std::string_view::npos ? html.size() : gt + 1;
}

}

std::size_t find_closing_tag(std::string_view html, std::string_view name, std::size_t from)
{
    const std::size_t needle = name.size() + 2;
    if (from > html.size() || html.size() - from < needle)
        return std::string_view::npos;
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 1)) {
        if (html.size() - at < needle)
            return std::string_view::npos;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = lower(html[at + 2 + k]) == name[k];
        if (same)
            return at;
    }
    return std::string_view::npos;
}

std::vector<Run>* HtmlBlockBuilder::current_cell()
{
    if (!in_table || !table_open || row_index < 0 || static_cast<std::size_t>(row_index) >= table.rows.size())
        return nullptr;
    Row& row = table.rows[static_cast<std::size_t>(row_index)];
    if (cell_index < 0 || static_cast<std::size_t>(cell_index) >= row.cells.size())
        return nullptr;
    return &row.cells[static_cast<std::size_t>(cell_index)];
}

void HtmlBlockBuilder::start_block(BlockKind kind, Align align)
{
    open_block = Block {};
    open_block.kind = kind;
    open_block.align = align;
    block_open = true;
}

void HtmlBlockBuilder::flush()
{
    auto& runs = open_block.runs;
    auto blank = [](std::string_view text) {
        for (char c : text)
            if (!is_html_space(c))
                return false;
        return true;
    };
    while (!runs.empty() && !runs.back().image && blank(runs.back().text))
        runs.pop_back();
    if (!runs.empty()) {
        // Only a kept item uses up its list's start: after an empty one the next item starts it.
        if (open_block.kind == BlockKind::ListItem) {
            if (list_fresh.empty())
                loose_item_kept = true;
            else
                list_fresh.back() = false;
        }
        out->push_back(std::move(open_block));
    }
    open_block = Block {};
    block_open = false;
}

void HtmlBlockBuilder::append_run(Run run)
{
    std::vector<Run>* target = current_cell();
    if (target == nullptr) {
        if (!block_open)
            start_block(quote_depth >= 1 ? BlockKind::Quote : BlockKind::Paragraph, current_alignment());
        target = &open_block.runs;
    }
    if (!target->empty() && runs_merge(target->back(), run))
        target->back().text += run.text;
    else
        target->push_back(std::move(run));
}

void HtmlBlockBuilder::add_text(std::string_view text)
{
    std::string decoded = decode_entities(text);
    if (decoded.empty())
        return;
    const bool leading = is_html_space(decoded.front());
    const bool trailing = is_html_space(decoded.back());
    std::string core;
    core.reserve(decoded.size());
    bool pending_space = false;
    for (char c : decoded) {
        if (is_html_space(c)) {
            pending_space = !core.empty();
            continue;
        }
        if (pending_space)
            core += ' ';
        pending_space = false;
        core += c;
    }

    const std::vector<Run>* target = current_cell();
    if (target == nullptr && block_open)
        target = &open_block.runs;
    const bool needs_space = target != nullptr && !target->empty() && !target->back().text.empty()
        && !is_html_space(target->back().text.back());
    std::string text_out;
    if (!needs_space) {
        if (core.empty())
            return;
        text_out = std::move(core);
        if (trailing)
            text_out += ' ';
    } else if (core.empty()) {
        text_out = " ";
    } else {
        if (leading)
            text_out += ' ';
        text_out += core;
        if (trailing)
            text_out += ' ';
    }
    append_run(run_in_style(style, std::move(text_out)));
}

void HtmlBlockBuilder::add_image(const std::string& alt, const std::string& src)
{
    Run run = run_in_style(style, image_label(alt, src));
    run.image = true;
    run.image_src = SharedText(src);
    append_run(std::move(run));
}

void HtmlBlockBuilder::add_break(void* builder)
{
    auto* self = static_cast<HtmlBlockBuilder*>(builder);
    self->append_run(run_in_style(self->style, "\n"));
}

void HtmlBlockBuilder::on_text(void* builder, const std::string& text)
{
    static_cast<HtmlBlockBuilder*>(builder)->add_text(text);
}

void HtmlBlockBuilder::on_image(void* builder, const std::string& alt, const std::string& src)
{
    static_cast<HtmlBlockBuilder*>(builder)->add_image(alt, src);
}

namespace {

// Handlers of the block-level tags, one per element family; a tag missing from the table just
// ends the open block.
void heading_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    if (tag.closing) {
        b.close_open_block();
        return;
    }
    Align a = parse_alignment(tag, b.current_alignment());
    b.close_open_block();
    b.start_block(static_cast<BlockKind>(tag.name[1] - '0'), a);
}

void paragraph_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    if (tag.closing) {
        b.close_open_block();
        return;
    }
    Align a = parse_alignment(tag, b.current_alignment());
    b.close_open_block();
    b.start_block(BlockKind::Paragraph, a);
}

void break_tag(HtmlBlockBuilder& b, const HtmlTag&) { HtmlBlockBuilder::add_break(&b); }

void rule_tag(HtmlBlockBuilder& b, const HtmlTag&)
{
    b.close_open_block();
    Block rule;
    rule.kind = BlockKind::HorizontalRule;
    b.out->push_back(std::move(rule));
}

void aligning_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    b.close_open_block();
    if (tag.closing) {
        if (!b.align_stack.empty())
            b.align_stack.pop_back();
    } else {
        b.align_stack.push_back(tag.name == "center" ? Align::Center : parse_alignment(tag, b.current_alignment()));
    }
}

void summary_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    b.close_open_block();
    if (tag.closing)
        style_counter_down(b.style.bold);
    else
        style_counter_up(b.style.bold);
}

void quote_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    b.close_open_block();
    if (tag.closing)
        style_counter_down(b.quote_depth);
    else
        style_counter_up(b.quote_depth);
}

void list_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    b.close_open_block();
    if (!tag.closing) {
        long start = 1;
        for (const HtmlAttribute& attribute : tag.attributes) {
            if (attribute.name == "start") {
                start = read_c_long(attribute.value, 10);
                break;
            }
        }
        style_counter_up(b.list_depth);
        b.list_ordered.push_back(tag.name == "ol");
        b.list_counters.push_back(clamp_to_int32(start - 1));
        b.list_fresh.push_back(true);
    } else if (b.list_depth >= 1) {
        --b.list_depth;
        if (!b.list_ordered.empty())
            b.list_ordered.pop_back();
        if (!b.list_counters.empty())
            b.list_counters.pop_back();
        if (!b.list_fresh.empty())
            b.list_fresh.pop_back();
    }
}

void list_item_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    b.close_open_block();
    if (tag.closing)
        return;
    b.start_block(BlockKind::ListItem, b.current_alignment());
    b.open_block.depth = std::max(b.list_depth, 1);
    b.open_block.ordered = !b.list_ordered.empty() && b.list_ordered.back();
    b.open_block.list_start = b.list_fresh.empty() ? !b.loose_item_kept : b.list_fresh.back();
    if (b.open_block.ordered) {
        // Numbers stop at the top of the range rather than wrapping.
        style_counter_up(b.list_counters.back());
        b.open_block.number = b.list_counters.back();
    }
}

void table_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    if (!tag.closing) {
        b.close_open_block();
        b.in_table = b.table_open = true;
        b.table = Block {};
        b.table.kind = BlockKind::Table;
        b.row_index = b.cell_index = -1;
        b.in_thead = false;
    } else {
        if (b.in_table && b.table_open)
            b.out->push_back(std::move(b.table));
        b.in_table = b.table_open = b.in_thead = false;
        b.table = Block {};
        b.row_index = b.cell_index = -1;
    }
}

void table_head_tag(HtmlBlockBuilder& b, const HtmlTag& tag) { b.in_thead = !tag.closing; }

void table_body_tag(HtmlBlockBuilder& b, const HtmlTag&) { b.in_thead = false; }

void table_row_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    if (tag.closing) {
        b.cell_index = -1;
    } else if (b.in_table && b.table_open) {
        b.table.rows.push_back(Row { {}, b.in_thead });
        b.row_index = static_cast<std::int32_t>(b.table.rows.size() - 1);
        b.cell_index = -1;
    }
}

void table_cell_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    if (tag.closing) {
        b.cell_index = -1;
    } else if (b.in_table && b.table_open && b.row_index >= 0
        && static_cast<std::size_t>(b.row_index) < b.table.rows.size()) {
        Row& row = b.table.rows[static_cast<std::size_t>(b.row_index)];
        if (tag.name == "th")
            row.header = true;
        row.cells.emplace_back();
        b.cell_index = static_cast<std::int32_t>(row.cells.size() - 1);
    }
}

using BlockTagHandler = void (*)(HtmlBlockBuilder&, const HtmlTag&);

constexpr std::array<std::pair<std::string_view, BlockTagHandler>, 24> block_tag_handlers { {
    { "h1", heading_tag },
    { "h2", heading_tag },
    { "h3", heading_tag },
    { "h4", heading_tag },
    { "h5", heading_tag },
    { "h6", heading_tag },
    { "p", paragraph_tag },
    { "br", break_tag },
    { "hr", rule_tag },
    { "center", aligning_tag },
    { "div", aligning_tag },
    { "figure", aligning_tag },
    { "summary", summary_tag },
    { "blockquote", quote_tag },
    { "ul", list_tag },
    { "ol", list_tag },
    { "li", list_item_tag },
    { "table", table_tag },
    { "thead", table_head_tag },
    { "tbody", table_body_tag },
    { "tfoot", table_body_tag },
    { "tr", table_row_tag },
    { "th", table_cell_tag },
    { "td", table_cell_tag },
} };

// Applies one block-level (non-inline) tag.
void dispatch_block_tag(HtmlBlockBuilder& b, const HtmlTag& tag)
{
    for (const auto& [name, handler] : block_tag_handlers) {
        if (name == tag.name) {
            handler(b, tag);
            return;
        }
    }
    // Sectioning elements and unknown tags end the open block.
    b.close_open_block();
}

}

void import_html_block(std::string_view html, std::vector<Block>* out)
{
    HtmlBlockBuilder b;
    b.out = out;
    InlineHtmlSink sink { &b.style, &b, &HtmlBlockBuilder::on_text, &HtmlBlockBuilder::on_image,
        &HtmlBlockBuilder::add_break };

    std::size_t pos = 0;
    while (pos < html.size()) {
        if (html[pos] != '<') {
            std::size_t next = html.find('<', pos);
            if (next == std::string_view::npos)
                next = html.size();
            b.add_text(html.substr(pos, next - pos));
            pos = next;
            continue;
        }
        if (html.substr(pos, 4) == "<!--") {
            std::size_t close = html.find("-->", pos + 4);
            if (close == std::string_view::npos)
                break;
            pos = close + 3;
            continue;
        }
        if (pos + 1 == html.size()) {
            b.add_text("<");
            ++pos;
            continue;
        }
        char next = html[pos + 1];
        if (next == '!') {
            std::size_t close = html.find('>', pos);
            if (close == std::string_view::npos)
                break;
            pos = close + 1;
            continue;
        }
        bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        if (!letter && next != '/') {
            b.add_text("<");
            ++pos;
            continue;
        }

        std::size_t end = tag_end(html, pos);
        std::string_view tag_text = html.substr(pos, end - pos);
        HtmlTag tag = parse_html_tag(tag_text);
        pos = end;
        if (tag.name.empty())
            continue;
        if (!tag.closing && is_one_of(skipped_elements, tag.name)) {
            pos = after_gt(html, find_closing_tag(html, tag.name, end));
            continue;
        }
        if (!tag.closing && tag.name == "pre") {
            std::size_t close = find_closing_tag(html, "pre", end);
            html_pre_block(html, end, close == std::string_view::npos ? html.size() : close, tag, b);
            pos = after_gt(html, close);
            continue;
        }
        if (is_one_of(inline_tag_names, tag.name)) {
            handle_inline_html(tag_text, sink);
            continue;
        }
        dispatch_block_tag(b, tag);
    }

    if (b.in_table && b.table_open)
        b.out->push_back(std::move(b.table));
    b.close_open_block();
}

}
