// Watching the open documents' files with inotify, so that a change made outside reloads the
// tab. A change asks for a reload 150 ms later and further changes push it on (a burst of writes
// reloads once), but never more than a second past the first change. Modifications within 799 ms
// of the program's own save, or of its failed and undone one, are its echo and ignored. A file
// deleted or renamed away (an atomic save renames a new file over it) loses its watch; the watch
// is put back on the path at the reload, and while nothing is at the path it is tried again every
// second.
#pragma once

#include "teno_base/fd.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tenopenno {

inline constexpr uint64_t save_echo_ms = 799;
inline constexpr uint64_t reload_pause_ms = 150;
inline constexpr uint64_t reload_latest_ms = 1000;
inline constexpr uint64_t rewatch_interval_ms = 1000;

// One event as the kernel reports it; `watch` is -1 for a queue overflow.
struct WatchEvent {
    int32_t watch = -1;
    uint32_t mask = 0;
};

// One document's side of the watch. Times are SDL ticks in ms, 0 meaning none.
struct WatchedFile {
    int32_t watch = -1;           // the kernel's watch of the path, -1 when none
    uint64_t reload_deadline = 0; // reload when this time has come
    uint64_t first_change = 0;    // the first change the pending reload answers
    uint64_t last_save = 0;       // this program's last write of the file, failed or not
    uint64_t rewatch_at = 0;      // next try to watch a path that had nothing at it
};

// How one event changes the documents' watches and reload deadlines. Every document holding the
// event's watch is affected (two tabs may show one file); an overflow, which may have lost
// events, reloads every document.
void apply_watch_event(std::span<WatchedFile* const> files, const WatchEvent& event, uint64_t now);

// Asks for a reload of one file at `now` plus the pause, pushing on one already asked for.
void schedule_reload(WatchedFile& file, uint64_t now);

// The inotify descriptor (non-blocking, closed on exec). Not open when the kernel refuses one:
// auto-reload is then off and every call does nothing.
class Inotify {
public:
    Inotify();

    bool is_open() const { return m_fd.is_open(); }
    int fd() const { return m_fd.get(); }
    // The watch of a path (following links), -1 when there is none to watch.
    int32_t add(const std::string& path);
    void remove(int32_t watch);
    // Every event waiting, in the order the kernel queued them.
    std::vector<WatchEvent> drain();

private:
    teno_base::files::Fd m_fd;
};

}
