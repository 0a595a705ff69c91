// Worker threads for the commands that run as tasks (those that wait for a native dialog).
//
// No thread exists until the first task is submitted: the program changes its environment
// (the display back-end choice) before GTK starts, which is only safe while it is single-threaded.
// Each waiting dialog holds one worker, so the pool grows when every worker is busy (up to a cap)
// rather than letting one open dialog hold up the others. Destroying the pool runs the queued
// tasks to the end and joins every worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace webhost {

class WorkerPool {
public:
    using Task = std::move_only_function<void()>;

    explicit WorkerPool(std::size_t max_workers = 32);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    void submit(Task task);
    [[nodiscard]] std::size_t worker_count() const;

private:
    void work();

    const std::size_t m_max_workers;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    std::vector<std::thread> m_workers;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

}
