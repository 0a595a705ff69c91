// Saving: the queue of saves, each written on a worker of its own while the frame loop draws; the
// keys typed for a tab being saved, held until it is written; what a save's result tells and
// keeps: the old texts of files a failed save may have damaged (by file, whatever its name, and
// across runs) and the records of kept texts until their notice has been seen.
#include "tenopenno/app.hpp"

#include "document_paths.hpp"

#include <algorithm>
#include <cerrno>

namespace tenopenno {
namespace {

void wake_frame_loop()
{
    SDL_Event event {};
    event.type = SDL_EVENT_USER;
    SDL_PushEvent(&event);
}

}

bool App::save_pending_for(uint64_t document) const
{
    if (m_save && m_save->request.document == document)
        return true;
    return std::ranges::any_of(m_save_queue, [&](const SaveRequest& request) { return request.document == document; });
}

void App::request_save(SaveRequest request)
{
    // The text cannot change meanwhile (its keys wait): the save already asked for writes it.
    const auto same = [&](const SaveRequest& other) {
        return other.document == request.document && other.path == request.path;
    };
    SaveRequest* asked = m_save && same(m_save->request) ? &m_save->request : nullptr;
    if (auto queued = std::ranges::find_if(m_save_queue, same); !asked && queued != m_save_queue.end())
        asked = &*queued;
    if (asked) {
        if (request.after != AfterSave::Stay)
            asked->after = request.after;
        return;
    }
    m_save_queue.push_back(std::move(request));
    start_next_save();
}

void App::close_once_saved(uint64_t document)
{
    SaveRequest* last = m_save && m_save->request.document == document ? &m_save->request : nullptr;
    for (SaveRequest& queued : m_save_queue)
        if (queued.document == document)
            last = &queued;
    if (last && last->after == AfterSave::Stay)
        last->after = AfterSave::AskToClose;
}

void App::start_next_save()
{
    while (!m_save && !m_save_queue.empty()) {
        const SaveRequest request = std::move(m_save_queue.front());
        m_save_queue.pop_front();
        begin_save(request);
    }
    if (m_save)
        return;
    replay_held_input();
    if (saves_pending())
        return; // a held key saved again
    const QuitAfterSaves quit = std::exchange(m_quit_after_saves, QuitAfterSaves::No);
    if (quit == QuitAfterSaves::IfAllSaved && !has_unsaved_edits())
        m_running = false;
    else if (quit == QuitAfterSaves::Ask)
        request_quit();
}

bool App::begin_save(const SaveRequest& request)
{
    const auto index =
        static_cast<int32_t>(std::ranges::find(m_documents, request.document, &OpenDocument::id) - m_documents.begin());
    if (index == static_cast<int32_t>(m_documents.size()))
        return false; // closed while it waited: its text went with it
    OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
    if (!document.text.loaded)
        return false;
    auto save = std::make_unique<RunningSave>();
    save->request = request;
    save->name = title_from_path(request.path);
    save->file = file_id(request.path);
    save->edit = document.text.edit_count;
    if (request.save_as && save->file) {
        // The file chosen may be open in other tabs: they close once it holds this text, unless
        // they hold edits of their own, which would be lost.
        for (const OpenDocument& other : m_documents) {
            if (other.id == document.id || file_id(other.path) != save->file)
                continue;
            if (other.text.dirty || save_pending_for(other.id)) {
                hold_notice("Could not write " + save->name + " (it is open in another tab with unsaved edits: save or "
                    + "close that tab first); the edits are kept, unsaved");
                return false;
            }
            save->other_tabs.push_back(other.id);
        }
    }
    std::expected<void, SaveFailure> refused;
    // The file may have been damaged by a save that could not be put back: the text kept then
    // stays its old text, its record held while this save writes.
    if (auto first = save->file ? m_first_kept.find(*save->file) : m_first_kept.end(); first != m_first_kept.end()) {
        // Its record may still wait for its notice to be seen: this save holds it meanwhile.
        if (auto untold =
                std::ranges::find_if(m_untold, [&](const UntoldText& u) { return u.record.text() == first->second; });
            untold != m_untold.end()) {
            save->old_text.emplace(std::move(untold->record));
            save->untold_notice = std::move(untold->notice);
            m_untold.erase(untold);
        } else if (auto made = KeptText::keep_again(absolute_path(request.path), first->second)) {
            save->old_text.emplace(std::move(*made));
        } else if (made.error().number == ENOENT) {
            // The user removed it: the next failure keeps a copy again.
            forget_damaged_file(*save->file);
        } else {
            refused = std::unexpected(
                SaveFailure { "its old text could not be recorded: " + made.error().text, {}, {}, false, false });
        }
    }
    // The watch sees this write, even one that fails and is undone: it is the save's echo, not a
    // change from outside.
    document.disk.last_save = SDL_GetTicks();
    document.disk.reload_deadline = 0;
    if (!refused) {
        conclude_save(*save, refused);
        return false;
    }
    save->started = SDL_GetTicks();
    // The worker joins a snapshot of the tab's lines, which stays as it is whatever becomes of the
    // buffer; its keys wait all the same, so what is saved is what the tab shows.
    save->worker = std::make_unique<SaveWorker>(
        request.path,
        [chunks = document.text.chunks(), mark = document.text.byte_order_mark] { return file_bytes_of(chunks, mark); },
        m_save_setup, save->old_text ? &*save->old_text : nullptr, wake_frame_loop);
    m_save = std::move(save);
    m_frame_wanted = true;
    return true;
}

void App::take_finished_save()
{
    if (!m_save)
        return;
    const auto it = std::ranges::find(m_documents, m_save->request.document, &OpenDocument::id);
    // Each pass of the loop while it writes is within the save's echo.
    if (it != m_documents.end())
        it->disk.last_save = SDL_GetTicks();
    if (!m_save->worker->done()) {
        if (m_saving.empty() && SDL_GetTicks() >= m_save->started + saving_told_after_ms) {
            m_saving = "Saving " + m_save->name + "\u2026";
            m_frame_wanted = true;
        }
        return;
    }
    std::unique_ptr<RunningSave> save = std::move(m_save);
    m_saving.clear();
    m_frame_wanted = true;
    const bool written = conclude_save(*save, save->worker->result());
    const auto index = static_cast<int32_t>(
        std::ranges::find(m_documents, save->request.document, &OpenDocument::id) - m_documents.begin());
    if (index < static_cast<int32_t>(m_documents.size())) {
        OpenDocument& document = m_documents[static_cast<std::size_t>(index)];
        if (written && document.text.edit_count == save->edit)
            document.text.dirty = false;
        if (written && save->request.save_as)
            document_saved_as(index, save->request.path);
        else if (written)
            document_saved(index);
        update_title();
    }
    // Tabs that showed the file now written hold nothing of their own: the saved tab is that file.
    if (written) {
        for (const uint64_t other : save->other_tabs) {
            const auto at = std::ranges::find(m_documents, other, &OpenDocument::id);
            if (at != m_documents.end() && !at->text.dirty && !save_pending_for(other))
                close_tab(static_cast<int32_t>(at - m_documents.begin()));
        }
    }
    const auto after = std::ranges::find(m_documents, save->request.document, &OpenDocument::id);
    if (after != m_documents.end()) {
        const auto at = static_cast<int32_t>(after - m_documents.begin());
        if (save->request.after == AfterSave::CloseIfSaved && written)
            close_tab(at);
        else if (save->request.after == AfterSave::AskToClose)
            request_close_tab(at);
    }
    save.reset();
    start_next_save();
}

bool App::conclude_save(RunningSave& save, std::expected<void, SaveFailure>& written)
{
    const std::string& path = save.request.path;
    if (written) {
        // The record goes; the old text, named to the user, stays.
        if (save.old_text)
            save.old_text->discard();
        if (save.file)
            forget_damaged_file(*save.file);
        return true;
    }
    SaveFailure& failure = written.error();
    const bool damaged_now = !failure.kept_text.empty();
    const auto first = save.file ? m_first_kept.find(*save.file) : m_first_kept.end();
    if (damaged_now) {
        if (save.file)
            remember_damaged_file(*save.file, absolute_path(path).string(), failure.kept_text);
        m_kept_documents[document_key(failure.kept_text)] = absolute_path(path).string();
    } else if (first != m_first_kept.end()) {
        // Left as it was, damaged by an earlier save: the notice names that save's old text.
        failure.kept_text = first->second;
        failure.earlier = true;
    }
    const std::string note =
        failure.kept_text.empty() && !failure.no_room ? std::string() : kept_texts_note(m_save_setup.kept_folder);
    // The window names the file, so the reason fits; the log has the whole path.
    std::string notice = save_failure_text(save.name, failure, note);
    hold_notice(notice, save_failure_text(path, failure, note));
    // A record stays until the user has seen the notice of its text.
    if (failure.record)
        m_untold.push_back({ std::move(*failure.record), std::move(notice) });
    else if (save.old_text && (damaged_now || save.untold_notice))
        m_untold.push_back({ std::move(*save.old_text), std::move(notice) });
    else if (save.old_text)
        save.old_text->discard();
    save.old_text.reset();
    return false;
}

void App::load_damaged_files()
{
    if (m_save_setup.kept_folder.empty())
        return;
    for (const DamagedFile& damaged : damaged_files(m_save_setup.kept_folder)) {
        // The same file at its name since (its device may be numbered anew after a restart), else
        // the file it was, should another name reach it.
        const auto now = file_id(damaged.document);
        const FileId file = now && now->inode == damaged.file.inode ? *now : damaged.file;
        m_first_kept.emplace(file, damaged.text);
        m_kept_documents.emplace(document_key(damaged.text), damaged.document.string());
    }
}

void App::remember_damaged_file(const FileId& file, const std::string& document, const std::filesystem::path& text)
{
    if (m_first_kept.emplace(file, text).second) {
        if (auto recorded = remember_damaged({ file, document, text }); !recorded)
            SDL_Log("Could not record that %s may be damaged: %s", document.c_str(), recorded.error().text.c_str());
    }
    mark_damaged(file, true);
}

void App::forget_damaged_file(const FileId& file)
{
    if (auto first = m_first_kept.find(file); first != m_first_kept.end()) {
        forget_damaged(first->second);
        m_first_kept.erase(first);
    }
    mark_damaged(file, false);
}

bool App::must_hold(const SDL_Event& event) const
{
    const bool typing = event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_TEXT_INPUT;
    const bool clicking = event.type == SDL_EVENT_MOUSE_BUTTON_DOWN || event.type == SDL_EVENT_MOUSE_BUTTON_UP;
    if (gathering_text())
        return typing || clicking;
    const OpenDocument* shown = m_current >= 0 && m_current < static_cast<int32_t>(m_documents.size())
        ? &m_documents[static_cast<std::size_t>(m_current)]
        : nullptr;
    // The editor of a tab whose text is still read or wrapped off the frame loop takes them once it is.
    return typing && m_mode == ViewMode::Editor && shown && (save_pending_for(shown->id) || editor_waits());
}

bool App::hold_while_saving(const SDL_Event& event)
{
    if (m_replaying)
        return false;
    const bool ordered = event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_TEXT_INPUT
        || event.type == SDL_EVENT_MOUSE_BUTTON_DOWN || event.type == SDL_EVENT_MOUSE_BUTTON_UP;
    // Once input waits, the keys and clicks after it wait too: a click on another tab does not
    // take the keys typed before it.
    if (!must_hold(event) && (m_held_input.empty() || !ordered))
        return false;
    HeldInput held { event, {} };
    if (event.type == SDL_EVENT_TEXT_INPUT && event.text.text)
        held.text = event.text.text;
    m_held_input.push_back(std::move(held));
    return true;
}

void App::replay_held_input()
{
    if (m_replaying)
        return; // a held key handled now, whose save ended at once
    m_replaying = true;
    // A held Ctrl+S starts another save of the tab: the keys after it wait for that one.
    while (!m_held_input.empty() && !must_hold(m_held_input.front().event)) {
        HeldInput held = std::move(m_held_input.front());
        m_held_input.pop_front();
        if (held.event.type == SDL_EVENT_TEXT_INPUT)
            held.event.text.text = held.text.c_str();
        handle_event(held.event);
        m_frame_wanted = true;
    }
    m_replaying = false;
}

void App::note_untold_on_screen(bool notice_drawn, uint64_t now)
{
    for (UntoldText& untold : m_untold) {
        if (!notice_drawn || untold.notice != m_notices.text())
            untold.on_screen_since = 0;
        else if (untold.on_screen_since == 0)
            untold.on_screen_since = now;
    }
}

void App::tell_untold(uint64_t now, bool acted)
{
    std::erase_if(m_untold, [&](UntoldText& untold) {
        if (untold.on_screen_since == 0 || (!acted && now < untold.on_screen_since + notice_read_ms))
            return false;
        untold.record.told();
        return true;
    });
}

}
