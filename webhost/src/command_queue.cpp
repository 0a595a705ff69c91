#include "webhost/command_queue.hpp"

#include <utility>

namespace webhost {

// What the command thread and a job handed to the main thread share: the job may run after the
// queue is gone (or never, once the main loop ended), so neither side owns it alone.
struct CommandQueue::Handover {
    std::mutex mutex;
    std::condition_variable ran_cv;
    bool ran = false;
    bool abandoned = false; // the queue stopped: do not wait for it any longer
    Job job;
};

CommandQueue::CommandQueue(ToMain to_main) : m_to_main(std::move(to_main)) { }

CommandQueue::~CommandQueue()
{
    std::deque<Item> dropped;
    std::shared_ptr<Handover> handover;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
        handover = m_handover;
    }
    m_wake.notify_all();
    if (handover) {
        std::lock_guard lock(handover->mutex);
        handover->abandoned = true;
        handover->ran_cv.notify_all();
    }
    // The calls not started are answered now, not after the running one.
    dropped.clear();
    if (m_thread.joinable())
        m_thread.join();
}

void CommandQueue::run(Job job) { enqueue(Item { std::move(job), false }); }

void CommandQueue::run_on_main(Job job)
{
    std::unique_lock lock(m_mutex);
    if (!m_running && m_queue.empty() && !m_stopping) {
        // Nothing sent before it is waiting: run it here, now. Nothing sent after it can start
        // meanwhile, since commands are sent from this thread.
        m_running = true;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        m_running = false;
        if (!m_queue.empty())
            m_wake.notify_all();
        return;
    }
    lock.unlock();
    enqueue(Item { std::move(job), true });
}

void CommandQueue::enqueue(Item item)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return; // the item's Responder answers as it goes
        m_queue.push_back(std::move(item));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
    }
    m_wake.notify_all();
}

void CommandQueue::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A job run at once on the main thread holds the turn until it ends.
        m_wake.wait(lock, [this] { return m_stopping || (!m_queue.empty() && !m_running); });
        if (m_stopping)
            return;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        if (item.on_main) {
            hand_to_main(std::move(item.job), lock);
        } else {
            lock.unlock();
            item.job();
            // The job's captures go before the lock is taken again: they may answer the page.
            item.job = nullptr;
            lock.lock();
        }
        m_running = false;
    }
}

void CommandQueue::hand_to_main(Job job, std::unique_lock<std::mutex>& lock)
{
    if (m_stopping)
        return;
    auto handover = std::make_shared<Handover>();
    handover->job = std::move(job);
    m_handover = handover;
    lock.unlock();
    m_to_main([handover] {
        Job job = std::move(handover->job);
        if (job)
            job();
        job = nullptr;
        std::lock_guard done(handover->mutex);
        handover->ran = true;
        handover->ran_cv.notify_all();
    });
    {
        // Waits until it ran, or until the queue stops (the main loop may never run it).
        std::unique_lock wait(handover->mutex);
        handover->ran_cv.wait(wait, [&] { return handover->ran || handover->abandoned; });
    }
    lock.lock();
    m_handover.reset();
}

}
