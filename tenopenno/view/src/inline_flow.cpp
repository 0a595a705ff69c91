// Inline flow: cuts spans into words, spaces and line breaks, wraps greedily at spaces, breaks
// words wider than a line, aligns each line and stands its pieces on one common baseline. Text is
// measured here and rendered when drawn. A paragraph's flow may stop when the layout's slice is
// spent and go on in the next (layout_paragraph keeps it between slices).
#include "tenopenno/document_view.hpp"

#include "teno_base/memory.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

namespace tenopenno {
namespace {

constexpr float background_padding = 3;
// Tokens laid out between two looks at the clock when the flow may stop.
constexpr unsigned tokens_per_clock_check = 64;

struct LineItem {
    float x = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t ascent = 0;
    bool has_background = false;
    Rgba background;
    float padding = 0;
    std::string text;
    TTF_Font* font = nullptr;
    Rgba color;
    bool joined = false;
    std::uint8_t style = 0;
};

bool is_space(char c) { return c == ' ' || c == '\t'; }

int style_of(const Span& span)
{
    return (span.underline ? TTF_STYLE_UNDERLINE : 0) | (span.strike ? TTF_STYLE_STRIKETHROUGH : 0);
}

} // namespace

// One flow of spans: the line being filled and the pen, over the view's pieces and boxes.
class InlineFlow {
public:
    // A flow that may stop stops once the view's slice deadline has passed.
    InlineFlow(DocumentView& view, Align align, float x, float y, float width, bool may_stop)
        : m_view(view)
        , m_align(align)
        , m_x(x)
        , m_y(y)
        , m_width(width)
        , m_line_height_default(float(view.default_line_height()))
        , m_may_stop(may_stop)
    {
    }

    // Lays `span` out after what came before, going on with `tokens` (of its text); lines wrap at
    // the width. False when the flow stopped for the deadline, with `tokens` at the next token.
    bool add(const Span& span, Tokens* tokens);
    // Finishes the last line and answers the y below it.
    float finish();
    // The top of the line being filled.
    float y() const { return m_y; }

private:
    // The pieces of the span being laid out that stay the same for each of its tokens.
    struct SpanFacts {
        const Span& span;
        int ascent;
        float pad;
        int style;
    };

    void append(const SpanFacts& facts, std::string_view text, bool joined, bool is_space_token);
    void break_word(const SpanFacts& facts, std::string_view word);
    void wrap_before_word(float token_width);
    void finish_line();

    DocumentView& m_view;
    const Align m_align;
    const float m_x;
    float m_y;
    const float m_width;
    const float m_line_height_default;
    std::vector<LineItem> m_line;
    float m_advance = 0; // pen position on the line, from m_x
    const bool m_may_stop;
    unsigned m_tokens = 0;
};

bool InlineFlow::add(const Span& span, Tokens* tokens)
{
    if (!span.font)
        return true;
    int ascent = TTF_GetFontAscent(span.font);
    if (ascent <= 0)
        ascent = TTF_GetFontHeight(span.font) * 4 / 5;
    const SpanFacts facts { .span = span,
        .ascent = ascent,
        .pad = span.has_background ? background_padding : 0,
        .style = style_of(span) };
    const float pad2 = 2 * facts.pad;

    for (std::string_view token;;) {
        if (m_may_stop && m_view.has_deadline && ++m_tokens % tokens_per_clock_check == 0
            && std::chrono::steady_clock::now() >= m_view.layout_deadline)
            return false;
        if (!tokens->next(&token))
            break;
        if (token == "\n") {
            if (!m_line.empty()) {
                finish_line();
            } else {
                ++m_view.line_counter;
                m_y += m_line_height_default;
            }
            continue;
        }
        const bool space = token == " ";
        if (space && m_line.empty())
            continue;
        const float tw = float(m_view.token_width(span.font, token)) + pad2;
        if (tw > m_width) {
            if (space) {
                append(facts, token, false, true);
            } else {
                if (!m_line.empty())
                    finish_line();
                break_word(facts, token);
            }
        } else if (!m_line.empty() && m_advance + tw > m_width && !space) {
            wrap_before_word(tw);
            append(facts, token, false, false);
        } else {
            append(facts, token, false, space);
        }
    }
    return true;
}

float InlineFlow::finish()
{
    if (!m_line.empty())
        finish_line();
    return m_y;
}

void InlineFlow::append(const SpanFacts& facts, std::string_view text, bool joined, bool is_space_token)
{
    const Span& span = facts.span;
    // Text that would not render (no width) is left out, as drawing could not show it.
    const TextSize size = m_view.text_cache.size(span.font, facts.style, text);
    if (size.w <= 0)
        return;
    const bool boxed = span.has_background && !is_space_token;
    m_line.push_back(LineItem { .x = m_advance + facts.pad,
        .w = size.w,
        .h = size.h,
        .ascent = facts.ascent,
        .has_background = boxed,
        .background = boxed ? span.background : Rgba {},
        .padding = boxed ? facts.pad : 0,
        .text = std::string(text),
        .font = span.font,
        .color = span.color,
        .joined = joined,
        .style = std::uint8_t(facts.style) });
    m_advance += float(size.w) + 2 * facts.pad;
}

// Starts a new line for a token that does not fit. Text glued to the token without a space (a
// comma after bold text, the rest of a word in several styles) goes to the new line with it, unless
// that would leave the line empty or still not fit.
void InlineFlow::wrap_before_word(float token_width)
{
    std::size_t glued = m_line.size();
    while (glued > 0 && m_line[glued - 1].text != " " && !m_line[glued - 1].text.empty())
        --glued;
    const float tail_start = glued < m_line.size() ? m_line[glued].x - m_line[glued].padding : 0;
    if (glued == 0 || glued == m_line.size() || m_advance - tail_start + token_width > m_width) {
        finish_line();
        return;
    }
    std::vector<LineItem> tail(std::make_move_iterator(m_line.begin() + std::ptrdiff_t(glued)),
        std::make_move_iterator(m_line.end()));
    m_line.resize(glued);
    const float advance = m_advance - tail_start;
    finish_line();
    for (LineItem& item : tail) {
        item.x -= tail_start;
        m_line.push_back(std::move(item));
    }
    m_advance = advance;
}

// A word wider than a whole line goes in chunks, each as much as fits, at least one character.
void InlineFlow::break_word(const SpanFacts& facts, std::string_view word)
{
    const int limit = std::max(1, int(m_width - 2 * facts.pad));
    std::size_t offset = 0;
    for (const std::size_t n : m_view.text_cache.cut_to_width(facts.span.font, word, limit)) {
        append(facts, word.substr(offset, n), offset > 0, false);
        offset += n;
        if (offset < word.size() && !m_line.empty())
            finish_line();
    }
}

// Aligns the line, stands its pieces on the common baseline and moves the pen to the next line.
void InlineFlow::finish_line()
{
    int above = 0, below = 0;
    for (const LineItem& item : m_line) {
        above = std::max(above, item.ascent);
        below = std::max(below, item.h - item.ascent);
    }
    float line_height = float(above + below);
    if (line_height < 4)
        line_height = m_line_height_default;
    const std::int32_t number = m_view.line_counter++;
    float start = m_x;
    if (m_align != Align::Left) {
        float line_width = 0;
        for (const LineItem& item : m_line)
            line_width = std::max(line_width, item.x + float(item.w) + (item.has_background ? item.padding : 0));
        const float slack = m_width - line_width;
        if (slack > 0)
            start = m_x + (m_align == Align::Center ? slack * 0.5f : slack);
    }
    for (LineItem& item : m_line) {
        const float top = m_y + float(above - item.ascent);
        if (item.has_background) {
            m_view.boxes.push_back(Box { .x = start + item.x - item.padding,
                .y = top,
                .w = float(item.w) + 2 * item.padding,
                .h = float(item.h),
                .fill = item.background,
                .outline = {},
                .has_fill = true,
                .has_outline = false });
        }
        m_view.pieces.push_back(TextPiece { .texture = nullptr,
            .x = start + item.x,
            .y = top,
            .w = item.w,
            .h = item.h,
            .text = std::move(item.text),
            .font = item.font,
            .line = number,
            .code_block = -1,
            .color = item.color,
            .joined = item.joined,
            .style = item.style });
    }
    m_line.clear();
    m_y += line_height;
    m_advance = 0;
}

bool Tokens::next(std::string_view* token)
{
    const std::size_t start = m_at;
    if (start >= m_text.size())
        return false;
    if (is_space(m_text[start])) {
        while (m_at < m_text.size() && is_space(m_text[m_at]))
            ++m_at;
        *token = " ";
    } else if (m_text[start] == '\n') {
        ++m_at;
        *token = "\n";
    } else {
        while (m_at < m_text.size() && !is_space(m_text[m_at]) && m_text[m_at] != '\n')
            ++m_at;
        *token = m_text.substr(start, m_at - start);
    }
    return true;
}

std::vector<std::string_view> split_tokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    Tokens cursor(text);
    for (std::string_view token; cursor.next(&token);)
        tokens.push_back(token);
    return tokens;
}

void InlineFlowDeleter::operator()(InlineFlow* flow) const { delete flow; }

float DocumentView::flow_spans(const std::vector<Span>& spans, Align align, float x, float y, float width)
{
    if (spans.empty())
        return y;
    InlineFlow flow(*this, align, x, y, width, false);
    for (const Span& span : spans) {
        Tokens tokens(span.text);
        (void)flow.add(span, &tokens);
    }
    return flow.finish();
}

// A paragraph goes on from where the last slice stopped it; the answer is the height laid out so
// far, the whole height once the paragraph is done (then no paragraph is open).
float DocumentView::layout_paragraph(const Block& block, float x, float y, float width)
{
    ParagraphProgress& progress = paragraph_progress;
    if (!progress.flow) {
        // Most runs give at least one piece: room for them at once spares a paragraph of many tiny
        // runs the moves of a growing list (kept geometric, so many small paragraphs stay linear).
        // An eighth more, never written unless used, keeps a few runs of two or three words from
        // doubling tens of megabytes of pieces for their last pieces.
        const std::size_t runs = block.runs.size();
        if (const std::size_t needed = pieces.size() + runs + runs / 8; needed > pieces.capacity())
            teno_base::memory::reserve_with_huge_pages(pieces, std::max(needed, 2 * pieces.capacity()));
        progress.color = block_color(block.kind);
        progress.run = 0;
        if (!block.runs.empty())
            progress.span = make_span(block.runs[0], block.kind, progress.color);
        progress.tokens = Tokens(block.runs.empty() ? std::string_view() : progress.span.text);
        progress.flow.reset(new InlineFlow(*this, block.align, x, y, width, true));
    }
    while (progress.run < block.runs.size()) {
        if (!progress.flow->add(progress.span, &progress.tokens))
            return progress.flow->y() - y;
        if (++progress.run < block.runs.size()) {
            progress.span = make_span(block.runs[progress.run], block.kind, progress.color);
            progress.tokens = Tokens(progress.span.text);
        }
    }
    const float bottom = progress.flow->finish();
    progress = {};
    return bottom - y;
}

} // namespace tenopenno
