// Shared rendered text and measured widths for the layout pass.
#include "tenopenno/text_texture_cache.hpp"

#include <cstring>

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
    SDL_Surface* surface =
        TTF_RenderText_Blended(font, text.data(), text.size(), SDL_Color { color.r, color.g, color.b, color.a });
    if (style != 0)
        TTF_SetFontStyle(font, 0);
    if (!surface)
        return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    CachedText entry { texture, surface->w, surface->h, m_pass };
    SDL_DestroySurface(surface);
    if (!texture)
        return nullptr;
    m_texture_bytes += std::size_t(entry.w) * std::size_t(entry.h) * 4;
    return &m_textures.emplace(m_key, entry).first->second;
}

int TextTextureCache::width(TTF_Font* font, std::string_view text)
{
    if (!font)
        return 0;
    build_key(&m_key, font, 0, Rgba {}, text);
    if (auto found = m_widths.find(std::string_view(m_key)); found != m_widths.end())
        return found->second;
    int w = 0;
    if (!TTF_GetStringSize(font, text.data(), text.size(), &w, nullptr))
        w = 0;
    m_widths.emplace(m_key, w);
    return w;
}

namespace {

std::size_t char_length(std::string_view text, std::size_t at)
{
    std::size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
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
    // Widths are small, but a long session of different documents would pile them up.
    if (m_widths.size() > 200000)
        m_widths.clear();
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second.last_pass != m_pass) {
            m_texture_bytes -= std::size_t(it->second.w) * std::size_t(it->second.h) * 4;
            SDL_DestroyTexture(it->second.texture);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextTextureCache::clear()
{
    for (auto& [key, entry] : m_textures)
        SDL_DestroyTexture(entry.texture);
    m_textures.clear();
    m_widths.clear();
    m_ascii_widths.clear();
    m_texture_bytes = 0;
}

} // namespace tenopenno
