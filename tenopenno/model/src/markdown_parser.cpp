// Markdown to blocks. md4c calls the five callbacks of a DocumentBuilder that lives for one parse;
// the builder keeps one pending block and flattens quotes, lists and tables into the block list.
// Raw HTML blocks are captured whole and handed to the HTML block importer; inline HTML tags go to
// the inline tag handler with this builder as their sink.
#include "tenopenno/markdown_parser.hpp"

#include "tenopenno/html_import.hpp"

#include "teno_base/files.hpp"
#include "teno_base/memory.hpp"

#include <md4c.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <utility>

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

// Where the paragraph holding byte `from` ends at the latest: its next blank line, else the end.
std::size_t next_blank_line(std::string_view document, std::size_t from)
{
    for (std::size_t line_end = document.find('\n', from); line_end != std::string_view::npos;
         line_end = document.find('\n', line_end + 1)) {
        const std::size_t next = document.find_first_not_of(" \t\r", line_end + 1);
        if (next == std::string_view::npos)
            break;
        if (document[next] == '\n')
            return line_end;
    }
    return document.size();
}

// A paragraph's run list of this many runs has its final length estimated rather than doubled.
constexpr std::size_t runs_before_estimate = 1024;

class DocumentBuilder {
public:
    // `document` is md4c's input: the texts it reports point into it, so they tell how far it has got.
    // The blocks go to the sink as they are made; `out` holds the few not yet handed on.
    DocumentBuilder(std::vector<Block>* out, const BlockSink* sink, std::string_view document,
        const std::atomic<bool>* stop)
        : m_out(out)
        , m_sink(sink)
        , m_document(document)
        , m_stop(stop)
    {
    }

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
            if (text == nullptr || !plausible_size(size, self.m_document.size()))
                return;
            // Line breaks and NULs come as md4c's own strings, outside the document.
            const std::less_equal<const char*> not_after;
            const char* document = self.m_document.data();
            if (not_after(document, text) && not_after(text + size, document + self.m_document.size())) {
                self.m_text_start = static_cast<std::size_t>(text - document);
                self.m_text_end = self.m_text_start + size;
            }
            self.on_text(type, std::string_view(text, size));
        });
    }

    // True when the document was built whole: no callback failed and none was told to stop.
    bool finish()
    {
        if (!m_failure && !m_stopped && m_has_pending)
            guard([&] { flush_block(); });
        if (!m_failure && !m_stopped)
            guard([&] { hand_on(); });
        return !m_failure && !m_stopped;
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
            m_failure = std::current_exception();
        }
    }
    template <typename Body>
    static int guarded(void* user, Body&& body)
    {
        auto& self = *static_cast<DocumentBuilder*>(user);
        if (self.m_stop && self.m_stop->load(std::memory_order_relaxed))
            self.m_stopped = true;
        if (self.m_failure || self.m_stopped)
            return 1;
        self.guard([&] {
            body(self);
            self.hand_on();
        });
        return self.m_failure ? 1 : 0;
    }

    // The blocks made so far go to the sink.
    void hand_on()
    {
        if (m_out->empty())
            return;
        for (Block& block : *m_out)
            (*m_sink)(std::move(block));
        m_out->clear();
    }

    static bool is_container(MD_BLOCKTYPE type)
    {
        return type == MD_BLOCK_QUOTE || type == MD_BLOCK_LI || type == MD_BLOCK_TH || type == MD_BLOCK_TD;
    }

    void flush_first()
    {
        if (m_has_pending)
            flush_block();
    }

    // Text that md4c hands over a line at a time grew by doubling: what it did not use goes back,
    // or a document's paragraphs would hold up to twice their text.
    static void give_back_unused_text(std::vector<Run>& runs)
    {
        for (Run& run : runs)
            if (run.text.capacity() > run.text.size() + run.text.size() / 8)
                run.text.shrink_to_fit();
    }

    void flush_block()
    {
        // A list that doubled, or an estimate over the paragraph's real length, gives back what it
        // did not use: a document of many short runs would hold up to twice them.
        if (m_pending.runs.capacity() > m_pending.runs.size() + m_pending.runs.size() / 8)
            m_pending.runs.shrink_to_fit();
        give_back_unused_text(m_pending.runs);
        for (Row& row : m_pending.rows)
            for (std::vector<Run>& cell : row.cells)
                give_back_unused_text(cell);
        m_out->push_back(std::move(m_pending));
        m_pending = Block {};
        m_has_pending = false;
    }

    void start_pending(BlockKind kind)
    {
        m_pending.kind = kind;
        m_has_pending = true;
    }

    bool pending_is_table() const { return m_has_pending && m_pending.kind == BlockKind::Table; }

    // The cells of the table row being read, or null outside one.
    std::vector<std::vector<Run>>* open_row_cells()
    {
        if (!m_in_table || !pending_is_table() || m_row_index < 0
            || static_cast<std::size_t>(m_row_index) >= m_pending.rows.size())
            return nullptr;
        return &m_pending.rows[static_cast<std::size_t>(m_row_index)].cells;
    }

    void on_enter_block(MD_BLOCKTYPE type, void* detail)
    {
        m_block_types.push_back(type);
        if (is_container(type))
            ++m_open_containers;
        switch (type) {
        case MD_BLOCK_QUOTE:
            flush_first();
            start_pending(BlockKind::Quote);
            break;
        case MD_BLOCK_UL:
            ++m_list_depth;
            m_list_ordered.push_back(false);
            m_list_counters.push_back(0);
            m_list_fresh.push_back(true);
            break;
        case MD_BLOCK_OL: {
            ++m_list_depth;
            m_list_ordered.push_back(true);
            unsigned start = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
            m_list_counters.push_back(
                start > static_cast<unsigned>(INT32_MAX) ? INT32_MAX - 1 : static_cast<std::int32_t>(start) - 1);
            m_list_fresh.push_back(true);
            break;
        }
        case MD_BLOCK_LI:
            flush_first();
            start_pending(BlockKind::ListItem);
            m_pending.depth = m_list_depth;
            if (!m_list_fresh.empty()) {
                m_pending.list_start = m_list_fresh.back();
                m_list_fresh.back() = false;
            }
            if (!m_list_ordered.empty()) {
                m_pending.ordered = m_list_ordered.back();
                if (m_pending.ordered) {
                    style_counter_up(m_list_counters.back());
                    m_pending.number = m_list_counters.back();
                }
            }
            break;
        case MD_BLOCK_HR: {
            flush_first();
            Block rule;
            rule.kind = BlockKind::HorizontalRule;
            m_out->push_back(std::move(rule));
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
            if (code->lang.text != nullptr && code->lang.size > 0 && plausible_size(code->lang.size, m_document.size()))
                m_pending.language.assign(std::string_view(code->lang.text, code->lang.size));
            break;
        }
        case MD_BLOCK_HTML:
            flush_first();
            m_in_html_block = true;
            m_html_text.clear();
            break;
        case MD_BLOCK_P:
            if (m_in_table)
                break;
            if (m_has_pending && (m_pending.kind == BlockKind::Quote || m_pending.kind == BlockKind::ListItem)) {
                // Paragraphs of one quote or list item share its block, separated by a blank line.
                if (!m_pending.runs.empty()) {
                    Run separator;
                    separator.text = "\n\n";
                    append_run(m_pending.runs, std::move(separator));
                }
                break;
            }
            flush_first();
            start_pending(BlockKind::Paragraph);
            break;
        case MD_BLOCK_TABLE:
            flush_first();
            start_pending(BlockKind::Table);
            m_in_table = true;
            m_in_thead = false;
            m_row_index = m_cell_index = -1;
            break;
        case MD_BLOCK_THEAD:
            m_in_thead = true;
            break;
        case MD_BLOCK_TBODY:
            m_in_thead = false;
            break;
        case MD_BLOCK_TR:
            if (m_in_table && pending_is_table()) {
                m_pending.rows.push_back(Row { {}, m_in_thead });
                m_row_index = static_cast<std::int32_t>(m_pending.rows.size() - 1);
                m_cell_index = -1;
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (auto* cells = open_row_cells()) {
                cells->emplace_back();
                m_cell_index = static_cast<std::int32_t>(cells->size() - 1);
            }
            break;
        default:
            break;
        }
    }

    void on_leave_block(MD_BLOCKTYPE type)
    {
        if (!m_block_types.empty()) {
            if (is_container(m_block_types.back()))
                --m_open_containers;
            m_block_types.pop_back();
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
            --m_list_depth;
            if (!m_list_ordered.empty())
                m_list_ordered.pop_back();
            if (!m_list_counters.empty())
                m_list_counters.pop_back();
            if (!m_list_fresh.empty())
                m_list_fresh.pop_back();
            break;
        case MD_BLOCK_HTML:
            import_html_block(m_html_text, m_out);
            m_in_html_block = false;
            m_html_text.clear();
            break;
        case MD_BLOCK_P:
            // Inside a quote, list item or table cell the paragraph stays pending.
            if (m_open_containers == 0)
                flush_first();
            break;
        case MD_BLOCK_TABLE:
            m_in_table = false;
            m_row_index = m_cell_index = -1;
            flush_first();
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            m_in_thead = false;
            break;
        case MD_BLOCK_TR:
            m_row_index = m_cell_index = -1;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            m_cell_index = -1;
            break;
        default:
            break;
        }
    }

    void on_enter_span(MD_SPANTYPE type, void* detail)
    {
        switch (type) {
        case MD_SPAN_EM:
            style_counter_up(m_style.italic);
            break;
        case MD_SPAN_STRONG:
            style_counter_up(m_style.bold);
            break;
        case MD_SPAN_CODE:
            style_counter_up(m_style.code);
            break;
        case MD_SPAN_DEL:
            style_counter_up(m_style.strike);
            break;
        case MD_SPAN_A:
            m_style.push_link(text_from_md(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href));
            break;
        case MD_SPAN_IMG:
            m_in_image = true;
            m_image_alt.clear();
            m_image_src = text_from_md(static_cast<const MD_SPAN_IMG_DETAIL*>(detail)->src);
            break;
        default:
            break;
        }
    }

    void on_leave_span(MD_SPANTYPE type)
    {
        switch (type) {
        case MD_SPAN_EM:
            style_counter_down(m_style.italic);
            break;
        case MD_SPAN_STRONG:
            style_counter_down(m_style.bold);
            break;
        case MD_SPAN_CODE:
            style_counter_down(m_style.code);
            break;
        case MD_SPAN_DEL:
            style_counter_down(m_style.strike);
            break;
        case MD_SPAN_A:
            m_style.pop_link();
            break;
        case MD_SPAN_IMG:
            m_in_image = false;
            add_image(m_image_alt, m_image_src);
            m_image_alt.clear();
            m_image_src.clear();
            break;
        default:
            break;
        }
    }

    void on_text(MD_TEXTTYPE type, std::string_view bytes)
    {
        if (m_in_html_block) {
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
            InlineHtmlSink sink { &m_style, this, &on_html_text, &on_html_image, &on_html_break };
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
            m_html_text += "\xEF\xBF\xBD";
            m_nul_repeats = true;
            return;
        }
        if (m_nul_repeats && bytes.starts_with('\0'))
            bytes.remove_prefix(1);
        m_nul_repeats = false;
        for (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos; nul = bytes.find('\0')) {
            m_html_text.append(bytes.substr(0, nul));
            m_html_text += "\xEF\xBF\xBD";
            bytes.remove_prefix(nul + 1);
        }
        m_html_text.append(bytes);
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
            cells && m_cell_index >= 0 && static_cast<std::size_t>(m_cell_index) < cells->size())
            return &(*cells)[static_cast<std::size_t>(m_cell_index)];
        if (!m_has_pending) {
            m_pending = Block {};
            m_has_pending = true;
        }
        return &m_pending.runs;
    }

    void add_text(std::string_view bytes)
    {
        if (m_in_image) {
            // Whatever an image description holds becomes its label.
            m_image_alt.append(bytes);
            return;
        }
        std::vector<Run>* runs = current_runs();
        Run run = run_in_style(m_style, {});
        if (!runs->empty() && runs_merge(runs->back(), run)) {
            runs->back().text.append(bytes);
            return;
        }
        run.text.assign(bytes);
        append_run(*runs, std::move(run));
    }

    void add_image(const std::string& alt, const std::string& src)
    {
        Run run = run_in_style(m_style, image_label(alt, src));
        run.image = true;
        run.image_src = SharedText(src);
        append_run(*current_runs(), std::move(run));
    }

    void append_run(std::vector<Run>& runs, Run run)
    {
        if (runs.empty() && &runs == &m_pending.runs)
            m_runs_origin = m_text_start;
        if (runs.size() == runs.capacity())
            make_room(runs);
        runs.push_back(std::move(run));
    }

    // A paragraph of many tiny runs (a megabyte of "*a" makes half a million) is not built by
    // doubling its run list, which writes every run again at each step into fresh memory: once it
    // is long enough to tell its runs per byte, its length to the paragraph's end is estimated and
    // reserved. A list of megabytes asks for huge pages, since a page fault every 4 KiB of fresh
    // memory costs more than building the runs.
    void make_room(std::vector<Run>& runs)
    {
        const std::size_t count = runs.size();
        std::size_t wanted = count == 0 ? 1 : 2 * count;
        if (count >= runs_before_estimate && &runs == &m_pending.runs) {
            const std::size_t estimate = estimated_runs(count);
            if (estimate > count)
                wanted = std::max(estimate, count + count / 4);
        }
        teno_base::memory::reserve_with_huge_pages(runs, wanted);
    }

    // The pending block's runs at the end of its paragraph, at the runs per byte so far, with a
    // little to spare so that a rate a shade low does not grow the list for its last runs. A
    // paragraph still on its first line (a line of emphasis, an item of a tight list) is taken to
    // end with that line; one over several lines, at its next blank line. 0 when the runs so far
    // came from no document bytes to tell by.
    std::size_t estimated_runs(std::size_t count)
    {
        if (m_text_end <= m_runs_origin)
            return 0;
        const std::size_t used = m_text_end - m_runs_origin;
        const bool one_line = m_document.substr(m_runs_origin, used).find('\n') == std::string_view::npos;
        const std::size_t line_end = std::min(m_document.find('\n', m_text_end), m_document.size());
        const std::size_t end = one_line ? line_end : paragraph_end(m_text_end);
        const double per_byte = double(count) / double(used);
        return count + std::size_t(double(end - m_text_end) * per_byte * 1.02) + 16;
    }

    // next_blank_line, remembered: md4c's texts come in document order, and the blank line found
    // from one position is the next one for every position up to it, so a tight list of long
    // items is not scanned to its end again for each of them.
    std::size_t paragraph_end(std::size_t from)
    {
        if (from < m_blank_scanned_from || from > m_blank_line) {
            m_blank_line = next_blank_line(m_document, from);
            m_blank_scanned_from = from;
        }
        return m_blank_line;
    }

    // The text of an md4c attribute (link target, image source) with its entities decoded.
    std::string text_from_md(const MD_ATTRIBUTE& attribute) const
    {
        if (!plausible_size(attribute.size, m_document.size()))
            return {};
        return tenopenno::text_from_md(attribute.text, attribute.size);
    }

    std::vector<Block>* m_out;
    const BlockSink* m_sink;
    std::string_view m_document;
    std::size_t m_text_start = 0; // the latest text from the document, as byte offsets
    std::size_t m_text_end = 0;
    std::size_t m_runs_origin = 0;               // where the pending block's first run came from
    std::size_t m_blank_scanned_from = SIZE_MAX; // paragraph_end's last scan and what it found
    std::size_t m_blank_line = 0;
    const std::atomic<bool>* m_stop;
    bool m_stopped = false;
    std::vector<MD_BLOCKTYPE> m_block_types;
    int m_open_containers = 0; // quotes, list items and table cells on m_block_types
    std::vector<bool> m_list_ordered;
    std::vector<std::int32_t> m_list_counters;
    std::vector<bool> m_list_fresh; // per open list: no item yet
    std::int32_t m_list_depth = 0;
    Block m_pending;
    bool m_has_pending = false;
    InlineStyle m_style;
    bool m_in_html_block = false;
    std::string m_html_text;
    bool m_nul_repeats = false;
    bool m_in_image = false;
    std::string m_image_alt;
    std::string m_image_src;
    bool m_in_table = false;
    bool m_in_thead = false;
    std::exception_ptr m_failure;
    std::int32_t m_row_index = -1;
    std::int32_t m_cell_index = -1;
};

}

namespace {

constexpr std::size_t padding = MarkdownParser::padding;

// `text` is followed by `padding` NULs.
// Blocks gathered in pieces of a few thousand and moved into one list of their number at the end
// (and room for a few that edits add): a list grown by doubling would hold up to twice its blocks,
// and three times while it moves.
class BlockGatherer {
public:
    void add(Block&& block)
    {
        if (m_pieces.empty() || m_pieces.back().size() == piece_blocks) {
            m_pieces.emplace_back();
            m_pieces.back().reserve(piece_blocks);
        }
        m_pieces.back().push_back(std::move(block));
    }
    void move_into(std::vector<Block>* out)
    {
        std::size_t count = 0;
        for (const auto& piece : m_pieces)
            count += piece.size();
        out->reserve(count + count / 64);
        for (auto& piece : m_pieces) {
            std::move(piece.begin(), piece.end(), std::back_inserter(*out));
            piece = {};
        }
        m_pieces.clear();
    }

private:
    static constexpr std::size_t piece_blocks = 4096;
    std::vector<std::vector<Block>> m_pieces;
};

bool parse_padded(std::string_view text, std::vector<Block>* out, const BlockSink* sink, const std::atomic<bool>* stop)
{
    out->clear();
    if (!sink) {
        BlockGatherer gathered;
        const BlockSink gather = [&](Block&& block) { gathered.add(std::move(block)); };
        const bool parsed = parse_padded(text, out, &gather, stop);
        gathered.move_into(out);
        return parsed;
    }
    // One leading byte-order mark is no text: left in, it would hide a first heading.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (text.size() > UINT32_MAX)
        return false; // md4c sizes are 32-bit
    MD_PARSER parser {};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
    parser.enter_block = &DocumentBuilder::enter_block;
    parser.leave_block = &DocumentBuilder::leave_block;
    parser.enter_span = &DocumentBuilder::enter_span;
    parser.leave_span = &DocumentBuilder::leave_span;
    parser.text = &DocumentBuilder::text;
    std::vector<Block> made; // the blocks of one md4c callback, on their way to the sink
    DocumentBuilder builder(&made, sink, text, stop);
    const int result = md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &builder);
    const bool whole = builder.finish();
    return result == 0 && whole;
}

}

bool MarkdownParser::parse(std::string_view text, std::vector<Block>* out, const std::atomic<bool>* stop) const
{
    if (text.size() > std::size_t(UINT32_MAX) + 3) { // md4c sizes are 32-bit, a byte-order mark aside
        out->clear();
        return false;
    }
    std::string copy;
    copy.reserve(text.size() + padding);
    copy.append(text);
    return parse_in_place(copy, out, stop);
}

namespace {

bool parse_text_in_place(std::string& text, std::vector<Block>* out, const BlockSink* sink,
    const std::atomic<bool>* stop)
{
    const std::size_t size = text.size();
    text.append(padding, '\0');
    const bool parsed = parse_padded(std::string_view(text.data(), size), out, sink, stop);
    text.resize(size);
    return parsed;
}

}

bool MarkdownParser::parse_in_place(std::string& text, std::vector<Block>* out, const std::atomic<bool>* stop) const
{
    return parse_text_in_place(text, out, nullptr, stop);
}

bool MarkdownParser::parse_in_place(std::string& text, const BlockSink& sink, const std::atomic<bool>* stop) const
{
    std::vector<Block> none;
    return parse_text_in_place(text, &none, &sink, stop);
}

bool MarkdownParser::parse_file(const std::string& path, std::vector<Block>* out) const
{
    // Only regular files: a directory or a FIFO would "open" and then read as nothing or block.
    const auto bytes = teno_base::files::read_regular(path);
    return bytes && parse(*bytes, out);
}

}
