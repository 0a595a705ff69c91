// The inline style and the inline tag handler shared by the Markdown builder and the HTML block
// importer. The handler knows nothing of blocks or runs: it changes an InlineStyle and calls back
// through an InlineHtmlSink.
#include "tenopenno/html_import.hpp"

#include <array>
#include <climits>

namespace tenopenno {

void style_counter_up(std::int32_t& counter)
{
    if (counter < INT32_MAX)
        ++counter;
}

void style_counter_down(std::int32_t& counter)
{
    if (counter > 0)
        --counter;
}

void InlineStyle::push_link(std::string target)
{
    std::ptrdiff_t in_force = link_in_force.empty() ? -1 : link_in_force.back();
    if (!target.empty())
        in_force = static_cast<std::ptrdiff_t>(links.size());
    links.emplace_back(std::move(target));
    link_in_force.push_back(in_force);
}

void InlineStyle::pop_link()
{
    if (links.empty())
        return;
    links.pop_back();
    link_in_force.pop_back();
}

void InlineStyle::push_color(ColorEntry entry)
{
    std::ptrdiff_t in_force = color_in_force.empty() ? -1 : color_in_force.back();
    if (!entry.inherit)
        in_force = static_cast<std::ptrdiff_t>(colors.size());
    colors.push_back(entry);
    color_in_force.push_back(in_force);
}

void InlineStyle::pop_color()
{
    if (colors.empty())
        return;
    colors.pop_back();
    color_in_force.pop_back();
}

const SharedText& InlineStyle::href() const
{
    static const SharedText none;
    if (link_in_force.empty() || link_in_force.back() < 0)
        return none;
    return links[static_cast<std::size_t>(link_in_force.back())];
}

const ColorEntry* InlineStyle::color() const
{
    if (color_in_force.empty() || color_in_force.back() < 0)
        return nullptr;
    return &colors[static_cast<std::size_t>(color_in_force.back())];
}

Run run_in_style(const InlineStyle& style, std::string text)
{
    Run run;
    run.text = std::move(text);
    run.bold = style.bold > 0;
    run.italic = style.italic > 0;
    run.code = style.code > 0;
    run.strike = style.strike > 0;
    run.underline = style.underline > 0;
    run.mark = style.mark > 0;
    run.href = style.href();
    if (!run.href.empty())
        run.underline = true;
    if (const ColorEntry* color = style.color()) {
        run.has_color = true;
        run.color = { color->r, color->g, color->b };
    }
    return run;
}

bool runs_merge(const Run& last, const Run& next)
{
    return !last.image && !next.image && last.bold == next.bold && last.italic == next.italic && last.code == next.code
        && last.strike == next.strike && last.underline == next.underline && last.mark == next.mark
        && last.href == next.href && last.has_color == next.has_color && last.color == next.color;
}

std::string image_label(const std::string& alt, const std::string& src)
{
    if (!alt.empty())
        return alt;
    std::size_t slash = src.rfind('/');
    std::string name = slash == std::string::npos ? src : src.substr(slash + 1);
    name = name.substr(0, name.find('?'));
    return name.empty() ? "image" : name;
}

namespace {

enum class InlineAction { None, Bold, Italic, Underline, Strike, Code, Mark, Break, Quote, Link, Color, Image };

struct InlineTagRule {
    std::string_view name;
    InlineAction action;
};

constexpr std::array<InlineTagRule, 24> inline_rules { {
    { "b", InlineAction::Bold },
    { "strong", InlineAction::Bold },
    { "i", InlineAction::Italic },
    { "em", InlineAction::Italic },
    { "var", InlineAction::Italic },
    { "dfn", InlineAction::Italic },
    { "cite", InlineAction::Italic },
    { "u", InlineAction::Underline },
    { "ins", InlineAction::Underline },
    { "s", InlineAction::Strike },
    { "strike", InlineAction::Strike },
    { "del", InlineAction::Strike },
    { "code", InlineAction::Code },
    { "kbd", InlineAction::Code },
    { "samp", InlineAction::Code },
    { "tt", InlineAction::Code },
    { "mark", InlineAction::Mark },
    { "br", InlineAction::Break },
    { "q", InlineAction::Quote },
    { "a", InlineAction::Link },
    { "span", InlineAction::Color },
    { "font", InlineAction::Color },
    { "img", InlineAction::Image },
    { "wbr", InlineAction::None },
} };

InlineAction action_for(std::string_view name)
{
    for (const InlineTagRule& rule : inline_rules)
        if (rule.name == name)
            return rule.action;
    return InlineAction::None;
}

// The colour an opening span or font asks for: a "color" property of its style (not
// "background-color"), else its color attribute; an inheriting entry when neither reads.
ColorEntry color_entry_for(const HtmlTag& tag)
{
    ColorEntry entry { 0, 0, 0, true };
    std::uint8_t rgb[3] = { 0, 0, 0 };
    std::string s = ascii_lower(html_attribute(tag, "style"));
    // Each look costs up to the rest of the style; real styles name a colour once or twice, so a
    // few looks suffice and a crafted megabyte of "color color ..." stays linear.
    int looks_left = 16;
    for (std::size_t at = s.find("color"); at != std::string::npos && looks_left > 0; at = s.find("color", at + 1)) {
        bool counts = at == 0 || s[at - 1] == ';' || s[at - 1] == '{' || is_html_space(s[at - 1]);
        if (!counts)
            continue;
        std::size_t colon = s.find(':', at);
        if (colon == std::string::npos)
            break; // no later occurrence has one either
        --looks_left;
        std::size_t semi = s.find(';', colon + 1);
        std::string_view value =
            std::string_view(s).substr(colon + 1, semi == std::string::npos ? std::string::npos : semi - colon - 1);
        if (parse_css_color(value, rgb)) {
            return { rgb[0], rgb[1], rgb[2], false };
        }
    }
    if (parse_css_color(html_attribute(tag, "color"), rgb))
        return { rgb[0], rgb[1], rgb[2], false };
    return entry;
}

void adjust(std::int32_t& counter, bool closing)
{
    if (closing)
        style_counter_down(counter);
    else
        style_counter_up(counter);
}

}

void handle_inline_html(std::string_view tag_text, const InlineHtmlSink& sink)
{
    HtmlTag tag = parse_html_tag(tag_text);
    if (tag.name.empty() || sink.style == nullptr)
        return;
    InlineStyle& style = *sink.style;
    const bool closing = tag.closing;
    switch (action_for(tag.name)) {
    case InlineAction::None:
        break;
    case InlineAction::Bold:
        adjust(style.bold, closing);
        break;
    case InlineAction::Italic:
        adjust(style.italic, closing);
        break;
    case InlineAction::Underline:
        adjust(style.underline, closing);
        break;
    case InlineAction::Strike:
        adjust(style.strike, closing);
        break;
    case InlineAction::Code:
        adjust(style.code, closing);
        break;
    case InlineAction::Mark:
        adjust(style.mark, closing);
        break;
    case InlineAction::Break:
        if (sink.add_break)
            sink.add_break(sink.context);
        break;
    case InlineAction::Quote:
        if (sink.add_text)
            sink.add_text(sink.context, closing ? "\xE2\x80\x9D" : "\xE2\x80\x9C");
        break;
    case InlineAction::Link:
        if (closing)
            style.pop_link();
        else
            style.push_link(html_attribute(tag, "href"));
        break;
    case InlineAction::Color:
        if (closing)
            style.pop_color();
        else
            style.push_color(color_entry_for(tag));
        break;
    case InlineAction::Image:
        // A closing img has no image to add.
        if (!closing && sink.add_image) {
            std::string alt = html_attribute(tag, "alt");
            if (alt.empty())
                alt = html_attribute(tag, "title");
            sink.add_image(sink.context, alt, html_attribute(tag, "src"));
        }
        break;
    }
}

}
