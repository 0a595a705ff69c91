// md-shot end to end: draw the showcase document and check key pixels of the picture: the
// background, a heading's colour, a code block's box and the scroll bar.
#include "png_file.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

using Pixel = md_shot::RgbImage::Pixel;

constexpr Pixel background { 252, 252, 250 };
constexpr Pixel heading1 { 30, 58, 138 };
constexpr Pixel code_background { 244, 244, 245 };
constexpr Pixel border { 228, 228, 231 };
constexpr Pixel keyword { 139, 34, 170 };

int shoot(const std::string& input, const std::string& output, const std::string& extra = "")
{
    const std::string command = std::string("'") + MD_SHOT_PROGRAM + "' '" + input + "' '" + output + "' " + extra;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

md_shot::RgbImage load(const std::string& path)
{
    md_shot::RgbImage image;
    std::string error;
    EXPECT_TRUE(md_shot::read_png(path, &image, &error)) << error;
    return image;
}

// Counts the pixels of one colour inside a rectangle.
int count(const md_shot::RgbImage& image, Pixel colour, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1 && y < image.height; ++y)
        for (int x = x0; x < x1 && x < image.width; ++x)
            n += image.at(x, y) == colour;
    return n;
}

TEST(MdShot, ShowcaseHasBackgroundHeadingAndScrollBar)
{
    teno_testing::TempDir dir;
    const std::string out = (dir / "top.png").string();
    ASSERT_EQ(shoot(MD_SHOT_SHOWCASE, out, "900 700"), 0);
    const md_shot::RgbImage image = load(out);
    ASSERT_EQ(image.width, 900);
    ASSERT_EQ(image.height, 700);
    EXPECT_EQ(image.at(0, 0), background);
    EXPECT_EQ(image.at(10, 690), background);
    // The level-1 heading's glyphs sit in the band below the 60 px top; solid strokes are its colour.
    EXPECT_GT(count(image, heading1, 48, 60, 600, 108), 200);
    // The document is taller than 700 px: a thumb at x = 900 - 3 - 6 .. 900 - 3, starting at y 3.
    const Pixel thumb = image.at(894, 10);
    EXPECT_NE(thumb, background);
    EXPECT_LT(int(thumb.r), 252);
    EXPECT_EQ(image.at(894, 1), background); // above the 3 px inset
    EXPECT_EQ(image.at(896, 10), image.at(891, 10));
    EXPECT_EQ(image.at(889, 10), background); // left of the 6 px bar
}

TEST(MdShot, CodeBlockBoxAtTheEnd)
{
    teno_testing::TempDir dir;
    const std::string out = (dir / "end.png").string();
    // Scrolled far down: the render clamps to the end, where the code block sits.
    ASSERT_EQ(shoot(MD_SHOT_SHOWCASE, out, "900 700 100000"), 0);
    const md_shot::RgbImage image = load(out);
    // The code box spans the column from x 48 to 852: its fill inside and its border on the left.
    int fill_rows = 0, border_rows = 0;
    for (int y = 0; y < image.height; ++y) {
        fill_rows += image.at(840, y) == code_background;
        border_rows += image.at(48, y) == border && image.at(49, y) == code_background;
    }
    EXPECT_GT(fill_rows, 60); // three code lines and the insets
    EXPECT_GT(border_rows, 60);
    EXPECT_GT(count(image, keyword, 48, 0, 852, image.height), 30); // "def" and "return" highlighted
}

TEST(MdShot, BadArgumentsAndMissingFileFail)
{
    teno_testing::TempDir dir;
    EXPECT_EQ(shoot((dir / "missing.md").string(), (dir / "x.png").string()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    teno_testing::write_file(dir / "a.md", "# a\n");
    EXPECT_EQ(shoot((dir / "a.md").string(), (dir / "x.png").string(), "wide"), 2);
    EXPECT_EQ(shoot((dir / "a.md").string(), (dir / "x.png").string(), "0"), 2);
}

} // namespace
