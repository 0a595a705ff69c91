// Event routing: the application's shortcuts, then the editor pane (Editor mode with a
// document) or the viewer; mouse presses on tabs, the edit button, the splitter and the panes;
// the mode switch; the tab bar.
#include "tenopenno/app.hpp"

#include <algorithm>
#include <utility>

namespace tenopenno {

void App::handle_event(const SDL_Event& event)
{
    if (event.type == SDL_EVENT_KEY_DOWN)
        m_drop_text_of_answer = false;
    if (event.type == SDL_EVENT_TEXT_INPUT && m_drop_text_of_answer) {
        m_drop_text_of_answer = false;
        return;
    }
    if (hold_while_saving(event))
        return;
    if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        m_frame_wanted = m_frame_wanted || m_notices.held();
        tell_untold(SDL_GetTicks(), true);
        m_notices.user_acted(SDL_GetTicks());
    }
    if (m_pending_close)
        return handle_question_event(event);
    switch (event.type) {
    case SDL_EVENT_QUIT:
        m_running = false;
        break;
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
        request_quit();
        break;
    case SDL_EVENT_KEY_DOWN:
        handle_key(event.key);
        break;
    case SDL_EVENT_TEXT_INPUT:
        if (m_mode == ViewMode::Editor && current_document())
            send_to_editor(event);
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        handle_press(event.button);
        break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        handle_release(event);
        break;
    case SDL_EVENT_MOUSE_MOTION:
        handle_motion(event);
        break;
    case SDL_EVENT_MOUSE_WHEEL:
        handle_wheel(event);
        break;
    default:
        break;
    }
}

void App::send_to_editor(const SDL_Event& event)
{
    if (!current_document()->text.loaded || editor_waits())
        return; // a file that could not be read takes no edits, nor one not yet read and wrapped
    const bool changed = m_editor.handle_event(event, current_document()->text, editor_rect());
    if (!m_editor.clipboard_failure.empty())
        show_notice(std::exchange(m_editor.clipboard_failure, {}));
    const bool typed = event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_TEXT_INPUT;
    if (typed && changed) {
        refresh_preview(false);
        update_title();
    }
}

void App::handle_key(const SDL_KeyboardEvent& key)
{
    const bool ctrl = key.mod & SDL_KMOD_CTRL;
    const bool shift = key.mod & SDL_KMOD_SHIFT;
    const auto count = static_cast<int32_t>(m_documents.size());
    if (key.key == SDLK_F2)
        return set_mode(ViewMode::Editor);
    if (key.key == SDLK_F3)
        return set_mode(ViewMode::Viewer);
    if (ctrl) {
        switch (key.key) {
        case SDLK_E:
            return set_mode(shift ? ViewMode::Viewer : ViewMode::Editor);
        case SDLK_S:
            return save_current();
        case SDLK_O:
            return show_open_dialog();
        case SDLK_P:
            return print_current();
        case SDLK_W:
            if (m_current >= 0)
                request_close_tab(m_current);
            return;
        case SDLK_TAB:
            if (count > 0)
                switch_to_tab(shift ? (m_current + count - 1) % count : (m_current + 1) % count);
            return;
        default:
            break;
        }
    }
    if (m_mode == ViewMode::Editor && current_document()) {
        if (key.key == SDLK_ESCAPE)
            return set_mode(ViewMode::Viewer);
        SDL_Event event {};
        event.key = key;
        return send_to_editor(event);
    }
    handle_viewer_key(key);
}

void App::quit_unless_unsaved()
{
    if (has_unsaved_edits()) {
        show_notice("Unsaved edits: save them with Ctrl+S, or close the window to be asked what to do with them");
        return;
    }
    m_running = false;
}

void App::handle_viewer_key(const SDL_KeyboardEvent& key)
{
    const bool ctrl = key.mod & SDL_KMOD_CTRL;
    const bool shift = key.mod & SDL_KMOD_SHIFT;
    switch (key.key) {
    case SDLK_ESCAPE:
        if (m_viewer->has_selection())
            m_viewer->clear_selection();
        else
            quit_unless_unsaved();
        break;
    case SDLK_C:
        if (ctrl && m_viewer->has_selection())
            copy_viewer_selection();
        break;
    case SDLK_A:
        if (ctrl)
            m_viewer->select_all();
        break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
        if (ctrl)
            m_viewer->move_word(key.key == SDLK_RIGHT, shift);
        else
            m_viewer->move_char(key.key == SDLK_RIGHT, shift);
        break;
    case SDLK_UP:
    case SDLK_DOWN:
        m_viewer->move_line(key.key == SDLK_DOWN, shift);
        break;
    case SDLK_HOME:
    case SDLK_END:
        if (ctrl)
            m_viewer->move_document_edge(key.key == SDLK_END, shift);
        else
            m_viewer->move_line_edge(key.key == SDLK_END, shift);
        break;
    default:
        break;
    }
}

void App::copy_viewer_selection()
{
    // A copy the clipboard would refuse is refused before the blocks are laid out again.
    const std::size_t least = m_viewer->selected_size_at_least();
    if (!m_editor.clipboard_check(least)) {
        show_notice(std::string("Nothing was copied: ") + SDL_GetError());
        return;
    }
    if (m_copy)
        end_work_note(m_copy->note);
    // A large selection is read a slice a frame; a small one at once.
    m_copy = ViewerCopy { m_viewer->begin_copy(), note_work("Copying\u2026"), off_loop(least) };
    go_on_copying();
}

void App::go_on_copying()
{
    if (!m_copy)
        return;
    if (m_copy->copy.generation != m_viewer->layout_generation()) {
        end_work_note(m_copy->note);
        m_copy.reset();
        show_notice("Nothing was copied: the document or its view changed while it was being copied");
        return;
    }
    if (!m_viewer->continue_copy(m_copy->copy, m_copy->sliced ? m_viewer->layout_budget_ms : 0))
        return;
    std::string text = std::move(m_copy->copy.text);
    end_work_note(m_copy->note);
    m_copy.reset();
    if (const auto why = copy_to_clipboard(
            text.size(), [&] { return std::move(text); }, m_editor.clipboard_check))
        show_notice("Nothing was copied: " + *why);
}

void App::handle_press(const SDL_MouseButtonEvent& button)
{
    const float x = button.x;
    const float y = button.y;
    if (button.button == SDL_BUTTON_MIDDLE) {
        if (const int32_t tab = tab_at(x, y); tab >= 0)
            request_close_tab(tab);
        return;
    }
    if (button.button != SDL_BUTTON_LEFT)
        return;
    if (const int32_t tab = tab_at(x, y); tab >= 0) {
        if (tab_close_hit(tab, x, y))
            request_close_tab(tab);
        else
            switch_to_tab(tab);
        return;
    }
    const PaneLayout layout = panes();
    if (m_mode == ViewMode::Viewer && layout.edit_button.contains(x, y))
        return set_mode(ViewMode::Editor);
    if (m_mode == ViewMode::Editor) {
        if (layout.splitter.contains(x, y)) {
            m_splitter_dragging = true;
            return;
        }
        if (layout.editor.contains(x, y)) {
            if (current_document() && !editor_waits()) {
                SDL_Event event {};
                event.button = button;
                m_editor.handle_event(event, current_document()->text, editor_rect());
            }
            return;
        }
    }
    const PaneBox& area = layout.viewer;
    if (!area.contains(x, y))
        return;
    const float vx = x - area.x;
    const float vy = y - area.y;
    if (m_viewer->scrollbar_press(vx, vy))
        return;
    if (button.clicks >= 3)
        m_viewer->select_line(vx, vy);
    else if (button.clicks == 2)
        m_viewer->select_word(vx, vy);
    else if (SDL_GetModState() & SDL_KMOD_SHIFT)
        m_viewer->extend_selection(vx, vy);
    else
        m_viewer->begin_selection(vx, vy);
}

void App::handle_release(const SDL_Event& event)
{
    if (event.button.button != SDL_BUTTON_LEFT)
        return;
    m_splitter_dragging = false;
    m_viewer->scrollbar_release();
    if (m_mode == ViewMode::Editor && current_document() && !editor_waits())
        m_editor.handle_event(event, current_document()->text, editor_rect());
    if (m_viewer->selecting)
        m_viewer->end_selection_drag();
}

void App::handle_motion(const SDL_Event& event)
{
    const float x = event.motion.x;
    const float y = event.motion.y;
    m_edit_button_hover = m_mode == ViewMode::Viewer && panes().edit_button.contains(x, y);
    if (m_splitter_dragging) {
        int width = 0, height = 0;
        SDL_GetCurrentRenderOutputSize(renderer(), &width, &height);
        if (width > 0)
            m_split_ratio = split_ratio_at(x, width);
        return;
    }
    if (m_mode == ViewMode::Editor && current_document() && !editor_waits())
        m_editor.handle_event(event, current_document()->text, editor_rect());
    const SDL_FRect area = viewer_rect();
    const float vx = x - area.x;
    const float vy = y - area.y;
    if (m_viewer->scrollbar_dragging) {
        m_viewer->scrollbar_drag(vy);
        return;
    }
    m_viewer->scrollbar_hover(vx, vy);
    if (m_viewer->selecting)
        m_viewer->drag_selection(vx, vy);
}

void App::handle_wheel(const SDL_Event& event)
{
    float x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (m_mode == ViewMode::Editor && current_document() && panes().editor.contains(x, y)) {
        if (!editor_waits())
            m_editor.handle_event(event, current_document()->text, editor_rect());
        return;
    }
    // Over a strip with tabs out of sight, the wheel brings them in; otherwise it scrolls the viewer.
    int width = 0, height = 0;
    SDL_GetCurrentRenderOutputSize(renderer(), &width, &height);
    const float overflow = max_strip_shift(m_tabs, static_cast<float>(width));
    if (y < static_cast<float>(tab_bar_height()) && overflow > 0) {
        constexpr float pixels_per_notch = 60;
        const float moved = (event.wheel.x - event.wheel.y) * pixels_per_notch;
        m_wheel_shift = std::clamp(strip_shift(m_tabs) + moved, 0.0f, overflow);
        m_strip_scroll = StripScroll::Free;
        return;
    }
    // Shift turns a plain wheel sideways, for a table wider than the viewer.
    if (event.wheel.x == 0 && (SDL_GetModState() & SDL_KMOD_SHIFT)) {
        m_viewer->scroll_sideways(-event.wheel.y);
        return;
    }
    m_viewer->scroll_sideways(event.wheel.x);
    m_viewer->scroll_wheel(event.wheel.y);
}

void App::set_mode(ViewMode new_mode)
{
    if (new_mode == m_mode)
        return;
    m_mode = new_mode;
    m_editor.invalidate();
    m_editor.restart_blink(SDL_GetTicks());
    if (m_mode == ViewMode::Editor) {
        load_editor_buffer(m_current);
        SDL_StartTextInput(window());
    } else {
        SDL_StopTextInput(window());
    }
    update_title();
}

void App::draw_tab_bar(int32_t width)
{
    if (m_documents.size() <= 1) {
        m_tabs.clear();
        return;
    }
    const auto w = static_cast<float>(width);
    auto fill = [&](SDL_FRect rect, Uint8 r, Uint8 g, Uint8 b) {
        SDL_SetRenderDrawColor(renderer(), r, g, b, 255);
        SDL_RenderFillRect(renderer(), &rect);
    };
    fill({ 0, 0, w, 36 }, 235, 235, 235);
    fill({ 0, 35, w, 1 }, 210, 210, 210);
    std::vector<int32_t> title_widths;
    std::vector<std::string_view> titles;
    for (const OpenDocument& document : m_documents) {
        title_widths.push_back(document.title_texture.width);
        titles.push_back(document.label);
    }
    const float shift = m_strip_scroll == StripScroll::Free ? m_wheel_shift : strip_shift(m_tabs);
    m_tabs = lay_out_tabs(title_widths, w, m_current, shift, m_strip_scroll);
    for (std::size_t i = 0; i < m_documents.size(); ++i) {
        const TabRect& tab = m_tabs[i];
        const TextTexture& title = tab_title(m_documents[i], std::max(0.0f, tab.title_room), titles);
        if (static_cast<int32_t>(i) == m_current) {
            fill({ tab.x, 4, tab.width, 32 }, 255, 255, 255);
            fill({ tab.x, 35, tab.width, 1 }, 255, 255, 255);
        } else {
            fill({ tab.x, 4, tab.width, 32 }, 225, 225, 225);
        }
        if (title.texture) {
            // Clipped all the same, should the font measure the cut title wider than it draws.
            const float shown = std::min(static_cast<float>(title.width), std::max(0.0f, tab.title_room));
            const SDL_FRect part { 0, 0, shown, static_cast<float>(title.height) };
            const SDL_FRect at { tab.x + 14, 4 + static_cast<float>(32 - title.height) / 2, shown,
                static_cast<float>(title.height) };
            SDL_RenderTexture(renderer(), title.texture.get(), &part, &at);
        }
        const float cx = tab.close_x;
        SDL_SetRenderDrawColor(renderer(), 120, 120, 120, 255);
        SDL_RenderLine(renderer(), cx + 3, 16, cx + 11, 24);
        SDL_RenderLine(renderer(), cx + 11, 16, cx + 3, 24);
    }
}

int32_t App::tab_at(float x, float y) const { return tenopenno::tab_at(m_tabs, tab_bar_height(), x, y); }

bool App::tab_close_hit(int32_t index, float x, float y) const { return tenopenno::tab_close_hit(m_tabs, index, x, y); }
}
