#include "tenopenno/work_queue.hpp"

#include <exception>
#include <utility>

namespace tenopenno {

WorkQueue::WorkQueue(std::function<void()> wake) : m_wake(std::move(wake)), m_thread([this] { work(); }) { }

WorkQueue::~WorkQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

void WorkQueue::post(Job job, Step failed) { enqueue(std::move(job), std::move(failed), true); }

void WorkQueue::enqueue(Job job, Step failed, bool counted)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({ std::move(job), std::move(failed), counted });
        if (counted)
            ++m_posted;
    }
    m_changed.notify_one();
}

void WorkQueue::run_finished()
{
    for (;;) {
        Step step;
        {
            std::lock_guard lock(m_mutex);
            if (m_steps.empty())
                return;
            step = std::move(m_steps.front());
            m_steps.pop_front();
        }
        // Counted once it has run: a step that posts again keeps the queue pending throughout.
        if (step)
            step();
        std::lock_guard lock(m_mutex);
        ++m_stepped;
    }
}

bool WorkQueue::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_posted != m_stepped;
}

void WorkQueue::set_hold(std::function<void()> hold)
{
    std::lock_guard lock(m_mutex);
    m_hold = std::move(hold);
}

void WorkQueue::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            break;
        Posted posted = std::move(m_jobs.front());
        m_jobs.pop_front();
        const std::function<void()> hold = posted.counted ? m_hold : nullptr;
        lock.unlock();
        if (hold)
            hold();
        Step step;
        try {
            step = posted.job(m_stop);
        } catch (const std::exception&) {
            step = std::move(posted.failed);
        }
        const bool counted = posted.counted;
        posted = {}; // what it held goes here, not on the loop
        lock.lock();
        if (counted) {
            m_steps.push_back(std::move(step));
            lock.unlock();
            m_wake();
            lock.lock();
        }
    }
    // What was left is dropped here, on the worker.
    m_jobs.clear();
    m_steps.clear();
}

}
