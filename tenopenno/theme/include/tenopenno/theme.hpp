// The viewer's colour palette: 28 RGBA slots named by ThemeColor. SDL-free, so that the
// highlighter and the HTML export can use it without a display library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tenopenno {

// Four bytes red, green, blue, alpha.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class ThemeColor : std::uint32_t {
    Background,
    Text,
    Heading1,
    Heading2,
    Heading3,
    Heading4,
    Heading5,
    Heading6,
    CodeText,
    CodeBackground,
    Border,
    InlineCodeText,
    InlineCodeBackground,
    QuoteText,
    QuoteBar,
    Rule,
    ListMarker,
    Link,
    MarkBackground,
    Keyword,
    String,
    Number,
    Comment,
    Function,
    Type,
    Builtin,
    Operator,
};

inline constexpr std::size_t theme_slot_count = 28; // the last slot has no name and is read by nothing

struct Theme {
    std::array<Rgba, theme_slot_count> colors;

    constexpr const Rgba& operator[](ThemeColor slot) const { return colors[static_cast<std::size_t>(slot)]; }
    constexpr Rgba& operator[](ThemeColor slot) { return colors[static_cast<std::size_t>(slot)]; }

    // The built-in light palette; every alpha is 255.
    static constexpr Theme light()
    {
        return Theme { { {
            { 252, 252, 250, 255 }, // Background
            { 45, 45, 50, 255 },    // Text
            { 30, 58, 138, 255 },   // Heading1
            { 6, 101, 166, 255 },   // Heading2
            { 15, 118, 110, 255 },  // Heading3
            { 101, 67, 33, 255 },   // Heading4
            { 80, 80, 90, 255 },    // Heading5
            { 110, 110, 120, 255 }, // Heading6
            { 39, 39, 42, 255 },    // CodeText
            { 244, 244, 245, 255 }, // CodeBackground
            { 228, 228, 231, 255 }, // Border
            { 185, 28, 28, 255 },   // InlineCodeText
            { 250, 240, 238, 255 }, // InlineCodeBackground
            { 82, 82, 91, 255 },    // QuoteText
            { 148, 163, 184, 255 }, // QuoteBar
            { 212, 212, 216, 255 }, // Rule
            { 90, 110, 140, 255 },  // ListMarker
            { 37, 99, 235, 255 },   // Link
            { 254, 240, 138, 255 }, // MarkBackground
            { 139, 34, 170, 255 },  // Keyword
            { 22, 126, 75, 255 },   // String
            { 200, 80, 20, 255 },   // Number
            { 130, 130, 140, 255 }, // Comment
            { 30, 90, 200, 255 },   // Function
            { 6, 120, 140, 255 },   // Type
            { 180, 50, 130, 255 },  // Builtin
            { 80, 80, 90, 255 },    // Operator
            { 80, 80, 90, 255 },    // (no name)
        } } };
    }
};

} // namespace tenopenno
