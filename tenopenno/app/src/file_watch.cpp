// The watch rules and the inotify descriptor.
#include "tenopenno/file_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tenopenno {
namespace {

constexpr uint32_t watch_mask = IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// The file at the watched path is gone: the watch is dead or soon will be.
constexpr uint32_t gone_mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

}

void schedule_reload(WatchedFile& file, uint64_t now)
{
    if (file.reload_deadline == 0)
        file.first_change = now;
    file.reload_deadline = std::min(now + reload_pause_ms, file.first_change + reload_latest_ms);
}

void apply_watch_event(std::span<WatchedFile* const> files, const WatchEvent& event, uint64_t now)
{
    if (event.watch < 0) {
        if (event.mask & IN_Q_OVERFLOW)
            for (WatchedFile* file : files)
                schedule_reload(*file, now);
        return;
    }
    for (WatchedFile* file : files) {
        if (file->watch != event.watch)
            continue;
        if (event.mask & gone_mask) {
            // Never the echo of a save, which moves its tab to the new file's watch before this
            // comes: the path must be watched again.
            file->watch = -1;
            schedule_reload(*file, now);
            continue;
        }
        if (file->last_save != 0 && now - file->last_save <= save_echo_ms)
            continue;
        schedule_reload(*file, now);
    }
}

Inotify::Inotify() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) { }

int32_t Inotify::add(const std::string& path)
{
    if (!m_fd.is_open())
        return -1;
    return inotify_add_watch(m_fd.get(), path.c_str(), watch_mask);
}

void Inotify::remove(int32_t watch)
{
    if (m_fd.is_open() && watch >= 0)
        inotify_rm_watch(m_fd.get(), watch);
}

std::vector<WatchEvent> Inotify::drain()
{
    std::vector<WatchEvent> events;
    if (!m_fd.is_open())
        return events;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            events.push_back({ event.wd, event.mask });
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    return events;
}

}
