// md-shot FILE OUT.png [width] [height] [scroll]: lays a Markdown document out and draws one frame
// of the viewer with the software renderer onto a memory surface (no display needed), then writes
// it as a PNG. Defaults: 900 x 700 at scroll 0. Fonts come from assets/fonts beside this program.
#include "png_file.hpp"

#include "tenopenno/document_view.hpp"
#include "tenopenno/markdown_parser.hpp"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool parse_int(const char* text, int low, int high, int* out)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    *out = int(value);
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: md-shot FILE OUT.png [width] [height] [scroll]\n");
    return 2;
}

// Draws the frame and copies it out as RGB; the surface is ARGB8888.
md_shot::RgbImage snapshot(SDL_Surface* surface)
{
    md_shot::RgbImage image { surface->w, surface->h, {} };
    image.rgb.resize(std::size_t(surface->w) * std::size_t(surface->h) * 3);
    for (int y = 0; y < surface->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(surface->w) + std::size_t(x)) * 3;
            image.rgb[i] = Uint8(row[x] >> 16);
            image.rgb[i + 1] = Uint8(row[x] >> 8);
            image.rgb[i + 2] = Uint8(row[x]);
        }
    }
    return image;
}

int run(const std::string& input, const std::string& output, int width, int height, int scroll)
{
    std::vector<tenopenno::Block> blocks;
    tenopenno::MarkdownParser parser;
    if (!parser.parse_file(input, &blocks)) {
        std::fprintf(stderr, "md-shot: could not read %s\n", input.c_str());
        return 1;
    }
    SDL_Surface* surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "md-shot: no software renderer: %s\n", SDL_GetError());
        if (surface)
            SDL_DestroySurface(surface);
        return 1;
    }
    int status = 0;
    {
        tenopenno::DocumentView view;
        const char* base = SDL_GetBasePath();
        if (!view.load_fonts(renderer, std::string(base ? base : "./") + "assets/fonts", 18)) {
            std::fprintf(stderr, "md-shot: could not load the fonts\n");
            status = 1;
        } else {
            view.set_document(std::move(blocks));
            view.set_scroll(float(scroll)); // render lays out first, then clamps it to the document
            view.render(width, height);
            SDL_RenderPresent(renderer);
            std::string error;
            if (!md_shot::write_png(output, snapshot(surface), &error)) {
                std::fprintf(stderr, "md-shot: %s\n", error.c_str());
                status = 1;
            }
        }
        view.clear_layout(); // textures go before their renderer
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 6)
        return usage();
    int width = 900, height = 700, scroll = 0;
    if ((argc > 3 && !parse_int(argv[3], 1, 16384, &width)) || (argc > 4 && !parse_int(argv[4], 1, 16384, &height))
        || (argc > 5 && !parse_int(argv[5], 0, 1 << 30, &scroll)))
        return usage();
    if (!TTF_Init()) {
        std::fprintf(stderr, "md-shot: %s\n", SDL_GetError());
        return 1;
    }
    const int status = run(argv[1], argv[2], width, height, scroll);
    TTF_Quit();
    SDL_Quit();
    return status;
}
