// The tab bar's layout and hit tests, as pure functions over the tabs drawn last frame, and
// the rules that name a tab and pick the tab shown after a close.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

struct TabRect {
    float x = 0;
    float width = 0;
    float close_x = 0;    // left edge of the 14 px close box
    float title_room = 0; // how much of the title is shown; a longer one is cut
};

// Tab rectangles for titles of the given pixel widths, left to right from x = 4. Tabs that do not
// fit in `bar_width` are narrowed, the longest first, down to a width that still shows the start
// of a name; if they still do not fit, the strip is moved left until the tab `current` is whole.
std::vector<TabRect> lay_out_tabs(const std::vector<int32_t>& title_widths, float bar_width, int32_t current);

// Index of the tab under the point, -1 for none; bar_height is 0 while the bar is hidden.
int32_t tab_at(const std::vector<TabRect>& tabs, int32_t bar_height, float x, float y);
bool tab_close_hit(const std::vector<TabRect>& tabs, int32_t index, float x, float y);

// The part of the path after its last '/' or '\'; the whole path without either.
std::string title_from_path(std::string_view path);

// The index shown after a tab was closed, with `remaining` tabs left and `current` the index
// before the close; -1 when none is left. The number is kept where it can be, so closing a tab
// left of the current one shows the tab that followed it.
int32_t current_after_close(int32_t current, int32_t remaining);

}
