// The small HTML toolbox shared by the Markdown builder (inline tags) and the raw HTML block
// importer: a tolerant one-tag parser, attribute look-up, entity decoding, CSS colours, alignment,
// and the inline tag handler that applies one tag to an InlineStyle. Everything here is a pure
// function of its arguments, apart from the handler's changes to its style and its sink calls.
// Nothing reports errors: text that is not what a function expects stays text or is ignored.
//
// Whitespace here is exactly tab, line feed, form feed, carriage return and space; lower-casing
// touches only ASCII letters.
#pragma once

#include "tenopenno/document.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

struct HtmlAttribute {
    std::string name;  // lower-cased
    std::string value; // entities decoded; empty when the attribute has no value
};

struct HtmlTag {
    std::string name; // lower-cased; empty when the text is no tag
    bool closing = false;
    bool self_closing = false;
    std::vector<HtmlAttribute> attributes; // in the order written, repeats kept
};

// One entry of the colour stack. `inherit` marks a tag that gave no colour: it keeps the stack
// balanced against its closing tag and is passed over when the colour in force is looked up.
struct ColorEntry {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool inherit = false;
};

// The inline style in force. Counters are on while above 0 and never go below 0. Push and pop
// links and colours through the members: they keep the innermost effective entry at hand, so that
// deeply nested tags do not make every new run search the whole stack.
struct InlineStyle {
    std::int32_t bold = 0;
    std::int32_t italic = 0;
    std::int32_t code = 0;
    std::int32_t strike = 0;
    std::int32_t underline = 0;
    std::int32_t mark = 0;
    std::vector<SharedText> links;  // innermost last; entries may be empty
    std::vector<ColorEntry> colors; // innermost last

    void push_link(std::string href);
    void pop_link();
    void push_color(ColorEntry entry);
    void pop_color();
    // The innermost non-empty link target, or empty; runs made in the style share it.
    const SharedText& href() const;
    // The innermost colour entry that does not inherit, or null.
    const ColorEntry* color() const;

    // Index into links/colors of the entry in force at each depth, -1 for none.
    std::vector<std::ptrdiff_t> link_in_force;
    std::vector<std::ptrdiff_t> color_in_force;
};

// Adds 1 to a counter, or takes 1 off without going below 0.
void style_counter_up(std::int32_t& counter);
void style_counter_down(std::int32_t& counter);

// A run holding `text` in the style of `style`: flags from the counters, href (and underline) from
// the innermost non-empty link, colour from the innermost non-inheriting colour entry.
Run run_in_style(const InlineStyle& style, std::string text);
// Whether text of `next` may be appended to `last`: neither is an image and the styles agree.
bool runs_merge(const Run& last, const Run& next);
// An image's label: its alt text, else the last path part of src before any "?", else "image".
std::string image_label(const std::string& alt, const std::string& src);

// How the inline tag handler reaches its caller. Null entries are skipped.
struct InlineHtmlSink {
    InlineStyle* style = nullptr;
    void* context = nullptr;
    void (*add_text)(void* context, const std::string& text) = nullptr;
    void (*add_image)(void* context, const std::string& alt, const std::string& src) = nullptr;
    void (*add_break)(void* context) = nullptr;
};

bool is_html_space(char c);
std::string ascii_lower(std::string_view text);
std::string trim_ascii_space(std::string_view text);
// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF give U+FFFD.
void append_utf8(std::string& out, long code_point);
// Reads a number in base 10 or 16 as the C library's strtol does (leading whitespace, sign, "0x"
// in base 16, stops at the first non-digit), saturating at the long range.
long read_c_long(std::string_view text, int base);
// Named (39-name table) and numeric references replaced; anything that does not decode stays.
std::string decode_entities(std::string_view text);
// Parses one tag from its "<" through its ">" (when it has one).
HtmlTag parse_html_tag(std::string_view tag_text);
// The value of the first attribute called `name` (lower-case), or empty.
std::string html_attribute(const HtmlTag& tag, std::string_view name);
// Reads "#rgb", "#rrggbb", "rgb(...)"/"rgba(...)" or a colour name. On false rgb is untouched.
bool parse_css_color(std::string_view text, std::uint8_t rgb[3]);
// The alignment an "align" attribute or a style "text-align" asks for, else `fallback`.
Align parse_alignment(const HtmlTag& tag, Align fallback);
// Applies one inline tag (given as its text) to sink.style, calling the sink for text, images and
// breaks.
void handle_inline_html(std::string_view tag_text, const InlineHtmlSink& sink);

// Appends the blocks of one raw HTML block to *out. Never fails.
void import_html_block(std::string_view html, std::vector<Block>* out);
// Position of "</" + name (name lower-case, compared case-insensitively) at or after `from`, or
// std::string_view::npos. Any byte may follow, so "</scripts" ends a "script" element.
std::size_t find_closing_tag(std::string_view html, std::string_view name, std::size_t from);

}
