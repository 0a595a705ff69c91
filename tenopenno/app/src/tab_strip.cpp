// Tab bar geometry and hit tests.
#include "tenopenno/tab_strip.hpp"

#include "teno_base/text.hpp"

#include <algorithm>

namespace tenopenno {

namespace {

constexpr float margin = 4;
constexpr float gap = 1;
constexpr float min_width = 80;
// Around the title: 14 px before it, 14 px after it, the close box and 14 px behind it.
constexpr float title_frame = 56;
// A narrowed tab still shows this much of its name.
constexpr float narrowest = 120;

float total_width(const std::vector<float>& widths)
{
    float total = 0;
    for (float w : widths)
        total += w + gap;
    return total - gap;
}

// The widest a tab may be for all to fit in `room`: every tab wider than it is cut to it.
float width_cap(std::vector<float> widths, float room)
{
    std::ranges::sort(widths);
    float used = 0; // by the tabs narrower than the cap
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const auto rest = static_cast<float>(widths.size() - i);
        const float cap = (room - used - gap * static_cast<float>(widths.size() - 1)) / rest;
        if (cap <= widths[i])
            return cap;
        used += widths[i];
    }
    return widths.empty() ? room : widths.back();
}

}

std::vector<TabRect> lay_out_tabs(const std::vector<int32_t>& title_widths, float bar_width, int32_t current,
    float shift, StripScroll scroll)
{
    std::vector<float> widths;
    for (int32_t title_width : title_widths)
        widths.push_back(std::max(min_width, static_cast<float>(title_width) + title_frame));
    const float room = bar_width - 2 * margin;
    if (!widths.empty() && total_width(widths) > room) {
        const float cap = std::max(narrowest, width_cap(widths, room));
        for (float& w : widths)
            w = std::min(w, cap);
    }
    std::vector<TabRect> tabs;
    float x = margin;
    for (float width : widths) {
        tabs.push_back({ x, width, x + width - 28, width - title_frame });
        x += width + gap;
    }
    const float right_end = bar_width - margin;
    if (scroll == StripScroll::FollowCurrent && current >= 0 && static_cast<std::size_t>(current) < tabs.size()) {
        const TabRect& shown = tabs[static_cast<std::size_t>(current)];
        // Its end first: a tab wider than the bar shows its close box.
        shift = std::max(std::min(shift, shown.x - margin), shown.x + shown.width - right_end);
    }
    shift = std::clamp(shift, 0.0f, max_strip_shift(tabs, bar_width));
    for (TabRect& tab : tabs) {
        tab.x -= shift;
        tab.close_x -= shift;
    }
    return tabs;
}

float strip_shift(const std::vector<TabRect>& tabs) { return tabs.empty() ? 0 : margin - tabs.front().x; }

float max_strip_shift(const std::vector<TabRect>& tabs, float bar_width)
{
    if (tabs.empty())
        return 0;
    const float end = tabs.back().x + tabs.back().width + strip_shift(tabs);
    return std::max(0.0f, end - (bar_width - margin));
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

namespace {

// The largest of `cuts` (ascending) for which `fits` holds, or `none` when none does; `fits` holds
// for a prefix of the cuts.
template <typename Fits>
std::size_t last_that_fits(const std::vector<std::size_t>& cuts, std::size_t none, Fits fits)
{
    std::size_t low = 0, high = cuts.size(); // cuts[low, high) are not yet known
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(cuts[middle]))
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? none : cuts[low - 1];
}

}

std::string fit_title(std::string_view title, float room, const std::function<float(std::string_view)>& width_of,
    std::size_t keep_end)
{
    if (width_of(title) <= room)
        return std::string(title);
    const std::string_view ellipsis = "\u2026";
    const float ellipsis_width = width_of(ellipsis);
    if (ellipsis_width > room)
        return {};
    std::vector<std::size_t> cuts; // byte offsets between characters, inside the title
    for (std::size_t i = 1; i < title.size(); ++i)
        if (!teno_base::text::is_continuation_byte(title[i]))
            cuts.push_back(i);
    // The end keeps up to 60% of the room (where names that share a start differ, before the
    // extension), the start takes what is left.
    const float end_room = (room - ellipsis_width) * 0.6f;
    std::vector<std::size_t> end_lengths;
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut)
        end_lengths.push_back(title.size() - *cut);
    std::size_t end_length = last_that_fits(end_lengths, 0,
        [&](std::size_t length) { return width_of(title.substr(title.size() - length)) <= end_room; });
    // Names that differ only near their end (draft-1.md, draft-11.md) keep the end that tells
    // them apart, the start taking what is left.
    if (keep_end > end_length && keep_end < title.size()
        && width_of(std::string(ellipsis) + std::string(title.substr(title.size() - keep_end))) <= room)
        end_length = keep_end;
    const std::string end(title.substr(title.size() - end_length));
    const std::size_t start_length = last_that_fits(cuts, 0, [&](std::size_t length) {
        return length <= title.size() - end_length
            && width_of(std::string(title.substr(0, length)) + std::string(ellipsis) + end) <= room;
    });
    return std::string(title.substr(0, start_length)) + std::string(ellipsis) + end;
}

std::size_t telling_end(std::string_view title, const std::vector<std::string_view>& titles)
{
    std::size_t keep = 0;
    for (std::string_view other : titles) {
        std::size_t shared = 0;
        while (shared < title.size() && shared < other.size()
            && title[title.size() - 1 - shared] == other[other.size() - 1 - shared])
            ++shared;
        if (shared == title.size())
            continue;
        std::size_t from = title.size() - shared - 1; // in the character before the shared end
        while (from > 0 && teno_base::text::is_continuation_byte(title[from]))
            --from;
        keep = std::max(keep, title.size() - from);
    }
    return keep;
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
