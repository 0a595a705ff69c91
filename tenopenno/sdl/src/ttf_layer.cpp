// SDL3_ttf's font calls over SDL2_ttf: float sizes, UTF-8 with explicit lengths, byte-based measuring.
#define TENO_SDL_LAYER_IMPL
#include <SDL3_ttf/SDL_ttf.h>

#include "teno_base/text.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace teno_sdl3 {
namespace {

using teno_base::text::is_continuation_byte;

// SDL2_ttf reads NUL-terminated strings; a copy bounded by the length, with each NUL drawn as
// U+FFFD so that nothing after it is lost.
std::string terminated(const char* text, size_t length)
{
    if (!text)
        return {};
    if (length == 0)
        length = std::strlen(text);
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += text[i];
    }
    return out;
}

// Pixel size p as SDL2_ttf point size: p*72 points at 1 dpi is p pixels, which keeps fractions that
// an int point size would cut off.
int points_at_one_dpi(float size) { return int(std::lround(double(size) * 72.0)); }

// Font files are read once and kept for the life of the process: FreeType otherwise seeks and reads
// the file for every glyph it loads, and the program opens the same few files at several sizes.
// Returns nullptr when the file cannot be read.
const std::vector<char>* font_bytes(const char* path)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const std::vector<char>>> files;
    std::lock_guard lock(mutex);
    auto found = files.find(path);
    if (found != files.end())
        return found->second.get();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    auto bytes =
        std::make_unique<const std::vector<char>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || bytes->empty() || bytes->size() > std::size_t(INT32_MAX))
        return nullptr;
    return files.emplace(path, std::move(bytes)).first->second.get();
}

} // namespace

bool TTF_Init() { return ::TTF_Init() == 0; }

TTF_Font* TTF_OpenFont(const char* file, float ptsize)
{
    if (!(ptsize > 0)) {
        ::SDL_SetError("Invalid font size");
        return nullptr;
    }
    const std::vector<char>* bytes = file ? font_bytes(file) : nullptr;
    if (!bytes) {
        ::SDL_SetError("Couldn't open %s", file ? file : "(null)");
        return nullptr;
    }
    SDL_RWops* source = ::SDL_RWFromConstMem(bytes->data(), int(bytes->size()));
    return source ? ::TTF_OpenFontDPIRW(source, 1, points_at_one_dpi(ptsize), 1, 1) : nullptr;
}

bool TTF_SetFontSize(TTF_Font* font, float ptsize)
{
    return font && ptsize > 0 && ::TTF_SetFontSizeDPI(font, points_at_one_dpi(ptsize), 1, 1) == 0;
}

int TTF_GetFontHeight(const TTF_Font* font) { return font ? ::TTF_FontHeight(font) : 0; }
int TTF_GetFontAscent(const TTF_Font* font) { return font ? ::TTF_FontAscent(font) : 0; }
int TTF_GetFontDescent(const TTF_Font* font) { return font ? ::TTF_FontDescent(font) : 0; }
int TTF_GetFontLineSkip(const TTF_Font* font) { return font ? ::TTF_FontLineSkip(font) : 0; }

bool TTF_GetStringSize(TTF_Font* font, const char* text, size_t length, int* w, int* h)
{
    if (!font || !text) {
        ::SDL_SetError("Invalid font or text");
        return false;
    }
    std::string copy = terminated(text, length);
    int width = 0, height = 0;
    if (copy.empty()) {
        height = ::TTF_FontHeight(font);
    } else if (::TTF_SizeUTF8(font, copy.c_str(), &width, &height) != 0) {
        return false;
    }
    if (w)
        *w = width;
    if (h)
        *h = height;
    return true;
}

// SDL2_ttf's TTF_MeasureUTF8 counts characters and leaves its outputs unset for a width of 0, so we
// search the longest prefix, cut at character starts, whose width fits.
bool TTF_MeasureString(TTF_Font* font, const char* text, size_t length, int max_width, int* measured_width,
    size_t* measured_length)
{
    if (!font || !text) {
        ::SDL_SetError("Invalid font or text");
        return false;
    }
    if (length == 0)
        length = std::strlen(text);
    std::string_view all(text, length);
    auto width_of = [&](size_t bytes, int* out) {
        return TTF_GetStringSize(font, all.data(), bytes, out, nullptr) || bytes == 0;
    };
    auto boundary_at_or_before = [&](size_t at) {
        while (at > 0 && at < all.size() && is_continuation_byte(all[at]))
            --at;
        return at;
    };
    int whole = 0;
    if (length > 0 && !width_of(length, &whole))
        return false;
    if (max_width <= 0 || whole <= max_width) {
        if (measured_width)
            *measured_width = length > 0 ? whole : 0;
        if (measured_length)
            *measured_length = length;
        return true;
    }
    // Invariant: the prefix of `low` bytes fits, the prefix of `high` bytes does not.
    size_t low = 0, high = length;
    int low_width = 0;
    while (true) {
        size_t mid = boundary_at_or_before(low + (high - low) / 2);
        if (mid <= low) {
            // No boundary strictly between: step to the next character start after low.
            mid = low + 1;
            while (mid < high && is_continuation_byte(all[mid]))
                ++mid;
            if (mid >= high)
                break;
        }
        int w = 0;
        if (width_of(mid, &w) && w <= max_width) {
            low = mid;
            low_width = w;
        } else {
            high = mid;
        }
    }
    if (measured_width)
        *measured_width = low == 0 ? 0 : low_width;
    if (measured_length)
        *measured_length = low;
    return true;
}

SDL_Surface* TTF_RenderText_Blended(TTF_Font* font, const char* text, size_t length, SDL_Color fg)
{
    if (!font || !text) {
        ::SDL_SetError("Invalid font or text");
        return nullptr;
    }
    std::string copy = terminated(text, length);
    if (copy.empty()) {
        ::SDL_SetError("Text has zero width");
        return nullptr;
    }
    return ::TTF_RenderUTF8_Blended(font, copy.c_str(), fg);
}

} // namespace teno_sdl3
