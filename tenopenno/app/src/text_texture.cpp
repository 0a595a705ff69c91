#include "tenopenno/text_texture.hpp"

namespace tenopenno {

TextTexture render_text(SDL_Renderer* renderer, TTF_Font* font, std::string_view text, SDL_Color color)
{
    TextTexture result;
    if (!font || text.empty())
        return result;
    SurfacePtr surface(TTF_RenderText_Blended(font, text.data(), text.size(), color));
    if (!surface)
        return result;
    result.texture.reset(SDL_CreateTextureFromSurface(renderer, surface.get()));
    if (result.texture) {
        result.width = surface->w;
        result.height = surface->h;
    }
    return result;
}

}
