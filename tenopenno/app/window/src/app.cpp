// App start-up, shut-down, frame loop, frame drawing, pane geometry, the edit button, the title
// and the open dialog.
#include "tenopenno/app.hpp"
#include "tenopenno/kept_text.hpp"
#include "tenopenno/render_driver.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tenopenno {
namespace {

SDL_FRect to_frect(const PaneBox& box) { return { box.x, box.y, box.w, box.h }; }

std::string base_path()
{
    const char* base = SDL_GetBasePath();
    return base ? base : "";
}

// Wakes the frame loop from another thread (the open dialog's answer, the waker).
void wake_frame_loop()
{
    SDL_Event event {};
    event.type = SDL_EVENT_USER;
    SDL_PushEvent(&event);
}

SDL_FColor float_color(const Rgba& c, float alpha)
{
    return { static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
        alpha };
}

}

App::App() : m_viewer(std::make_unique<DocumentView>()), m_preview(wake_frame_loop), m_work(wake_frame_loop) { }

App::~App()
{
    // A save under way is written to its end first.
    m_save.reset();
    m_waker.stop();
    stop_instance_server();
    // Every texture goes before the renderer that made it: tab titles, editor rows, the viewer.
    // The renderer and then the window go after this body, with the members that own them.
    m_documents.clear();
    m_editor.invalidate();
    m_viewer.reset();
    m_ui_font.reset();
}

std::expected<std::unique_ptr<App>, std::string> App::create(const std::vector<std::string>& files, ViewMode mode,
    std::string update_version)
{
    std::unique_ptr<App> app(new App());
    app->m_mode = mode;
    app->m_update_version = std::move(update_version);
    if (auto started = app->start(files); !started)
        return std::unexpected(started.error());
    app->m_running = true;
    return app;
}

std::expected<void, std::string> App::start(const std::vector<std::string>& files)
{
    // Closing the window asks first when edits are unsaved, so it must not end the program by itself.
    SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
    m_window.reset(SDL_CreateWindow("Penno", 900, 700, SDL_WINDOW_RESIZABLE));
    if (!m_window)
        return std::unexpected(std::string("could not create the window: ") + SDL_GetError());
    const std::string icon_path = base_path() + "assets/icon.bmp";
    if (SurfacePtr icon { SDL_LoadBMP(icon_path.c_str()) })
        SDL_SetWindowIcon(window(), icon.get());
    const std::string driver = preferred_render_driver();
    // Without a GPU the software renderer also shows its frames through X directly: SDL would
    // otherwise present them through GL, loading the software GL it was chosen to avoid.
    if (driver == "software")
        SDL_SetHint("SDL_FRAMEBUFFER_ACCELERATION", "0");
    m_renderer.reset(SDL_CreateRenderer(window(), driver.empty() ? nullptr : driver.c_str()));
    if (!m_renderer && !driver.empty())
        m_renderer.reset(SDL_CreateRenderer(window(), nullptr));
    if (!m_renderer)
        return std::unexpected(std::string("could not create the renderer: ") + SDL_GetError());
    m_fonts_dir = base_path() + "assets/fonts";
    // A long document is laid out a little per frame, so the window answers while it goes on.
    m_viewer->layout_budget_ms = layout_budget_ms;
    if (!m_viewer->load_fonts(renderer(), m_fonts_dir, 18))
        return std::unexpected("could not load the document fonts from " + m_fonts_dir);
    const std::string ui_font_path = m_fonts_dir + "/JetBrainsMonoNerdFont-Regular.ttf";
    m_ui_font.reset(TTF_OpenFont(ui_font_path.c_str(), 13));
    if (!m_ui_font)
        return std::unexpected("could not load the interface font " + ui_font_path + ": " + SDL_GetError());
    if (SDL_Cursor* cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_TEXT))
        SDL_SetCursor(cursor);
    if (!m_editor.open_font(renderer(), m_fonts_dir, 15))
        return std::unexpected("could not load the editor font from " + m_fonts_dir);
    start_instance_server();
    if (!m_file_watch.is_open())
        SDL_Log("inotify_init failed \u2014 auto-reload disabled");
    m_waker.start({ m_instance_server.fd(), m_file_watch.fd() }, wake_frame_loop);
    m_save_setup.kept_folder = kept_texts_folder().value_or(std::filesystem::path());
    load_damaged_files();
    open_documents(files);
    if (files.empty())
        tell_abandoned_texts(); // else told with the files opened
    if (m_mode == ViewMode::Editor) {
        m_editor.invalidate();
        m_editor.restart_blink(SDL_GetTicks());
        load_editor_buffer(m_current);
        SDL_StartTextInput(window());
        update_title();
    }
    return {};
}

void App::run()
{
    m_running = true;
    while (run_frame()) { }
}

namespace {

constexpr uint64_t instance_poll_ms = 10;

// Input that restarts the caret's blink: typing, clicking, scrolling.
bool restarts_blink(const SDL_Event& event)
{
    return event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_TEXT_INPUT
        || event.type == SDL_EVENT_MOUSE_BUTTON_DOWN || event.type == SDL_EVENT_MOUSE_WHEEL;
}
}

int32_t App::wait_timeout() const
{
    if (m_frame_wanted || m_viewer->layout_pending() || preview_due() || m_copy)
        return 0;
    const uint64_t now = SDL_GetTicks();
    uint64_t wait = static_cast<uint64_t>(m_idle_wait_ms);
    auto until = [&](uint64_t deadline) {
        if (deadline != 0)
            wait = std::min(wait, deadline > now ? deadline - now : 0);
    };
    if (m_mode == ViewMode::Editor && m_current >= 0)
        until(m_editor.next_blink_change(now));
    until(m_preview_deadline);
    until(next_watch_deadline());
    // A client that connected is read again shortly: its bytes do not wake the loop by themselves.
    if (m_instance_server.reading())
        wait = std::min<uint64_t>(wait, instance_poll_ms);
    until(m_notices.deadline());
    for (const UntoldText& untold : m_untold)
        until(untold.on_screen_since == 0 ? 0 : untold.on_screen_since + notice_read_ms);
    if (m_save && m_saving.empty())
        until(m_save->started + saving_told_after_ms);
    for (const WorkNote& note : m_work_notes)
        if (note.started + saving_told_after_ms > now)
            until(note.started + saving_told_after_ms);
    return static_cast<int32_t>(wait);
}

bool App::run_frame()
{
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait_timeout())) {
        bool input = false;
        do {
            input = input || restarts_blink(event);
            handle_event(event);
        } while (SDL_PollEvent(&event));
        if (input)
            m_editor.restart_blink(SDL_GetTicks());
        m_frame_wanted = true; // input may change anything on screen
    }
    take_finished_save();
    replay_held_input();
    // While a save reads a tab's buffer, no tab opens or closes and no reload changes a text.
    const bool gathering = gathering_text();
    if (!gathering) {
        take_dialog_answers();
        poll_instance_server(SDL_GetTicks());
    }
    poll_file_watch(SDL_GetTicks());
    if (!gathering) {
        process_reload_deadlines(SDL_GetTicks());
        // What the work queue made is swapped in; the input held for it goes on.
        m_work.run_finished();
        replay_held_input();
        if (m_quit_after_input && m_held_input.empty()) {
            m_quit_after_input = false;
            request_quit();
        }
    }
    wrap_editor_off_loop();
    m_waker.rearm();
    // Taken before a new request goes out, so a preview is never asked for and shown in one pass.
    take_preview();
    maybe_refresh_preview();
    go_on_copying();
    const uint64_t now = SDL_GetTicks();
    if (m_mode == ViewMode::Editor && m_current >= 0 && m_editor.blink_phase(now) != m_caret_phase)
        m_frame_wanted = true;
    if (m_notices.deadline() != 0 && now >= m_notices.deadline())
        m_frame_wanted = true;
    tell_untold(now, false);
    update_doing(now);
    if (m_frame_wanted || m_viewer->layout_pending()) {
        m_frame_wanted = false;
        m_caret_phase = m_editor.blink_phase(now);
        render();
    }
    return m_running;
}

void App::render()
{
    const Rgba& background = m_viewer->theme[ThemeColor::Background];
    SDL_SetRenderDrawColor(renderer(), background.r, background.g, background.b, background.a);
    SDL_RenderClear(renderer());
    int width = 0, height = 0;
    SDL_GetCurrentRenderOutputSize(renderer(), &width, &height);
    draw_tab_bar(width);
    const PaneLayout layout =
        compute_panes(width, height, tab_bar_height(), m_mode, m_split_ratio, notice_bar_height(width));
    const PaneBox& area = layout.viewer;
    const SDL_Rect viewport { static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.w),
        static_cast<int>(area.h) };
    SDL_SetRenderViewport(renderer(), &viewport);
    m_viewer->render(viewport.w, viewport.h);
    SDL_SetRenderViewport(renderer(), nullptr);
    if (const OpenDocument* document = current_document(); m_mode == ViewMode::Editor && document) {
        // While its text is read or wrapped off the frame loop, the pane says so.
        if (document->loading)
            draw_pane_text("Opening " + document->title + "\u2026", to_frect(layout.editor));
        else if (!document->text.loaded)
            draw_pane_text(document->unreadable, to_frect(layout.editor));
        else if (editor_waits())
            draw_pane_text("Laying out " + document->title + "\u2026", to_frect(layout.editor));
        else
            m_editor.render(renderer(), current_document()->text, to_frect(layout.editor), m_viewer->theme);
        if (layout.splitter.w > 0)
            draw_splitter(to_frect(layout.splitter));
    }
    draw_edit_button(to_frect(layout.edit_button));
    const bool told = draw_notice(width, height);
    draw_question(width, height);
    SDL_RenderPresent(renderer());
    ++m_frames_drawn;
    note_untold_on_screen(told, SDL_GetTicks());
}

// The editor pane without a buffer to draw: why (the file could not be read), or what is being done.
void App::draw_pane_text(const std::string& text, const SDL_FRect& pane)
{
    const Rgba& background = m_viewer->theme[ThemeColor::CodeBackground];
    SDL_SetRenderDrawColor(renderer(), background.r, background.g, background.b, 255);
    SDL_RenderFillRect(renderer(), &pane);
    const Rgba& ink = m_viewer->theme[ThemeColor::Text];
    const TextTexture reason = render_text(renderer(), m_ui_font.get(), text, { ink.r, ink.g, ink.b, 255 });
    if (!reason.texture)
        return;
    const SDL_Rect clip { static_cast<int>(pane.x), static_cast<int>(pane.y), static_cast<int>(pane.w),
        static_cast<int>(pane.h) };
    SDL_SetRenderClipRect(renderer(), &clip);
    const SDL_FRect at { pane.x + 16, pane.y + 16, static_cast<float>(reason.width),
        static_cast<float>(reason.height) };
    SDL_RenderTexture(renderer(), reason.texture.get(), nullptr, &at);
    SDL_SetRenderClipRect(renderer(), nullptr);
}

int32_t App::tab_bar_height() const { return m_documents.size() > 1 ? tab_bar_full_height : 0; }

PaneLayout App::panes() const
{
    int width = 0, height = 0;
    SDL_GetCurrentRenderOutputSize(renderer(), &width, &height);
    return compute_panes(width, height, tab_bar_height(), m_mode, m_split_ratio, notice_bar_height(width));
}

SDL_FRect App::editor_rect() const { return to_frect(panes().editor); }
SDL_FRect App::viewer_rect() const { return to_frect(panes().viewer); }

void App::draw_splitter(const SDL_FRect& rect)
{
    const Rgba& border = m_viewer->theme[ThemeColor::Border];
    SDL_SetRenderDrawColor(renderer(), border.r, border.g, border.b, 255);
    SDL_RenderFillRect(renderer(), &rect);
}

void App::draw_edit_button(const SDL_FRect& rect)
{
    if (m_mode != ViewMode::Viewer || !current_document())
        return;
    const float r = rect.w / 2;
    const SDL_FPoint c { rect.x + rect.w / 2, rect.y + rect.h / 2 };
    SDL_SetRenderDrawBlendMode(renderer(), SDL_BLENDMODE_BLEND);

    const SDL_FColor disc_color =
        float_color(m_viewer->theme[ThemeColor::Link], m_edit_button_hover ? 1.0f : 225.0f / 255.0f);
    SDL_Vertex disc[30];
    disc[0] = { c, disc_color, { 0, 0 } };
    for (int i = 0; i <= 28; ++i) {
        const double angle = static_cast<double>(i) / 28.0 * 2.0 * std::numbers::pi;
        disc[i + 1] = { { c.x + r * static_cast<float>(std::cos(angle)),
                            c.y + r * static_cast<float>(std::sin(angle)) },
            disc_color, { 0, 0 } };
    }
    int indices[28 * 3];
    for (int k = 1; k <= 28; ++k) {
        indices[(k - 1) * 3] = 0;
        indices[(k - 1) * 3 + 1] = k;
        indices[(k - 1) * 3 + 2] = k + 1;
    }
    SDL_RenderGeometry(renderer(), nullptr, disc, 30, indices, 28 * 3);

    const float k = 0.7071f;
    const float length = 0.55f * r;
    const SDL_FPoint f { c.x + length * k, c.y - length * k };
    const SDL_FPoint m { c.x - 0.45f * length * k, c.y + 0.45f * length * k };
    const SDL_FPoint tip { c.x - length * k, c.y + length * k };
    const SDL_FPoint d { -0.16f * r * k, -0.16f * r * k };
    auto plus = [](SDL_FPoint a, SDL_FPoint b) { return SDL_FPoint { a.x + b.x, a.y + b.y }; };
    auto minus = [](SDL_FPoint a, SDL_FPoint b) { return SDL_FPoint { a.x - b.x, a.y - b.y }; };
    const SDL_FColor white { 1, 1, 1, 1 };
    const SDL_FPoint points[9] = { plus(f, d), minus(f, d), minus(m, d), plus(f, d), minus(m, d), plus(m, d),
        plus(m, d), minus(m, d), tip };
    SDL_Vertex pencil[9];
    for (int i = 0; i < 9; ++i)
        pencil[i] = { points[i], white, { 0, 0 } };
    SDL_RenderGeometry(renderer(), nullptr, pencil, 9, nullptr, 0);
}

void App::update_title()
{
    TitleParts parts;
    parts.mode = m_mode;
    parts.update_version = m_update_version;
    if (const OpenDocument* document = current_document()) {
        parts.document_title = &document->label; // the title, and whether the file may be damaged
        parts.dirty = document->text.dirty;
    }
    SDL_SetWindowTitle(window(), compose_window_title(parts).c_str());
}

namespace {

// A dialog that could not be shown, told by the frame loop: SDL's reason is this thread's.
void dialog_failed(DialogInbox& inbox, std::optional<uint64_t> document)
{
    const char* reason = SDL_GetError();
    inbox.failures.push_back({ document, reason ? reason : "" });
    wake_frame_loop();
}

void open_dialog_callback(void* userdata, const char* const* filelist, int)
{
    auto* inbox = static_cast<std::shared_ptr<DialogInbox>*>(userdata);
    {
        std::lock_guard lock((*inbox)->mutex);
        (*inbox)->showing = false;
        if (!filelist) {
            dialog_failed(**inbox, std::nullopt);
        } else if (filelist[0]) {
            (*inbox)->paths.emplace_back(filelist[0]);
            wake_frame_loop();
        }
    }
    delete inbox;
}

// The save dialog's answer for one tab.
struct SaveDialogAsk {
    std::shared_ptr<DialogInbox> inbox;
    uint64_t document = 0;
};

void save_dialog_callback(void* userdata, const char* const* filelist, int)
{
    std::unique_ptr<SaveDialogAsk> ask(static_cast<SaveDialogAsk*>(userdata));
    std::lock_guard lock(ask->inbox->mutex);
    ask->inbox->showing = false;
    if (!filelist) {
        dialog_failed(*ask->inbox, ask->document);
    } else if (filelist[0]) {
        ask->inbox->save_as.push_back({ ask->document, filelist[0] });
        wake_frame_loop();
    }
}

constexpr SDL_DialogFileFilter markdown_filters[] = { { "Markdown files", "md;markdown;txt" }, { "All files", "*" } };

}

void App::show_open_dialog()
{
    {
        std::lock_guard lock(m_dialog_inbox->mutex);
        if (m_dialog_inbox->showing)
            return;
        m_dialog_inbox->showing = true;
    }
    SDL_ShowOpenFileDialog(open_dialog_callback, new std::shared_ptr<DialogInbox>(m_dialog_inbox), window(),
        markdown_filters, 2, nullptr, false);
}

void App::ask_where_to_save(int32_t index)
{
    const OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    {
        std::lock_guard lock(m_dialog_inbox->mutex);
        if (m_dialog_inbox->showing)
            return;
        m_dialog_inbox->showing = true;
    }
    // The file the old text was kept for is offered, so that putting it back is one answer away.
    const std::string offered = kept_document_of(document.path);
    SDL_ShowSaveFileDialog(save_dialog_callback, new SaveDialogAsk { m_dialog_inbox, document.id }, window(),
        markdown_filters, 2, offered.empty() ? nullptr : offered.c_str());
}

void App::take_dialog_answers()
{
    std::vector<std::string> paths;
    std::vector<SaveAsAnswer> save_as_answers;
    std::vector<DialogFailure> failures;
    {
        std::lock_guard lock(m_dialog_inbox->mutex);
        paths.swap(m_dialog_inbox->paths);
        save_as_answers.swap(m_dialog_inbox->save_as);
        failures.swap(m_dialog_inbox->failures);
    }
    for (const DialogFailure& failure : failures) {
        std::string notice = "No file dialog could be shown";
        if (!failure.reason.empty())
            notice += " (" + failure.reason + ")";
        if (!failure.document) {
            show_notice(std::move(notice));
            continue;
        }
        // A save that could not ask where stays until read, as a failed save does.
        for (const OpenDocument& document : m_documents)
            if (document.id == *failure.document)
                notice += document.unsaved_note();
        hold_notice(std::move(notice));
    }
    if (paths.empty() && save_as_answers.empty())
        return;
    open_documents(paths);
    // The tab may have closed while the dialog was up: its text went with it.
    for (const SaveAsAnswer& answer : save_as_answers)
        for (std::size_t i = 0; i < m_documents.size(); ++i)
            if (m_documents[i].id == answer.document)
                save_as(static_cast<int32_t>(i), answer.path);
    m_frame_wanted = true;
}

OpenDocument* App::current_document()
{
    if (m_current < 0 || m_current >= static_cast<int32_t>(m_documents.size()))
        return nullptr;
    return &m_documents[static_cast<std::size_t>(m_current)];
}

bool App::has_unsaved_edits() const
{
    for (const OpenDocument& document : m_documents)
        if (document.text.dirty)
            return true;
    return false;
}

}
