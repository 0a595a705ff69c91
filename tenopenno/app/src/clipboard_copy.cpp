#include "tenopenno/clipboard_copy.hpp"

#include <SDL3/SDL.h>

namespace tenopenno {

bool clipboard_takes(std::size_t bytes)
{
#ifdef TENO_SDL3_LAYER
    return teno_sdl3::ClipboardTakes(bytes);
#else
    static_cast<void>(bytes);
    return true;
#endif
}

std::optional<std::string> copy_to_clipboard(std::size_t bytes, const std::function<std::string()>& make,
    ClipboardCheck check)
{
    if (!check(bytes))
        return std::string(SDL_GetError());
    const std::string text = make();
    if (!text.empty() && !SDL_SetClipboardText(text.c_str()))
        return std::string(SDL_GetError());
    return std::nullopt;
}

}
