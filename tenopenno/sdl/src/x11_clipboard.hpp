// Reading the X11 clipboard over a connection of our own. Owners hand large texts over in pieces
// (the INCR protocol), which SDL2's reader does not follow: it gives "" for them. SDL2's writer
// hands a text to the server in one request, and a request larger than the server takes ends the
// program (Xlib's error handler exits): x11_clipboard_room says how much fits.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace teno_sdl3::detail {

struct ClipboardLimits {
    std::size_t max_bytes = 64 * 1024 * 1024;
    // How long the owner may take to answer, and then between two pieces.
    std::chrono::milliseconds patience { 3000 };
};

// The CLIPBOARD selection as UTF-8 text ("" when nobody holds it), or why it could not be read.
// `pump` runs while waiting, so that an owner in this process (SDL's clipboard window) answers.
[[nodiscard]] std::expected<std::string, std::string> read_x11_clipboard(void (*pump)(), const ClipboardLimits& limits);

// The most bytes of text one request of the X server in DISPLAY carries; 0 when it cannot be
// reached.
std::size_t x11_clipboard_room();

}
