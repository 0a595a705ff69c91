// Pane rectangles and window title composition.
#include "tenopenno/window_layout.hpp"

#include <algorithm>

namespace tenopenno {

PaneLayout compute_panes(int32_t width, int32_t height, int32_t tab_bar, ViewMode mode, float split_ratio,
    float notice_bar)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const auto top = static_cast<float>(tab_bar);
    PaneLayout layout;
    layout.content = { 0, top, w, h - top };
    layout.edit_button = { w - 62, h - notice_bar - 62, 44, 44 };
    if (mode == ViewMode::Viewer) {
        layout.editor = { 0, top, 0, h - top };
        layout.splitter = { 0, top, 0, h - top };
        layout.viewer = { 0, top, w, h - top };
        return layout;
    }
    layout.editor = { 0, top, (w - splitter_width) * split_ratio, h - top };
    layout.splitter = { layout.editor.x + layout.editor.w, top, splitter_width, h - top };
    const float viewer_x = layout.splitter.x + layout.splitter.w;
    layout.viewer = { viewer_x, top, w - viewer_x, h - top };
    return layout;
}

float split_ratio_at(float x, int32_t width)
{
    return std::clamp(x / static_cast<float>(width), min_split_ratio, max_split_ratio);
}

std::string compose_window_title(const TitleParts& parts)
{
    std::string title = "Penno";
    if (parts.document_title) {
        title += " - " + *parts.document_title;
        if (parts.dirty)
            title += " *";
    }
    if (parts.mode == ViewMode::Editor)
        title += "  [editor]";
    if (!parts.update_version.empty())
        title += "  (update " + parts.update_version + " available, run: tenopenno --update)";
    return title;
}

}
