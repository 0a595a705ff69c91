// Tab bar geometry and hit tests.
#include "tenopenno/tab_strip.hpp"

#include <algorithm>

namespace tenopenno {

std::vector<TabRect> lay_out_tabs(const std::vector<int32_t>& title_widths)
{
    std::vector<TabRect> tabs;
    float x = 4;
    for (int32_t title_width : title_widths) {
        const auto width = static_cast<float>(std::max(80, title_width + 56));
        tabs.push_back({ x, width, x + width - 28 });
        x += width + 1;
    }
    return tabs;
}

int32_t tab_at(const std::vector<TabRect>& tabs, int32_t bar_height, float x, float y)
{
    if (y < 0 || y >= static_cast<float>(bar_height))
        return -1;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (x >= tabs[i].x && x < tabs[i].x + tabs[i].width)
            return static_cast<int32_t>(i);
    return -1;
}

bool tab_close_hit(const std::vector<TabRect>& tabs, int32_t index, float x, float y)
{
    if (index < 0 || index >= static_cast<int32_t>(tabs.size()))
        return false;
    const TabRect& tab = tabs[static_cast<std::size_t>(index)];
    return x >= tab.close_x && x <= tab.close_x + 14 && y >= 11 && y <= 25;
}

std::string title_from_path(std::string_view path)
{
    const auto separator = path.find_last_of("/\\");
    if (separator == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(separator + 1));
}

int32_t current_after_close(int32_t current, int32_t remaining)
{
    if (remaining <= 0)
        return -1;
    return std::min(current, remaining - 1);
}

}
