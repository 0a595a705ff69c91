// A pre element of a raw HTML block as a code block: the language from a "language-" or "lang-"
// class, an inner code element peeled off, one leading line break dropped, entities decoded.
// Other tags inside stay in the code text as written.
#include "html_block_builder.hpp"

namespace tenopenno {

namespace {

// The language a class value names, or nothing. Empty when the prefix ends the value.
bool language_from_class(const std::string& value, std::string& language)
{
    std::string lowered = ascii_lower(value);
    std::size_t at = lowered.find("language-");
    std::size_t prefix = 9;
    if (at == std::string::npos) {
        at = lowered.find("lang-");
        prefix = 5;
    }
    if (at == std::string::npos)
        return false;
    std::size_t begin = at + prefix;
    std::size_t end = begin;
    while (end < value.size() && !is_html_space(value[end]))
        ++end;
    language = value.substr(begin, end - begin);
    return true;
}

bool first_class_language(const HtmlTag& tag, std::string& language)
{
    for (const HtmlAttribute& attribute : tag.attributes)
        if (attribute.name == "class")
            return language_from_class(attribute.value, language);
    return false;
}

}

void html_pre_block(std::string_view html, std::size_t begin, std::size_t end, const HtmlTag& pre_tag,
    HtmlBlockBuilder& builder)
{
    end = std::min(end, html.size());
    begin = std::min(begin, end);
    std::string_view content = html.substr(begin, end - begin);

    std::string language;
    first_class_language(pre_tag, language);

    std::string lowered = ascii_lower(content);
    std::size_t code_at = lowered.find("<code");
    std::size_t first_text = 0;
    while (first_text < content.size() && is_html_space(content[first_text]))
        ++first_text;
    if (code_at != std::string::npos && code_at == first_text) {
        std::size_t close = content.find('>', code_at);
        if (close != std::string_view::npos) {
            HtmlTag code_tag = parse_html_tag(content.substr(code_at, close - code_at + 1));
            if (language.empty()) {
                language.clear();
                first_class_language(code_tag, language);
            }
            std::size_t inner = close + 1;
            std::size_t last_close = lowered.rfind("</code>");
            content = (last_close != std::string::npos && last_close >= inner)
                ? content.substr(inner, last_close - inner)
                : content.substr(inner);
        }
    }

    if (content.starts_with("\n"))
        content.remove_prefix(1);
    else if (content.starts_with("\r\n"))
        content.remove_prefix(2);

    builder.close_open_block();
    Block block;
    block.kind = BlockKind::CodeBlock;
    block.language = std::move(language);
    Run run;
    run.text = decode_entities(content);
    block.runs.push_back(std::move(run));
    builder.out->push_back(std::move(block));
}

}
