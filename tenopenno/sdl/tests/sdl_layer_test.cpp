// SDL2 traps that the layer must hide: return conventions, 64-bit ticks, text input on at start,
// event field names and float coordinates, float rectangles and vertex colours, textures of a
// destroyed renderer.
#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>

namespace {

// Each test gets a fresh SDL start, a hidden 64 by 48 window and a software renderer, and TearDown
// releases them in the reverse order; an assertion that fails in SetUp leaves later pointers null.
class SdlLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before SDL_Init so that the dummy video driver is chosen and no display is needed;
        // the third argument 1 replaces any value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("layer test", 64, 48, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // The driver is named explicitly, which is why the ticks test can expect
        // SDL_GetRendererName to answer "software".
        renderer = SDL_CreateRenderer(window, "software");
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        // Null either when SetUp stopped early or when a test destroyed the renderer itself and
        // cleared the pointer, as the texture test does.
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // The pixel at (x, y) of the current frame as 0xAARRGGBB.
    Uint32 pixel(int x, int y)
    {
        // SDL_RenderReadPixels hands back a new surface for this one-pixel rectangle, and the
        // caller must destroy it.
        SDL_Rect one { x, y, 1, 1 };
        SDL_Surface* surface = SDL_RenderReadPixels(renderer, &one);
        EXPECT_NE(surface, nullptr) << SDL_GetError();
        if (!surface)
            return 0;
        // The first four bytes of the surface are read as one Uint32, and the expected values in
        // the tests are written for that reading.
        Uint32 value = *static_cast<Uint32*>(surface->pixels);
        SDL_DestroySurface(surface);
        return value;
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

TEST_F(SdlLayer, TextInputIsOffUntilAskedFor)
{
    EXPECT_FALSE(SDL_TextInputActive(window));
    EXPECT_TRUE(SDL_StartTextInput(window));
    EXPECT_TRUE(SDL_TextInputActive(window));
    EXPECT_TRUE(SDL_StopTextInput(window));
    EXPECT_FALSE(SDL_TextInputActive(window));
}

TEST_F(SdlLayer, TicksAre64BitAndBooleansMeanSuccess)
{
    // Checked at compile time, so a wrong tick type stops the build rather than failing a run.
    static_assert(std::is_same_v<decltype(SDL_GetTicks()), Uint64>);
    Uint64 before = SDL_GetTicks();
    SDL_Delay(2);
    // A delay of 2 ms must move the 64-bit millisecond count forward by at least 2.
    EXPECT_GE(SDL_GetTicks(), before + 2);
    EXPECT_TRUE(SDL_SetRenderDrawColor(renderer, 1, 2, 3, 255));
    EXPECT_TRUE(SDL_RenderClear(renderer));
    EXPECT_TRUE(SDL_SetWindowTitle(window, "title"));
    EXPECT_STREQ(SDL_GetWindowTitle(window), "title");
    // SDL_SetError returns false so that it can serve as a failure return, and the formatted
    // message is then what SDL_GetError reports.
    EXPECT_FALSE(SDL_SetError("broken %d", 7));
    EXPECT_STREQ(SDL_GetError(), "broken 7");
    EXPECT_STREQ(SDL_GetRendererName(renderer), "software");
    EXPECT_EQ(SDL_CreateRenderer(window, "no such driver"), nullptr);
}

TEST_F(SdlLayer, FloatRectanglesAndVertexColoursDraw)
{
    ASSERT_TRUE(SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255));
    ASSERT_TRUE(SDL_RenderClear(renderer));
    ASSERT_TRUE(SDL_SetRenderDrawColor(renderer, 200, 10, 20, 255));
    // Covers x and y from 4 to 12, so (5, 5) takes the fill colour and (20, 20) keeps the white
    // clear colour.
    SDL_FRect fill { 4.0f, 4.0f, 8.0f, 8.0f };
    ASSERT_TRUE(SDL_RenderFillRect(renderer, &fill));
    // 200, 10, 20 are 0xC8, 0x0A, 0x14, behind an alpha of 0xFF.
    EXPECT_EQ(pixel(5, 5), 0xFFC80A14u);
    EXPECT_EQ(pixel(20, 20), 0xFFFFFFFFu);

    // One triangle covering the lower right; colours are floats 0..1.
    SDL_FColor green { 0.0f, 1.0f, 0.0f, 1.0f };
    // At y = 24 the slanted edge from (30, 20) to (64, 48) lies at x = 30 + 34 × 4/28, about 34.9,
    // so (58, 24) is inside; the texture coordinates are unused because no texture is passed.
    SDL_Vertex vertices[3] = { { { 30, 20 }, green, { 0, 0 } }, { { 64, 20 }, green, { 0, 0 } },
        { { 64, 48 }, green, { 0, 0 } } };
    ASSERT_TRUE(SDL_RenderGeometry(renderer, nullptr, vertices, 3, nullptr, 0)) << SDL_GetError();
    EXPECT_EQ(pixel(58, 24), 0xFF00FF00u);

    int w = 0, h = 0;
    // The output size is the window's 64 by 48, the bounds every pixel read above falls within.
    ASSERT_TRUE(SDL_GetCurrentRenderOutputSize(renderer, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

TEST_F(SdlLayer, TexturesOfADestroyedRendererAreDeadHandles)
{
    SDL_Surface* surface = SDL_CreateSurface(4, 4, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    // The surface is freed before the texture is used, so the size read below comes from the
    // texture alone.
    SDL_DestroySurface(surface);
    ASSERT_NE(texture, nullptr);
    float w = 0, h = 0;
    EXPECT_TRUE(SDL_GetTextureSize(texture, &w, &h));
    EXPECT_EQ(w, 4.0f);
    // The renderer's textures go with it, and clearing the pointer keeps TearDown from destroying
    // the renderer a second time.
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    SDL_DestroyTexture(texture); // SDL2 alone would read freed memory here
    // The handle is now refused, so the call returns false rather than reporting the old size.
    EXPECT_FALSE(SDL_GetTextureSize(texture, &w, &h));
}

} // namespace
