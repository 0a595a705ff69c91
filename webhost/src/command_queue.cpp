#include "webhost/command_queue.hpp"

#include <exception>
#include <utility>

namespace webhost {

// The queue a Turn reaches, while it lives: the queue clears it before it stops.
struct Turn::Gate {
    std::mutex mutex;
    CommandQueue* queue = nullptr;
};

bool Turn::take(std::move_only_function<void()> step) const
{
    if (!m_gate) {
        step();
        return true;
    }
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended_cv;
        bool ended = false;
        bool ran = false;
        std::exception_ptr thrown;
    };
    // Told when the job goes, however it goes: run, or dropped by a queue that stopped.
    struct Ending {
        std::shared_ptr<Outcome> outcome;
        bool ran = false;
        std::exception_ptr thrown;
        ~Ending()
        {
            std::lock_guard lock(outcome->mutex);
            outcome->ended = true;
            outcome->ran = ran;
            outcome->thrown = thrown;
            outcome->ended_cv.notify_all();
        }
    };
    auto outcome = std::make_shared<Outcome>();
    {
        CommandQueue::Job job = [&step, ending = std::unique_ptr<Ending>(new Ending { outcome })] {
            ending->ran = true;
            try {
                step();
            } catch (...) {
                ending->thrown = std::current_exception();
            }
        };
        std::lock_guard lock(m_gate->mutex);
        if (m_gate->queue)
            m_gate->queue->run(std::move(job));
    }
    std::unique_lock lock(outcome->mutex);
    outcome->ended_cv.wait(lock, [&] { return outcome->ended; });
    if (outcome->thrown)
        std::rethrow_exception(outcome->thrown);
    return outcome->ran;
}

// What the command thread and a job handed to the main thread share: the job may run after the
// queue is gone (or never, once the main loop ended), so neither side owns it alone.
struct CommandQueue::Handover {
    std::mutex mutex;
    std::condition_variable ran_cv;
    bool ran = false;
    bool abandoned = false; // the queue stopped: do not wait for it any longer
    Job job;
};

CommandQueue::CommandQueue(ToMain to_main) : m_to_main(std::move(to_main)), m_gate(std::make_shared<Turn::Gate>())
{
    m_gate->queue = this;
}

CommandQueue::~CommandQueue()
{
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->queue = nullptr;
    }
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

std::size_t CommandQueue::waiting()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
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
