// Work on a document that would hold the frame loop for longer than a frame (reading and parsing a
// file of megabytes, wrapping its lines, writing a print page), done on one worker thread in the
// order it was asked for. A job runs on the worker and answers what the frame loop does with its
// result: a step, run on the loop by run_finished(), which checks that the result still holds (the
// tab is open, its text unchanged) before it swaps it in. The worker calls `wake` once a step is
// ready; `wake` must be safe to call from another thread (pushing an SDL event is).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tenopenno {

class WorkQueue {
public:
    // What the frame loop does with a job's result.
    using Step = std::move_only_function<void()>;
    // A job: `stop` is set when the queue goes, and a long job may end early then.
    using Job = std::move_only_function<Step(const std::atomic<bool>& stop)>;

    explicit WorkQueue(std::function<void()> wake);
    // Tells the job under way to stop, drops those waiting and the steps not run, and waits for the
    // worker to end.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // `failed` is the step when the job throws (it could not allocate what it makes).
    void post(Job job, Step failed = {});
    // Runs the steps of the jobs done, in the order the jobs were posted.
    void run_finished();
    // A job is waiting, running, or its step has not run.
    bool pending() const;
    // Something no longer wanted whose freeing would take long (the blocks of a large document),
    // freed on the worker.
    template <typename T>
    void discard(T value)
    {
        enqueue(
            [value = std::move(value)](const std::atomic<bool>&) mutable {
                {
                    T gone = std::move(value);
                }
                return Step();
            },
            {}, false);
    }
    // Tests: called on the worker before each job, to hold it there.
    void set_hold(std::function<void()> hold);

private:
    void enqueue(Job job, Step failed, bool counted);
    void work();

    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Posted {
        Job job;
        Step failed;
        bool counted = true; // its step is waited for
    };
    std::deque<Posted> m_jobs;
    std::deque<Step> m_steps;
    uint64_t m_posted = 0; // counted jobs posted, and their steps run
    uint64_t m_stepped = 0;
    std::function<void()> m_hold;
    std::atomic<bool> m_stop { false };
    std::thread m_thread; // last: started once the rest is there
};

}
