// The tab bar's layout and hit tests, as pure functions over the tabs drawn last frame, and
// the rules that name a tab and pick the tab shown after a close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// How the strip's shift is chosen: moved as little as it can from the last one while the tab
// `current` stays whole, or kept where the wheel left it.
enum class StripScroll { FollowCurrent, Free };

// Tab rectangles for titles of the given pixel widths, left to right from x = 4. Tabs that do not
// fit in `bar_width` are narrowed, the longest first, down to a width that still shows the start
// of a name; if they still do not fit, the strip is moved left by `shift`, kept within what the
// strip overflows and, when following, changed only as far as the tab `current` needs to be whole.
std::vector<TabRect> lay_out_tabs(const std::vector<int32_t>& title_widths, float bar_width, int32_t current,
    float shift = 0, StripScroll scroll = StripScroll::FollowCurrent);

// How far the strip is moved left, and how far it can be: 0 when every tab fits.
float strip_shift(const std::vector<TabRect>& tabs);
float max_strip_shift(const std::vector<TabRect>& tabs, float bar_width);

// Index of the tab under the point, -1 for none; bar_height is 0 while the bar is hidden.
int32_t tab_at(const std::vector<TabRect>& tabs, int32_t bar_height, float x, float y);
bool tab_close_hit(const std::vector<TabRect>& tabs, int32_t index, float x, float y);

// The title as a tab with `room` pixels for it shows it: whole when it fits, else as much of its
// start and its end as fit around an ellipsis, cut between characters, so that names sharing a
// long start still differ; "" when not even the ellipsis fits. The end keeps at least `keep_end`
// bytes (from a character's start) when they fit with the ellipsis.
std::string fit_title(std::string_view title, float room, const std::function<float(std::string_view)>& width_of,
    std::size_t keep_end = 0);

// How many bytes of the title's end tell it apart from the other `titles` that end like it: the
// end it shares with them and the character before that. A title that is all the end of another
// (or the same title) is told apart by no end of its own and is left out.
std::size_t telling_end(std::string_view title, const std::vector<std::string_view>& titles);

// The part of the path after its last '/' or '\'; the whole path without either.
std::string title_from_path(std::string_view path);

// The index shown after a tab was closed, with `remaining` tabs left and `current` the index
// before the close; -1 when none is left. The number is kept where it can be, so closing a tab
// left of the current one shows the tab that followed it.
int32_t current_after_close(int32_t current, int32_t remaining);

}
