// Markdown to blocks. md4c calls the five callbacks of a DocumentBuilder that lives for one parse;
// the builder keeps one pending block and flattens quotes, lists and tables into the block list.
// Raw HTML blocks are captured whole and handed to the HTML block importer; inline HTML tags go to
// the inline tag handler with this builder as their sink.
#include "tenopenno/markdown_parser.hpp"

#include "tenopenno/html_import.hpp"

#include <md4c.h>

#include <array>
#include <climits>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tenopenno {

namespace {

struct MarkdownEntity {
    std::string_view entity;
    std::string_view bytes;
};

// Markdown text decodes only these names (and numeric references); other names stay as written.
constexpr std::array<MarkdownEntity, 12> markdown_entities { {
    { "&lt;", "<" },
    { "&gt;", ">" },
    { "&amp;", "&" },
    { "&quot;", "\"" },
    { "&apos;", "'" },
    { "&nbsp;", "\xC2\xA0" },
    { "&copy;", "\xC2\xA9" },
    { "&reg;", "\xC2\xAE" },
    { "&trade;", "\xE2\x84\xA2" },
    { "&mdash;", "\xE2\x80\x94" },
    { "&ndash;", "\xE2\x80\x93" },
    { "&hellip;", "\xE2\x80\xA6" },
} };

std::string decode_markdown_entity(std::string_view entity)
{
    for (const MarkdownEntity& known : markdown_entities)
        if (known.entity == entity)
            return std::string(known.bytes);
    if (entity.size() >= 4 && entity.starts_with("&#") && entity.back() == ';') {
        std::string_view body = entity.substr(2, entity.size() - 3);
        long value = (body.size() > 0 && (body[0] == 'x' || body[0] == 'X')) ? read_c_long(body.substr(1), 16)
                                                                             : read_c_long(body, 10);
        if (value > 0) {
            std::string out;
            append_utf8(out, value);
            return out;
        }
    }
    return std::string(entity);
}

std::string text_from_md(const MD_CHAR* text, MD_SIZE size)
{
    if (text == nullptr || size == 0)
        return {};
    return decode_entities(std::string_view(text, size));
}

// Every text md4c reports is a piece of the document or one of its short fixed strings, so none
// can be longer than the document. md4c 0.4.8 reads uninitialised memory on some malformed input
// and may then report a wild size; such a text is dropped rather than copied.
bool plausible_size(MD_SIZE size, std::size_t document_size) { return size <= document_size; }

class DocumentBuilder {
public:
    DocumentBuilder(std::vector<Block>* out, std::size_t document_size) : out_(out), document_size_(document_size) { }

    static int enter_block(MD_BLOCKTYPE type, void* detail, void* user)
    {
        return guarded(user, [&](DocumentBuilder& self) { self.on_enter_block(type, detail); });
    }
    static int leave_block(MD_BLOCKTYPE type, void*, void* user)
    {
        return guarded(user, [&](DocumentBuilder& self) { self.on_leave_block(type); });
    }
    static int enter_span(MD_SPANTYPE type, void* detail, void* user)
    {
        return guarded(user, [&](DocumentBuilder& self) { self.on_enter_span(type, detail); });
    }
    static int leave_span(MD_SPANTYPE type, void*, void* user)
    {
        return guarded(user, [&](DocumentBuilder& self) { self.on_leave_span(type); });
    }
    static int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
    {
        return guarded(user, [&](DocumentBuilder& self) {
            if (text != nullptr && plausible_size(size, self.document_size_))
                self.on_text(type, std::string_view(text, size));
        });
    }

    // True when the document was built whole: no callback failed.
    bool finish()
    {
        if (!failure_ && has_pending_)
            guard([&] { flush_block(); });
        return !failure_;
    }

private:
    // md4c is C: nothing may be thrown through it. A callback that throws (an allocation that
    // fails) keeps its exception and returns non-zero, which makes md4c stop; parse then fails.
    template <typename Body>
    void guard(Body&& body)
    {
        try {
            body();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    template <typename Body>
    static int guarded(void* user, Body&& body)
    {
        auto& self = *static_cast<DocumentBuilder*>(user);
        if (self.failure_)
            return 1;
        self.guard([&] { body(self); });
        return self.failure_ ? 1 : 0;
    }

    static bool is_container(MD_BLOCKTYPE type)
    {
        return type == MD_BLOCK_QUOTE || type == MD_BLOCK_LI || type == MD_BLOCK_TH || type == MD_BLOCK_TD;
    }

    void flush_first()
    {
        if (has_pending_)
            flush_block();
    }

    void flush_block()
    {
        out_->push_back(std::move(pending_));
        pending_ = Block {};
        has_pending_ = false;
    }

    void start_pending(BlockKind kind)
    {
        pending_.kind = kind;
        has_pending_ = true;
    }

    bool pending_is_table() const { return has_pending_ && pending_.kind == BlockKind::Table; }

    // The cells of the table row being read, or null outside one.
    std::vector<std::vector<Run>>* open_row_cells()
    {
        if (!in_table_ || !pending_is_table() || row_index_ < 0
            || static_cast<std::size_t>(row_index_) >= pending_.rows.size())
            return nullptr;
        return &pending_.rows[static_cast<std::size_t>(row_index_)].cells;
    }

    void on_enter_block(MD_BLOCKTYPE type, void* detail)
    {
        block_types_.push_back(type);
        if (is_container(type))
            ++open_containers_;
        switch (type) {
        case MD_BLOCK_QUOTE:
            flush_first();
            start_pending(BlockKind::Quote);
            break;
        case MD_BLOCK_UL:
            ++list_depth_;
            list_ordered_.push_back(false);
            list_counters_.push_back(0);
            break;
        case MD_BLOCK_OL: {
            ++list_depth_;
            list_ordered_.push_back(true);
            unsigned start = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
            list_counters_.push_back(
                start > static_cast<unsigned>(INT32_MAX) ? INT32_MAX - 1 : static_cast<std::int32_t>(start) - 1);
            break;
        }
        case MD_BLOCK_LI:
            flush_first();
            start_pending(BlockKind::ListItem);
            pending_.depth = list_depth_;
            if (!list_ordered_.empty()) {
                pending_.ordered = list_ordered_.back();
                if (pending_.ordered) {
                    style_counter_up(list_counters_.back());
                    pending_.number = list_counters_.back();
                }
            }
            break;
        case MD_BLOCK_HR: {
            flush_first();
            Block rule;
            rule.kind = BlockKind::HorizontalRule;
            out_->push_back(std::move(rule));
            break;
        }
        case MD_BLOCK_H: {
            flush_first();
            unsigned level = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
            start_pending(level >= 1 && level <= 5 ? static_cast<BlockKind>(level) : BlockKind::Heading6);
            break;
        }
        case MD_BLOCK_CODE: {
            flush_first();
            start_pending(BlockKind::CodeBlock);
            const auto* code = static_cast<const MD_BLOCK_CODE_DETAIL*>(detail);
            if (code->lang.text != nullptr && code->lang.size > 0 && plausible_size(code->lang.size, document_size_))
                pending_.language.assign(code->lang.text, code->lang.size);
            break;
        }
        case MD_BLOCK_HTML:
            flush_first();
            in_html_block_ = true;
            html_text_.clear();
            break;
        case MD_BLOCK_P:
            if (in_table_)
                break;
            if (has_pending_ && (pending_.kind == BlockKind::Quote || pending_.kind == BlockKind::ListItem)) {
                // Paragraphs of one quote or list item share its block, separated by a blank line.
                if (!pending_.runs.empty()) {
                    Run separator;
                    separator.text = "\n\n";
                    pending_.runs.push_back(std::move(separator));
                }
                break;
            }
            flush_first();
            start_pending(BlockKind::Paragraph);
            break;
        case MD_BLOCK_TABLE:
            flush_first();
            start_pending(BlockKind::Table);
            in_table_ = true;
            in_thead_ = false;
            row_index_ = cell_index_ = -1;
            break;
        case MD_BLOCK_THEAD:
            in_thead_ = true;
            break;
        case MD_BLOCK_TBODY:
            in_thead_ = false;
            break;
        case MD_BLOCK_TR:
            if (in_table_ && pending_is_table()) {
                pending_.rows.push_back(Row { {}, in_thead_ });
                row_index_ = static_cast<std::int32_t>(pending_.rows.size() - 1);
                cell_index_ = -1;
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (auto* cells = open_row_cells()) {
                cells->emplace_back();
                cell_index_ = static_cast<std::int32_t>(cells->size() - 1);
            }
            break;
        default:
            break;
        }
    }

    void on_leave_block(MD_BLOCKTYPE type)
    {
        if (!block_types_.empty()) {
            if (is_container(block_types_.back()))
                --open_containers_;
            block_types_.pop_back();
        }
        switch (type) {
        case MD_BLOCK_QUOTE:
        case MD_BLOCK_LI:
        case MD_BLOCK_H:
        case MD_BLOCK_CODE:
            flush_first();
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            --list_depth_;
            if (!list_ordered_.empty())
                list_ordered_.pop_back();
            if (!list_counters_.empty())
                list_counters_.pop_back();
            break;
        case MD_BLOCK_HTML:
            import_html_block(html_text_, out_);
            in_html_block_ = false;
            html_text_.clear();
            break;
        case MD_BLOCK_P:
            // Inside a quote, list item or table cell the paragraph stays pending.
            if (open_containers_ == 0)
                flush_first();
            break;
        case MD_BLOCK_TABLE:
            in_table_ = false;
            row_index_ = cell_index_ = -1;
            flush_first();
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            in_thead_ = false;
            break;
        case MD_BLOCK_TR:
            row_index_ = cell_index_ = -1;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            cell_index_ = -1;
            break;
        default:
            break;
        }
    }

    void on_enter_span(MD_SPANTYPE type, void* detail)
    {
        switch (type) {
        case MD_SPAN_EM:
            style_counter_up(style_.italic);
            break;
        case MD_SPAN_STRONG:
            style_counter_up(style_.bold);
            break;
        case MD_SPAN_CODE:
            style_counter_up(style_.code);
            break;
        case MD_SPAN_DEL:
            style_counter_up(style_.strike);
            break;
        case MD_SPAN_A:
            style_.push_link(text_from_md(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href));
            break;
        case MD_SPAN_IMG:
            in_image_ = true;
            image_alt_.clear();
            image_src_ = text_from_md(static_cast<const MD_SPAN_IMG_DETAIL*>(detail)->src);
            break;
        default:
            break;
        }
    }

    void on_leave_span(MD_SPANTYPE type)
    {
        switch (type) {
        case MD_SPAN_EM:
            style_counter_down(style_.italic);
            break;
        case MD_SPAN_STRONG:
            style_counter_down(style_.bold);
            break;
        case MD_SPAN_CODE:
            style_counter_down(style_.code);
            break;
        case MD_SPAN_DEL:
            style_counter_down(style_.strike);
            break;
        case MD_SPAN_A:
            style_.pop_link();
            break;
        case MD_SPAN_IMG:
            in_image_ = false;
            add_image(image_alt_, image_src_);
            image_alt_.clear();
            image_src_.clear();
            break;
        default:
            break;
        }
    }

    void on_text(MD_TEXTTYPE type, std::string_view bytes)
    {
        if (in_html_block_) {
            capture_html(type, bytes);
            return;
        }
        switch (type) {
        case MD_TEXT_NULLCHAR:
            add_text("\xEF\xBF\xBD");
            break;
        case MD_TEXT_BR:
            add_text("\n");
            break;
        case MD_TEXT_SOFTBR:
            add_text(" ");
            break;
        case MD_TEXT_ENTITY:
            add_text(decode_markdown_entity(bytes));
            break;
        case MD_TEXT_HTML: {
            InlineHtmlSink sink { &style_, this, &on_html_text, &on_html_image, &on_html_break };
            handle_inline_html(bytes, sink);
            break;
        }
        default:
            add_text(bytes);
            break;
        }
    }

    // md4c reports a NUL byte in a raw HTML block twice: as a NUL text, and again as the first
    // byte of the next text. Keep one, as U+FFFD like NULs elsewhere, so no run carries a NUL.
    void capture_html(MD_TEXTTYPE type, std::string_view bytes)
    {
        if (type == MD_TEXT_NULLCHAR) {
            html_text_ += "\xEF\xBF\xBD";
            nul_repeats_ = true;
            return;
        }
        if (nul_repeats_ && bytes.starts_with('\0'))
            bytes.remove_prefix(1);
        nul_repeats_ = false;
        for (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos; nul = bytes.find('\0')) {
            html_text_.append(bytes.substr(0, nul));
            html_text_ += "\xEF\xBF\xBD";
            bytes.remove_prefix(nul + 1);
        }
        html_text_.append(bytes);
    }

    static void on_html_text(void* context, const std::string& text)
    {
        static_cast<DocumentBuilder*>(context)->add_text(text);
    }
    static void on_html_image(void* context, const std::string& alt, const std::string& src)
    {
        static_cast<DocumentBuilder*>(context)->add_image(alt, src);
    }
    static void on_html_break(void* context) { static_cast<DocumentBuilder*>(context)->add_text("\n"); }

    // The run list text goes to: the current table cell, else the pending block, else a new
    // paragraph, so text never gets lost.
    std::vector<Run>* current_runs()
    {
        if (auto* cells = open_row_cells();
            cells && cell_index_ >= 0 && static_cast<std::size_t>(cell_index_) < cells->size())
            return &(*cells)[static_cast<std::size_t>(cell_index_)];
        if (!has_pending_) {
            pending_ = Block {};
            has_pending_ = true;
        }
        return &pending_.runs;
    }

    void add_text(std::string_view bytes)
    {
        if (in_image_) {
            // Whatever an image description holds becomes its label.
            image_alt_.append(bytes);
            return;
        }
        std::vector<Run>* runs = current_runs();
        Run run = run_in_style(style_, {});
        if (!runs->empty() && runs_merge(runs->back(), run)) {
            runs->back().text.append(bytes);
            return;
        }
        run.text.assign(bytes);
        runs->push_back(std::move(run));
    }

    void add_image(const std::string& alt, const std::string& src)
    {
        Run run = run_in_style(style_, image_label(alt, src));
        run.image = true;
        run.image_src = src;
        current_runs()->push_back(std::move(run));
    }

    // The text of an md4c attribute (link target, image source) with its entities decoded.
    std::string text_from_md(const MD_ATTRIBUTE& attribute) const
    {
        if (!plausible_size(attribute.size, document_size_))
            return {};
        return tenopenno::text_from_md(attribute.text, attribute.size);
    }

    std::vector<Block>* out_;
    std::size_t document_size_;
    std::vector<MD_BLOCKTYPE> block_types_;
    int open_containers_ = 0; // quotes, list items and table cells on block_types_
    std::vector<bool> list_ordered_;
    std::vector<std::int32_t> list_counters_;
    std::int32_t list_depth_ = 0;
    Block pending_;
    bool has_pending_ = false;
    InlineStyle style_;
    bool in_html_block_ = false;
    std::string html_text_;
    bool nul_repeats_ = false;
    bool in_image_ = false;
    std::string image_alt_;
    std::string image_src_;
    bool in_table_ = false;
    bool in_thead_ = false;
    std::exception_ptr failure_;
    std::int32_t row_index_ = -1;
    std::int32_t cell_index_ = -1;
};

}

bool MarkdownParser::parse(std::string_view text, std::vector<Block>* out) const
{
    out->clear();
    // One leading byte-order mark is no text: left in, it would hide a first heading.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (text.size() > UINT32_MAX)
        return false; // md4c sizes are 32-bit
    DocumentBuilder builder(out, text.size());
    MD_PARSER parser {};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
    parser.enter_block = &DocumentBuilder::enter_block;
    parser.leave_block = &DocumentBuilder::leave_block;
    parser.enter_span = &DocumentBuilder::enter_span;
    parser.leave_span = &DocumentBuilder::leave_span;
    parser.text = &DocumentBuilder::text;
    // md4c may look a few bytes past the end of its input; it gets a copy followed by zeros, so
    // such a read stays inside our own buffer and sees only NULs, while the length stays exact.
    constexpr std::size_t padding = 64;
    std::string padded;
    padded.reserve(text.size() + padding);
    padded.append(text);
    padded.append(padding, '\0');
    const int result = md_parse(padded.data(), static_cast<MD_SIZE>(text.size()), &parser, &builder);
    const bool whole = builder.finish();
    return result == 0 && whole;
}

bool MarkdownParser::parse_file(const std::string& path, std::vector<Block>* out) const
{
    // Only regular files: a directory or a FIFO would "open" and then read as nothing or block.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad())
        return false;
    return parse(bytes.str(), out);
}

}
