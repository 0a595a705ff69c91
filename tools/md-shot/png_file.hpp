// PNG files of 8-bit RGB pixels, through libpng: writing md-shot's pictures and reading them back in
// its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace md_shot {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // row after row, 3 bytes a pixel

    struct Pixel {
        std::uint8_t r, g, b;
        friend bool operator==(const Pixel&, const Pixel&) = default;
    };
    Pixel at(int x, int y) const
    {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return { rgb[i], rgb[i + 1], rgb[i + 2] };
    }
};

// False with a message in *error when the file cannot be written or read as such a PNG.
bool write_png(const std::string& path, const RgbImage& image, std::string* error);
bool read_png(const std::string& path, RgbImage* image, std::string* error);

} // namespace md_shot
