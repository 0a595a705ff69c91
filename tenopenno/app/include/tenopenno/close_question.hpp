// The question asked in the window before unsaved edits would be lost: a message and the three
// answers Save, Discard and Cancel, drawn by the program and answered with the keyboard or the
// mouse. This is its state, key handling and geometry; the window draws it.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <string>

namespace tenopenno {

enum class CloseAnswer { None, Save, Discard, Cancel };

struct QuestionBox {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct QuestionLayout {
    QuestionBox panel;
    std::array<QuestionBox, 3> buttons; // Save, Discard, Cancel
};

struct CloseQuestion {
    static constexpr std::array<const char*, 3> labels { "Save", "Discard", "Cancel" };

    std::string message;
    int32_t focus = 0; // index into labels; Save first, so Enter saves

    // Tab and the arrows move the focus; Enter or Space take the focused answer; S, D and Esc (or
    // C) answer directly. Other keys do nothing.
    CloseAnswer key(SDL_Keycode key, bool shift);
    // The answer whose button holds the point, if any.
    CloseAnswer click(const QuestionLayout& layout, float x, float y) const;
};

CloseAnswer answer_at(int32_t index);

// The panel centred in an output of width x height, its buttons along the bottom.
QuestionLayout lay_out_question(int32_t width, int32_t height);

// "Save changes to a.md?" for a tab; for the window the same with "before closing", or the number
// of documents when several hold edits.
std::string tab_question(const std::string& title);
std::string window_question(const std::string& first_title, int32_t unsaved_count);

}
