// Which SDL render driver the window asks for.
#pragma once

#include <string>

namespace tenopenno {

// "software" when the machine has no GPU render node (no renderD* in dri_folder): GL there is
// Mesa's software rasteriser, which is slower to start and to draw than SDL's own software
// renderer. Empty (SDL's default, GL) when there is a render node, or when the user chose a driver
// in SDL_RENDER_DRIVER.
std::string preferred_render_driver(const std::string& dri_folder = "/dev/dri");

}
