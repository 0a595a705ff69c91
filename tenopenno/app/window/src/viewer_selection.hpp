// The viewer's selection and caret operations, as the window calls them. The viewer gains these
// operations separately; until it has them, each call here does nothing (no selection exists),
// and each lights up by itself once the viewer declares it. Remove this adapter then.
#pragma once

#include "tenopenno/document_view.hpp"

#include <string>

namespace tenopenno::viewer_selection {

template <typename V = DocumentView>
bool has_selection(V& v) {
    if constexpr (requires { v.has_selection(); }) return v.has_selection();
    return false;
}
template <typename V = DocumentView>
void clear_selection(V& v) {
    if constexpr (requires { v.clear_selection(); }) v.clear_selection();
}
template <typename V = DocumentView>
std::string selected_text(V& v) {
    if constexpr (requires { v.selected_text(); }) return v.selected_text();
    return {};
}
template <typename V = DocumentView>
void select_all(V& v) {
    if constexpr (requires { v.select_all(); }) v.select_all();
}
// Caret moves: kind 0 character, 1 word, 2 line, 3 line edge, 4 document edge.
template <typename V = DocumentView>
void move(V& v, int kind, bool forward, bool extend) {
    if constexpr (requires { v.move_char(forward, extend); }) {
        if (kind == 0) v.move_char(forward, extend);
        if (kind == 1) v.move_word(forward, extend);
        if (kind == 2) v.move_line(forward, extend);
        if (kind == 3) v.move_line_edge(forward, extend);
        if (kind == 4) v.move_document_edge(forward, extend);
    }
}
// Presses: clicks 3+ select a line, 2 a word; else extend with Shift or begin a selection.
template <typename V = DocumentView>
void press(V& v, int clicks, bool shift, float x, float y) {
    if constexpr (requires { v.begin_selection(x, y); }) {
        if (clicks >= 3)
            v.select_line(x, y);
        else if (clicks == 2)
            v.select_word(x, y);
        else if (shift)
            v.extend_selection(x, y);
        else
            v.begin_selection(x, y);
    }
}
template <typename V = DocumentView>
void drag(V& v, float x, float y) {
    if constexpr (requires { v.drag_selection(x, y); }) v.drag_selection(x, y);
}
template <typename V = DocumentView>
void end_drag(V& v) {
    if constexpr (requires { v.end_selection_drag(); }) v.end_selection_drag();
}

}
