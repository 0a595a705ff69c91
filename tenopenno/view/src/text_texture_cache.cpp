// Shared rendered text and measured sizes for the layout pass and drawing.
#include "tenopenno/text_texture_cache.hpp"

#include "teno_base/text.hpp"

#include <cstring>
#include <utility>

namespace tenopenno {
namespace {

// Key: the font's address, the style byte, the colour, then the text bytes.
void build_key(std::string* key, TTF_Font* font, int style, Rgba color, std::string_view text)
{
    key->clear();
    char head[sizeof font + 5];
    std::memcpy(head, &font, sizeof font);
    head[sizeof font] = char(style);
    head[sizeof font + 1] = char(color.r);
    head[sizeof font + 2] = char(color.g);
    head[sizeof font + 3] = char(color.b);
    head[sizeof font + 4] = char(color.a);
    key->append(head, sizeof head);
    key->append(text);
}

} // namespace

const CachedText* TextTextureCache::get(SDL_Renderer* renderer, TTF_Font* font, int style, Rgba color,
    std::string_view text)
{
    if (!renderer || !font || text.empty())
        return nullptr;
    build_key(&m_key, font, style, color, text);
    if (auto found = m_textures.find(std::string_view(m_key)); found != m_textures.end()) {
        found->second.last_pass = m_pass;
        return &found->second;
    }
    // Underline and strike come from the font's style, set only around this render.
    if (style != 0)
        TTF_SetFontStyle(font, style);
    const SurfacePtr surface(
        TTF_RenderText_Blended(font, text.data(), text.size(), SDL_Color { color.r, color.g, color.b, color.a }));
    if (style != 0)
        TTF_SetFontStyle(font, 0);
    if (!surface)
        return nullptr;
    TexturePtr texture(SDL_CreateTextureFromSurface(renderer, surface.get()));
    if (!texture)
        return nullptr;
    CachedText entry { std::move(texture), surface->w, surface->h, m_pass };
    m_texture_bytes += std::size_t(entry.w) * std::size_t(entry.h) * 4;
    return &m_textures.emplace(m_key, std::move(entry)).first->second;
}

TextSize TextTextureCache::size(TTF_Font* font, int style, std::string_view text)
{
    if (!font)
        return {};
    // A paragraph of one-letter runs measures the same few letters half a million times: those go
    // to a table per font instead of building and hashing a key each time.
    TextSize* letter = nullptr;
    if (style == 0 && text.size() == 1 && static_cast<unsigned char>(text[0]) < 128) {
        auto [entry, added] = m_ascii_sizes.try_emplace(font);
        if (added)
            entry->second.fill(TextSize { -1, -1 });
        letter = &entry->second[static_cast<unsigned char>(text[0])];
        if (letter->w >= 0)
            return *letter;
    }
    build_key(&m_key, font, style, Rgba {}, text);
    if (auto found = m_sizes.find(std::string_view(m_key)); found != m_sizes.end())
        return letter ? *letter = found->second : found->second;
    // Underline and strike may reach below the glyphs: measured with the style the text is drawn in.
    if (style != 0)
        TTF_SetFontStyle(font, style);
    TextSize measured;
    if (!TTF_GetStringSize(font, text.data(), text.size(), &measured.w, &measured.h))
        measured = {};
    if (style != 0)
        TTF_SetFontStyle(font, 0);
    m_sizes.emplace(m_key, measured);
    if (letter)
        *letter = measured;
    return measured;
}

namespace {

std::size_t char_length(std::string_view text, std::size_t at)
{
    std::size_t n = 1;
    while (at + n < text.size() && teno_base::text::is_continuation_byte(text[at + n]))
        ++n;
    return n;
}

} // namespace

int TextTextureCache::char_width(TTF_Font* font, std::string_view character)
{
    if (character.size() != 1 || static_cast<unsigned char>(character[0]) >= 128)
        return width(font, character);
    auto [entry, added] = m_ascii_widths.try_emplace(font);
    if (added)
        entry->second.fill(-1);
    int& w = entry->second[static_cast<unsigned char>(character[0])];
    if (w < 0)
        w = width(font, character);
    return w;
}

std::vector<std::size_t> TextTextureCache::cut_to_width(TTF_Font* font, std::string_view text, int limit)
{
    std::vector<std::size_t> pieces;
    std::size_t start = 0;
    int used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = char_length(text, at);
        const int w = char_width(font, text.substr(at, n));
        if (at > start && used + w > limit) {
            pieces.push_back(at - start);
            start = at;
            used = 0;
        }
        used += w;
        at += n;
    }
    if (start < text.size())
        pieces.push_back(text.size() - start);
    return pieces;
}

int TextTextureCache::summed_width(TTF_Font* font, std::string_view text)
{
    // The font's ASCII table is looked up once per call: code lines come here by the hundred thousand.
    auto [entry, added] = m_ascii_widths.try_emplace(font);
    if (added)
        entry->second.fill(-1);
    std::array<int, 128>& ascii = entry->second;
    int total = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 128) {
            if (ascii[c] < 0)
                ascii[c] = width(font, text.substr(at, 1));
            total += ascii[c];
            ++at;
            continue;
        }
        const std::size_t n = char_length(text, at);
        total += width(font, text.substr(at, n));
        at += n;
    }
    return total;
}

void TextTextureCache::end_pass()
{
    // Sizes are small, but a long session of different documents would pile them up.
    if (m_sizes.size() > 200000)
        m_sizes.clear();
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second.last_pass != m_pass) {
            m_texture_bytes -= std::size_t(it->second.w) * std::size_t(it->second.h) * 4;
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextTextureCache::clear()
{
    m_textures.clear();
    m_sizes.clear();
    m_ascii_widths.clear();
    m_ascii_sizes.clear();
    m_texture_bytes = 0;
}

} // namespace tenopenno
