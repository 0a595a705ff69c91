#include "webhost/worker_pool.hpp"

namespace webhost {

WorkerPool::WorkerPool(std::size_t max_workers) : m_max_workers(max_workers == 0 ? 1 : max_workers) { }

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void WorkerPool::submit(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
        // Queued tasks beyond the idle workers would wait: start one more while under the cap.
        if (m_queue.size() > m_idle && m_workers.size() < m_max_workers)
            m_workers.emplace_back([this] { work(); });
    }
    m_wake.notify_one();
}

std::size_t WorkerPool::worker_count() const
{
    std::lock_guard lock(m_mutex);
    return m_workers.size();
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        if (m_queue.empty())
            return;
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task();
        // The task's captures go before the lock is taken again: they may answer the page.
        task = nullptr;
        lock.lock();
    }
}

}
