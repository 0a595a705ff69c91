// Font traps of SDL2_ttf that the layer must hide: int sizes, character counts, Latin-1 rendering,
// NUL-terminated strings.
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts the font library and opens the regular font at 18 points from the assets folder
// beside the test executable; TearDown closes it before quitting.
class TtfLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TTF_Init()) << SDL_GetError();
        // SDL_GetBasePath ends in a path separator, so the relative asset path is appended
        // directly.
        regular_path = std::string(SDL_GetBasePath()) + "assets/fonts/JetBrainsMonoNerdFont-Regular.ttf";
        font = TTF_OpenFont(regular_path.c_str(), 18.0f);
        ASSERT_NE(font, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        if (font)
            TTF_CloseFont(font);
        TTF_Quit();
    }
    // Starts at -1 so that a call that fails without writing shows up as a wrong width; the height
    // pointer is null and skipped.
    int width(const std::string& text)
    {
        int w = -1;
        EXPECT_TRUE(TTF_GetStringSize(font, text.data(), text.size(), &w, nullptr));
        return w;
    }

    std::string regular_path;
    TTF_Font* font = nullptr;
};

TEST_F(TtfLayer, FractionalSizesRoundInsteadOfTruncating)
{
    // 27.9 must behave like 28 and unlike 27: heights equal to the 28-point font and different
    // from the 27-point one.
    TTF_Font* fractional = TTF_OpenFont(regular_path.c_str(), 27.9f);
    TTF_Font* rounded = TTF_OpenFont(regular_path.c_str(), 28.0f);
    TTF_Font* truncated = TTF_OpenFont(regular_path.c_str(), 27.0f);
    ASSERT_TRUE(fractional && rounded && truncated);
    EXPECT_EQ(TTF_GetFontHeight(fractional), TTF_GetFontHeight(rounded));
    EXPECT_NE(TTF_GetFontHeight(fractional), TTF_GetFontHeight(truncated));
    TTF_CloseFont(fractional);
    TTF_CloseFont(rounded);
    TTF_CloseFont(truncated);
    // A size of zero opens nothing.
    EXPECT_EQ(TTF_OpenFont(regular_path.c_str(), 0.0f), nullptr);
}

TEST_F(TtfLayer, MeasureStringCountsBytesAndTreatsZeroAsUnbounded)
{
    // The cases measure in multiples of this advance and so rely on every character having the
    // same width, which RendersUtf8NotLatin1 checks for the two-byte character.
    const int advance = width("a");
    ASSERT_GT(advance, 0);
    struct Case {
        std::string text;
        int max_width;
        size_t bytes;
    };
    // The results are byte counts: with room for one advance, the two-byte character fits and 2
    // bytes are reported; with 2 × advance − 1 one pixel is missing for the second, so still 2;
    // the three-byte character and "a" fill two advances, giving 3 + 1 = 4.
    const Case cases[] = {
        { "\xC3\xA9\xC3\xA9", advance, 2 },         // one two-byte character fits
        { "\xC3\xA9\xC3\xA9", advance * 2, 4 },     // exact fit keeps both
        { "\xC3\xA9\xC3\xA9", advance * 2 - 1, 2 }, // one pixel short drops the second
        { "h\xC3\xA9llo", 0, 6 },                   // 0 means unbounded: everything
        { "h\xC3\xA9llo", advance - 1, 0 },         // not even one character
        { "\xE2\x82\xAC"
          "abc",
            advance * 2, 4 }, // never cuts inside a character
        { "", 50, 0 },
    };
    for (const Case& c : cases) {
        int measured_width = -1;
        // 99 cannot be a correct result, so a count that was never written fails the comparison.
        size_t measured = 99;
        ASSERT_TRUE(TTF_MeasureString(font, c.text.data(), c.text.size(), c.max_width, &measured_width, &measured))
            << c.text;
        EXPECT_EQ(measured, c.bytes) << c.text << " at " << c.max_width;
        // With a max_width of 0 there is no bound, so the width is not compared.
        if (c.max_width > 0) {
            EXPECT_LE(measured_width, c.max_width);
        }
    }
}

TEST_F(TtfLayer, RendersUtf8NotLatin1)
{
    const std::string e_acute = "\xC3\xA9"; // one character, two bytes
    SDL_Surface* surface = TTF_RenderText_Blended(font, e_acute.data(), e_acute.size(), SDL_Color { 0, 0, 0, 255 });
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    // Read as Latin-1, the two bytes would be two characters and the surface two advances wide.
    EXPECT_EQ(surface->w, width("a")); // Latin-1 would draw two characters
    EXPECT_EQ(surface->w, width(e_acute));
    SDL_DestroySurface(surface);
    // Empty text gives no surface at all.
    EXPECT_EQ(TTF_RenderText_Blended(font, "", 0, SDL_Color { 0, 0, 0, 255 }), nullptr);
}

TEST_F(TtfLayer, ExplicitLengthsAndEmbeddedNul)
{
    const char text[] = "abcdef";
    int w = 0;
    ASSERT_TRUE(TTF_GetStringSize(font, text, 3, &w, nullptr));
    EXPECT_EQ(w, width("abc"));
    // With a length of 0 the text is read up to its terminating NUL, so all six characters are
    // measured.
    ASSERT_TRUE(TTF_GetStringSize(font, text, 0, &w, nullptr)); // 0: up to the NUL
    EXPECT_EQ(w, width("abcdef"));
    const std::string with_nul("a\0b", 3);
    // The NUL takes one advance and the "b" after it is kept, so three characters are measured, as
    // in "abc".
    EXPECT_EQ(width(with_nul), width("abc")); // the NUL is drawn, and the text after it kept
    size_t measured = 0;
    ASSERT_TRUE(TTF_MeasureString(font, with_nul.data(), with_nul.size(), 0, nullptr, &measured));
    EXPECT_EQ(measured, 3u);
}

} // namespace
