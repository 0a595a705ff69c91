// Rendered text shared by every piece with the same font, style, colour and text, and measured
// sizes by font, style and text. A document repeats its words (and half of all pieces are one space), so
// sharing keeps the layout pass from rendering and storing the same word thousands of times.
//
// Entries live across layout passes: a pass marks what it uses (begin_pass), and end_pass destroys
// the textures the pass did not use, so the cache never holds more than the last pass needs. clear()
// destroys everything and must run before the renderer is destroyed.
#pragma once

#include "tenopenno/sdl_handles.hpp"
#include "tenopenno/theme.hpp"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tenopenno {

struct TextSize {
    int w = 0;
    int h = 0;
};

struct CachedText {
    TexturePtr texture;
    int w = 0;
    int h = 0;
    std::uint32_t last_pass = 0;
};

class TextTextureCache {
public:
    TextTextureCache() = default;
    ~TextTextureCache() { clear(); }
    TextTextureCache(const TextTextureCache&) = delete;
    TextTextureCache& operator=(const TextTextureCache&) = delete;

    void begin_pass() { ++m_pass; }
    void end_pass();
    void clear();

    // The texture of text in font, drawn with style (TTF_STYLE_UNDERLINE / _STRIKETHROUGH bits) and
    // color; rendered on first use. nullptr when rendering or the texture fails (not cached, so a
    // later pass tries again).
    const CachedText* get(SDL_Renderer* renderer, TTF_Font* font, int style, Rgba color, std::string_view text);
    // TTF_GetStringSize's size of text in font drawn with style: the size of the surface get()
    // renders for it. {0, 0} when measuring fails.
    TextSize size(TTF_Font* font, int style, std::string_view text);
    // The width of text in font (unstyled), 0 when measuring fails.
    int width(TTF_Font* font, std::string_view text) { return size(font, 0, text).w; }
    // The width of one character (its UTF-8 bytes), measured once per font.
    int char_width(TTF_Font* font, std::string_view character);
    // Text cut into pieces no wider than limit, each at least one whole character, measuring each
    // character once: linear however long the text, where shaping the rest of a long word again
    // for every piece would be quadratic. Returns the byte length of each piece.
    std::vector<std::size_t> cut_to_width(TTF_Font* font, std::string_view text, int limit);
    // The width of text as the sum of its characters' widths: for text too long to shape whole.
    int summed_width(TTF_Font* font, std::string_view text);

    std::size_t texture_count() const { return m_textures.size(); }
    std::size_t texture_bytes() const { return m_texture_bytes; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view> {}(key); }
    };
    using Map = std::unordered_map<std::string, CachedText, Hash, std::equal_to<>>;
    using SizeMap = std::unordered_map<std::string, TextSize, Hash, std::equal_to<>>;

    Map m_textures;
    SizeMap m_sizes;
    std::unordered_map<TTF_Font*, std::array<int, 128>> m_ascii_widths;     // -1: not measured yet
    std::unordered_map<TTF_Font*, std::array<TextSize, 128>> m_ascii_sizes; // unstyled; w -1: not yet
    std::string m_key;                                                      // reused buffer for look-ups
    std::uint32_t m_pass = 0;
    std::size_t m_texture_bytes = 0;
};

} // namespace tenopenno
