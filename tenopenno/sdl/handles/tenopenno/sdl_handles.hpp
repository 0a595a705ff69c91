// Owning handles for the SDL objects the program creates, so that each one is released exactly
// once. Textures must be released before the renderer that made them, fonts before TTF_Quit.
#pragma once

#include "teno_base/owned.hpp"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

namespace tenopenno {

using TexturePtr = teno_base::Owned<SDL_Texture, SDL_DestroyTexture>;
using SurfacePtr = teno_base::Owned<SDL_Surface, SDL_DestroySurface>;
using FontPtr = teno_base::Owned<TTF_Font, TTF_CloseFont>;
using RendererPtr = teno_base::Owned<SDL_Renderer, SDL_DestroyRenderer>;
using WindowPtr = teno_base::Owned<SDL_Window, SDL_DestroyWindow>;

}
