// Geometry of the window's parts, recomputed from the output size on every use: the tab bar,
// the editor pane, the 6 px splitter, the viewer and the floating edit button. Also the
// window title. Pure functions, so they are tested without a window.
#pragma once

#include "tenopenno/view_mode.hpp"

#include <cstdint>
#include <string>

namespace tenopenno {

struct PaneBox {
    float x = 0, y = 0, w = 0, h = 0;

    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    friend bool operator==(const PaneBox&, const PaneBox&) = default;
};

inline constexpr int32_t tab_bar_full_height = 36;
inline constexpr float splitter_width = 6.0f;
inline constexpr float min_split_ratio = 0.15f;
inline constexpr float max_split_ratio = 0.85f;

struct PaneLayout {
    PaneBox content;
    PaneBox editor;
    PaneBox splitter;
    PaneBox viewer;
    PaneBox edit_button;
};

// width and height are the output size; tab_bar is 0 or tab_bar_full_height; notice_bar is the
// height of the notice along the bottom edge (0 for none), which the edit button keeps above.
PaneLayout compute_panes(int32_t width, int32_t height, int32_t tab_bar, ViewMode mode, float split_ratio,
    float notice_bar = 0);

// The splitter ratio for a drag to pointer x in an output of the given width (width > 0).
float split_ratio_at(float x, int32_t width);

struct TitleParts {
    const std::string* document_title = nullptr; // null when no document is current
    bool dirty = false;
    ViewMode mode = ViewMode::Viewer;
    std::string update_version;
};

std::string compose_window_title(const TitleParts& parts);

}
