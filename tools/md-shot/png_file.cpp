// PNG writing and reading with libpng's simplified API.
#include "png_file.hpp"

#include <png.h>

#include <cstring>

namespace md_shot {

bool write_png(const std::string& path, const RgbImage& image, std::string* error)
{
    png_image png;
    // The simplified API needs a zeroed png_image, with only version and the image facts set.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 means tightly packed rows of width * 3 bytes, the layout of RgbImage.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        *error = std::string("could not write ") + path + ": " + png.message;
        return false;
    }
    return true;
}

bool read_png(const std::string& path, RgbImage* image, std::string* error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = std::string("could not read ") + path + ": " + png.message;
        return false;
    }
    // Setting the format after begin_read asks libpng to convert whatever the file holds into
    // 8-bit RGB.
    png.format = PNG_FORMAT_RGB;
    image->width = int(png.width);
    image->height = int(png.height);
    // PNG_IMAGE_SIZE is width * height * 3 here, e.g. 900 x 700 gives 1,890,000 bytes.
    image->rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
        *error = std::string("could not decode ") + path + ": " + png.message;
        // Frees libpng's read state after a failed finish_read.
        png_image_free(&png);
        return false;
    }
    return true;
}

} // namespace md_shot
