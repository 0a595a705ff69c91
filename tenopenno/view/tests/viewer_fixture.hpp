// A viewer on a software renderer over a memory surface, with the staged document fonts: no display
// needed. Font-dependent expectations are computed from the fonts, not written down.
#pragma once

#include "tenopenno/document_view.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace viewer_testing {

// Builds a Run holding only the given text; every other field keeps its default.
inline tenopenno::Run run(std::string text)
{
    tenopenno::Run r;
    r.text = std::move(text);
    return r;
}

// An empty text leaves the block with no runs at all, not one run with empty text.
inline tenopenno::Block block(tenopenno::BlockKind kind, std::string text = "")
{
    tenopenno::Block b;
    b.kind = kind;
    if (!text.empty())
        b.runs.push_back(run(std::move(text)));
    return b;
}

class ViewerTest : public ::testing::Test {
protected:
    // Each step asserts, so a missing font library, surface or renderer ends the test before any
    // layout; SDL_GetBasePath is the executable's directory, so the fonts are loaded from beside
    // the test binary at size 18.
    void SetUp() override
    {
        ASSERT_TRUE(TTF_Init()) << SDL_GetError();
        surface = SDL_CreateSurface(900, 700, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        view.emplace();
        ASSERT_TRUE(view->load_fonts(renderer, std::string(SDL_GetBasePath()) + "assets/fonts", 18));
    }
    // Teardown goes in reverse order: the layout is cleared and the view destroyed while the
    // renderer still exists, and TTF_Quit comes last, after everything that used the fonts.
    void TearDown() override
    {
        if (view)
            view->clear_layout();
        view.reset();
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_DestroySurface(surface);
        TTF_Quit();
    }

    // The width defaults to the surface width of 900.
    void lay_out(std::vector<tenopenno::Block> blocks, int width = 900)
    {
        view->set_document(std::move(blocks));
        view->layout(width);
    }
    int height_of(TTF_Font* font) const { return TTF_GetFontHeight(font); }
    int width_of(TTF_Font* font, const std::string& text) const
    {
        int w = 0;
        // Only the width is asked for; w stays 0 if measuring fails.
        TTF_GetStringSize(font, text.data(), text.size(), &w, nullptr);
        return w;
    }
    // Pieces with non-empty text, in order.
    std::vector<tenopenno::TextPiece> text_pieces() const
    {
        std::vector<tenopenno::TextPiece> out;
        for (const auto& piece : view->pieces)
            if (!piece.text.empty())
                out.push_back(piece);
        return out;
    }
    // Reads one ARGB8888 pixel: pitch is in bytes, so dividing by 4 gives pixels per row, and the
    // mask drops alpha, leaving 0xRRGGBB. There is no bounds check, so x and y must lie within 900
    // by 700.
    Uint32 pixel(int x, int y) const
    {
        return static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xFFFFFFu;
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::optional<tenopenno::DocumentView> view;
};

} // namespace viewer_testing
