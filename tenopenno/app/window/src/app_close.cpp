// Closing without losing edits: the Save / Discard / Cancel question before a tab or the window
// with unsaved edits closes, and the notice line that tells of a failed save or a refused quit.
#include "tenopenno/app.hpp"

namespace tenopenno {
namespace {

constexpr float notice_height = 28;
constexpr float notice_margin = 12;

void fill(SDL_Renderer* renderer, const QuestionBox& box, SDL_Color color)
{
    SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
    const SDL_FRect rect { box.x, box.y, box.w, box.h };
    SDL_RenderFillRect(renderer, &rect);
}

void outline(SDL_Renderer* renderer, const QuestionBox& box, SDL_Color color)
{
    SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
    const SDL_FRect rect { box.x, box.y, box.w, box.h };
    SDL_RenderRect(renderer, &rect);
}

void draw_label(SDL_Renderer* renderer, TTF_Font* font, std::string_view text, SDL_Color color, float x, float y)
{
    const TextTexture label = render_text(renderer, font, text, color);
    if (!label.texture)
        return;
    const SDL_FRect at { x, y, static_cast<float>(label.width), static_cast<float>(label.height) };
    SDL_RenderTexture(renderer, label.texture.get(), nullptr, &at);
}

// Whether a key press is followed by text input: a printable key without Ctrl, Alt or Super.
bool gives_text(const SDL_KeyboardEvent& key)
{
    const bool printable = (key.key & SDLK_SCANCODE_MASK) == 0 && key.key >= 0x20 && key.key != 0x7f;
    return printable && !(key.mod & (SDL_KMOD_CTRL | SDL_KMOD_ALT | SDL_KMOD_GUI));
}
}

void App::request_close_tab(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_documents.size()))
        return;
    const OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    // A tab being saved closes once it is written (or is asked about, should that fail).
    if (save_pending_for(document.id))
        return close_once_saved(document.id);
    if (!document.text.dirty)
        return close_tab(index);
    if (index != m_current)
        switch_to_tab(index); // show what is asked about
    m_pending_close = PendingClose { { tab_question(document.title) }, index };
}

void App::request_quit()
{
    // Asked once the saves under way are written.
    if (saves_pending()) {
        if (m_quit_after_saves == QuitAfterSaves::No)
            m_quit_after_saves = QuitAfterSaves::Ask;
        return;
    }
    // Keys typed for a tab still being read count as its edits: asked once they are in.
    if (!m_held_input.empty()) {
        m_quit_after_input = true;
        return;
    }
    int32_t unsaved = 0;
    const OpenDocument* first = nullptr;
    for (const OpenDocument& document : m_documents) {
        if (!document.text.dirty)
            continue;
        if (!first)
            first = &document;
        ++unsaved;
    }
    if (unsaved == 0) {
        m_running = false;
        return;
    }
    m_pending_close = PendingClose { { window_question(first->title, unsaved) }, -1 };
}

void App::answer_close(CloseAnswer answer)
{
    if (!m_pending_close || answer == CloseAnswer::None)
        return;
    const int32_t tab = m_pending_close->tab;
    m_pending_close.reset();
    if (answer == CloseAnswer::Cancel)
        return;
    if (tab >= 0) {
        if (answer == CloseAnswer::Discard)
            close_tab(tab);
        else
            save_document(tab, AfterSave::CloseIfSaved);
        return;
    }
    if (answer == CloseAnswer::Discard) {
        m_running = false;
        return;
    }
    // The window closes once every tab is written; a save that fails keeps it open, told.
    m_quit_after_saves = QuitAfterSaves::IfAllSaved;
    for (std::size_t i = 0; i < m_documents.size(); ++i)
        if (m_documents[i].text.dirty)
            save_document(static_cast<int32_t>(i));
    if (!saves_pending())
        start_next_save();
}

void App::handle_question_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_EVENT_QUIT:
        m_running = false;
        break;
    case SDL_EVENT_KEY_DOWN:
        m_drop_text_of_answer = gives_text(event.key);
        answer_close(m_pending_close->question.key(event.key.key, event.key.mod & SDL_KMOD_SHIFT));
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            int width = 0, height = 0;
            SDL_GetCurrentRenderOutputSize(renderer(), &width, &height);
            answer_close(
                m_pending_close->question.click(lay_out_question(width, height), event.button.x, event.button.y));
        }
        break;
    default:
        break;
    }
}

void App::show_notice(std::string text)
{
    SDL_Log("%s", text.c_str());
    m_notices.show(std::move(text), SDL_GetTicks());
    m_frame_wanted = true;
}

void App::hold_notice(std::string text, const std::string& log)
{
    SDL_Log("%s", log.empty() ? text.c_str() : log.c_str());
    m_notices.hold(std::move(text), SDL_GetTicks());
    m_frame_wanted = true;
}

void App::draw_question(int32_t width, int32_t height)
{
    if (!m_pending_close)
        return;
    SDL_SetRenderDrawBlendMode(renderer(), SDL_BLENDMODE_BLEND);
    fill(renderer(), { 0, 0, static_cast<float>(width), static_cast<float>(height) }, { 0, 0, 0, 90 });
    const QuestionLayout layout = lay_out_question(width, height);
    fill(renderer(), layout.panel, { 255, 255, 255, 255 });
    outline(renderer(), layout.panel, { 160, 160, 160, 255 });
    const Rgba& link = m_viewer->theme[ThemeColor::Link];
    draw_label(renderer(), m_ui_font.get(), m_pending_close->question.message, { 40, 40, 40, 255 }, layout.panel.x + 18,
        layout.panel.y + 24);
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        const QuestionBox& button = layout.buttons[i];
        const bool focused = static_cast<int32_t>(i) == m_pending_close->question.focus;
        fill(renderer(), button,
            focused ? SDL_Color { link.r, link.g, link.b, 255 } : SDL_Color { 235, 235, 235, 255 });
        outline(renderer(), button, { 150, 150, 150, 255 });
        const SDL_Color text = focused ? SDL_Color { 255, 255, 255, 255 } : SDL_Color { 40, 40, 40, 255 };
        const TextTexture label = render_text(renderer(), m_ui_font.get(), CloseQuestion::labels[i], text);
        if (!label.texture)
            continue;
        const SDL_FRect at { button.x + (button.w - static_cast<float>(label.width)) / 2,
            button.y + (button.h - static_cast<float>(label.height)) / 2, static_cast<float>(label.width),
            static_cast<float>(label.height) };
        SDL_RenderTexture(renderer(), label.texture.get(), nullptr, &at);
    }
}

std::vector<std::string> App::notice_lines(int32_t width) const
{
    if (m_notices.text().empty())
        return {};
    TTF_Font* font = m_ui_font.get();
    return wrap_notice(m_notices.text(), static_cast<float>(width) - 2 * notice_margin, [font](std::string_view text) {
        int w = 0, h = 0;
        return TTF_GetStringSize(font, text.data(), text.size(), &w, &h) ? static_cast<float>(w) : 0.0f;
    });
}

float App::notice_bar_height(int32_t width) const
{
    const std::size_t lines = m_doing.empty() ? notice_lines(width).size() : 1;
    if (lines == 0)
        return 0;
    const auto line_height = static_cast<float>(TTF_GetFontLineSkip(m_ui_font.get()));
    return notice_height + line_height * static_cast<float>(lines - 1);
}

bool App::draw_notice(int32_t width, int32_t height)
{
    m_notices.expire(SDL_GetTicks());
    // A save or other long work under way says so in place of the notice, which waits.
    const std::vector<std::string> lines = m_doing.empty() ? notice_lines(width) : std::vector { m_doing };
    if (lines.empty())
        return false;
    SDL_SetRenderDrawBlendMode(renderer(), SDL_BLENDMODE_BLEND);
    // A notice too long for the window takes more lines, growing upwards, so its end is read too.
    const auto line_height = static_cast<float>(TTF_GetFontLineSkip(m_ui_font.get()));
    const float bar_height = notice_bar_height(width);
    const float top = static_cast<float>(height) - bar_height;
    fill(renderer(), { 0, top, static_cast<float>(width), bar_height }, { 50, 50, 55, 235 });
    for (std::size_t i = 0; i < lines.size(); ++i)
        draw_label(renderer(), m_ui_font.get(), lines[i], { 255, 255, 255, 255 }, notice_margin,
            top + 6 + line_height * static_cast<float>(i));
    return m_doing.empty();
}

}
