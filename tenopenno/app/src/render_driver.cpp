#include "tenopenno/render_driver.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tenopenno {

std::string preferred_render_driver(const std::string& dri_folder)
{
    if (const char* chosen = std::getenv("SDL_RENDER_DRIVER"); chosen && *chosen)
        return {};
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().filename().string().starts_with("renderD"))
            return {};
    return "software";
}

}
