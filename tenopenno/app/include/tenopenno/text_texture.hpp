// A text drawn once into a texture: the one path every label of the program takes.
#pragma once

#include "tenopenno/sdl_handles.hpp"

#include <cstdint>
#include <string_view>

namespace tenopenno {

// The texture with its size; empty when the text rendered to nothing.
struct TextTexture {
    TexturePtr texture;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

TextTexture render_text(SDL_Renderer* renderer, TTF_Font* font, std::string_view text, SDL_Color color);

}
