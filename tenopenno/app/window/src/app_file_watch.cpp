// Auto-reload: the documents' inotify watches, draining their events once per frame, and the
// reloads and re-watches whose time has come. The rules live in file_watch.cpp.
#include "tenopenno/app.hpp"

namespace tenopenno {
namespace {

bool valid_index(const std::vector<OpenDocument>& documents, int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(documents.size());
}

// Whether a document other than `index` holds the watch: the kernel gives two paths of one
// file the same watch, and removing it would leave the other tab unwatched.
bool watch_shared(const std::vector<OpenDocument>& documents, int32_t index, int32_t watch)
{
    for (std::size_t i = 0; i < documents.size(); ++i)
        if (static_cast<int32_t>(i) != index && documents[i].disk.watch == watch)
            return true;
    return false;
}

}

void App::watch_document(int32_t index)
{
    if (!m_file_watch.is_open() || !valid_index(m_documents, index))
        return;
    WatchedFile& disk = m_documents[static_cast<std::size_t>(index)].disk;
    disk.watch = m_file_watch.add(m_documents[static_cast<std::size_t>(index)].path);
    if (disk.watch < 0)
        disk.rewatch_at = SDL_GetTicks() + rewatch_interval_ms;
}

void App::unwatch_document(int32_t index)
{
    if (!valid_index(m_documents, index))
        return;
    WatchedFile& disk = m_documents[static_cast<std::size_t>(index)].disk;
    if (disk.watch >= 0 && !watch_shared(m_documents, index, disk.watch))
        m_file_watch.remove(disk.watch);
    disk.watch = -1;
}

void App::poll_file_watch(uint64_t now)
{
    if (!m_file_watch.is_open())
        return;
    const std::vector<WatchEvent> events = m_file_watch.drain();
    if (events.empty())
        return;
    std::vector<WatchedFile*> files;
    for (OpenDocument& document : m_documents)
        files.push_back(&document.disk);
    for (const WatchEvent& event : events)
        apply_watch_event(files, event, now);
}

bool App::rewatch_document(int32_t index, uint64_t now)
{
    WatchedFile& disk = m_documents[static_cast<std::size_t>(index)].disk;
    const int32_t watch = m_file_watch.add(m_documents[static_cast<std::size_t>(index)].path);
    // A new file at the path has a watch of its own; the old one watches a file no tab shows.
    if (disk.watch >= 0 && disk.watch != watch && !watch_shared(m_documents, index, disk.watch))
        m_file_watch.remove(disk.watch);
    disk.watch = watch;
    disk.rewatch_at = watch < 0 ? now + rewatch_interval_ms : 0;
    return watch >= 0;
}

void App::process_reload_deadlines(uint64_t now)
{
    if (!m_file_watch.is_open())
        return;
    for (std::size_t i = 0; i < m_documents.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        WatchedFile& disk = m_documents[i].disk;
        if (disk.reload_deadline != 0 && disk.reload_deadline <= now) {
            disk.reload_deadline = 0;
            // Watched again before reading, so a change made meanwhile is not missed.
            rewatch_document(index, now);
            reload_document(index);
        } else if (disk.watch < 0 && disk.rewatch_at != 0 && disk.rewatch_at <= now) {
            // The file came back after it was gone (deleted, then written anew).
            if (rewatch_document(index, now))
                reload_document(index);
        }
    }
}

uint64_t App::next_watch_deadline() const
{
    uint64_t next = 0;
    auto take = [&](uint64_t at) {
        if (at != 0 && (next == 0 || at < next))
            next = at;
    };
    for (const OpenDocument& document : m_documents) {
        take(document.disk.reload_deadline);
        if (document.disk.watch < 0)
            take(document.disk.rewatch_at);
    }
    return next;
}

}
