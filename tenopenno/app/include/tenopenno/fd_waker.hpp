// Wakes the frame loop, which sleeps in SDL's event wait, when one of some descriptors (the
// instance socket, inotify) has something to read. A thread polls them and calls `wake` once;
// it then waits until the loop has read what was there and calls rearm(), so a descriptor left
// readable does not wake the loop again and again. The thread touches nothing but the descriptors
// and `wake`, which must be safe to call from another thread (pushing an SDL event is).
#pragma once

#include "teno_base/fd.hpp"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace tenopenno {

class FdWaker {
public:
    FdWaker() = default;
    ~FdWaker();
    FdWaker(const FdWaker&) = delete;
    FdWaker& operator=(const FdWaker&) = delete;

    // Starts watching the descriptors (negative ones are left out); false when the thread or its
    // control descriptor cannot be made, and nothing then wakes the loop early.
    bool start(std::vector<int> fds, std::function<void()> wake);
    // Ends the thread; the descriptors stay open. Also done by the destructor.
    void stop();
    // Called by the loop after it has read the descriptors: watch them again.
    void rearm();

private:
    void watch_loop();

    std::vector<int> m_fds;
    std::function<void()> m_wake;
    teno_base::files::Fd m_control; // an eventfd: rearm and stop
    std::atomic<bool> m_fired { false };
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

}
