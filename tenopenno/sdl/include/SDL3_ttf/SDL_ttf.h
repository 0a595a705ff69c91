// Our SDL3_ttf-shaped layer over SDL2_ttf (see SDL3/SDL.h for the scheme).
//
// SDL3_ttf's contracts kept here: font sizes are floats (SDL2_ttf takes an int point size, which
// would silently cut 27.9 to 27), strings are UTF-8 with an explicit byte length (0 = up to the
// NUL), measuring reports bytes (SDL2_ttf counts characters) and treats a maximum width of 0 as
// unbounded, and TTF_RenderText_* renders UTF-8 (SDL2_ttf's functions of that name read Latin-1).
// Embedded NUL bytes, which SDL2_ttf would stop at, are drawn and measured as U+FFFD.
#pragma once

#include <SDL3/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstddef>

namespace teno_sdl3 {

bool TTF_Init();
TTF_Font* TTF_OpenFont(const char* file, float ptsize);
bool TTF_SetFontSize(TTF_Font* font, float ptsize);
int TTF_GetFontHeight(const TTF_Font* font);
int TTF_GetFontAscent(const TTF_Font* font);
int TTF_GetFontDescent(const TTF_Font* font);
int TTF_GetFontLineSkip(const TTF_Font* font);
bool TTF_GetStringSize(TTF_Font* font, const char* text, size_t length, int* w, int* h);
// measured_length is in bytes and ends on a character boundary; max_width 0 means unbounded.
bool TTF_MeasureString(TTF_Font* font, const char* text, size_t length, int max_width, int* measured_width,
    size_t* measured_length);
SDL_Surface* TTF_RenderText_Blended(TTF_Font* font, const char* text, size_t length, SDL_Color fg);

} // namespace teno_sdl3

#ifndef TENO_SDL_LAYER_IMPL
#define TTF_Init teno_sdl3::TTF_Init
#define TTF_OpenFont teno_sdl3::TTF_OpenFont
#define TTF_SetFontSize teno_sdl3::TTF_SetFontSize
#define TTF_GetFontHeight teno_sdl3::TTF_GetFontHeight
#define TTF_GetFontAscent teno_sdl3::TTF_GetFontAscent
#define TTF_GetFontDescent teno_sdl3::TTF_GetFontDescent
#define TTF_GetFontLineSkip teno_sdl3::TTF_GetFontLineSkip
#define TTF_GetStringSize teno_sdl3::TTF_GetStringSize
#define TTF_MeasureString teno_sdl3::TTF_MeasureString
#define TTF_RenderText_Blended teno_sdl3::TTF_RenderText_Blended
#endif
