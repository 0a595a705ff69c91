// Keys, clicks and geometry of the unsaved-edits question.
#include "tenopenno/close_question.hpp"

#include <algorithm>

namespace tenopenno {

CloseAnswer answer_at(int32_t index)
{
    switch (index) {
    case 0:
        return CloseAnswer::Save;
    case 1:
        return CloseAnswer::Discard;
    case 2:
        return CloseAnswer::Cancel;
    default:
        return CloseAnswer::None;
    }
}

CloseAnswer CloseQuestion::key(SDL_Keycode key, bool shift)
{
    const auto count = static_cast<int32_t>(labels.size());
    switch (key) {
    case SDLK_TAB:
        focus = (focus + (shift ? count - 1 : 1)) % count;
        return CloseAnswer::None;
    case SDLK_LEFT:
        focus = std::max(0, focus - 1);
        return CloseAnswer::None;
    case SDLK_RIGHT:
        focus = std::min(count - 1, focus + 1);
        return CloseAnswer::None;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        return answer_at(focus);
    case SDLK_S:
        return CloseAnswer::Save;
    case SDLK_D:
        return CloseAnswer::Discard;
    case SDLK_C:
    case SDLK_ESCAPE:
        return CloseAnswer::Cancel;
    default:
        return CloseAnswer::None;
    }
}

CloseAnswer CloseQuestion::click(const QuestionLayout& layout, float x, float y) const
{
    for (std::size_t i = 0; i < layout.buttons.size(); ++i)
        if (layout.buttons[i].contains(x, y))
            return answer_at(static_cast<int32_t>(i));
    return CloseAnswer::None;
}

QuestionLayout lay_out_question(int32_t width, int32_t height)
{
    constexpr float panel_w = 440, panel_h = 130, button_w = 96, button_h = 30, gap = 12, margin = 18;
    QuestionLayout layout;
    const float w = std::min(panel_w, std::max(0.0f, static_cast<float>(width) - 2 * gap));
    layout.panel = { (static_cast<float>(width) - w) / 2, std::max(0.0f, (static_cast<float>(height) - panel_h) / 2), w,
        panel_h };
    float x = layout.panel.x + layout.panel.w - margin - button_w;
    const float y = layout.panel.y + layout.panel.h - margin - button_h;
    for (auto button = layout.buttons.rbegin(); button != layout.buttons.rend(); ++button) {
        *button = { x, y, button_w, button_h };
        x -= button_w + gap;
    }
    return layout;
}

std::string tab_question(const std::string& title) { return "Save changes to " + title + "?"; }

std::string window_question(const std::string& first_title, int32_t unsaved_count)
{
    if (unsaved_count > 1)
        return "Save changes to " + std::to_string(unsaved_count) + " documents before closing?";
    return "Save changes to " + first_title + " before closing?";
}

}
