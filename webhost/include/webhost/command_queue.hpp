// The command thread: runs the program's sync commands one at a time, in the order they were
// sent, off the GTK main thread, so a slow database call never stops the window answering.
//
// A command that must touch GTK or the calling window goes through the same queue but runs on the
// main thread: the command thread hands it over and waits until it has run, so it neither
// overtakes an earlier command nor is overtaken by a later one. When the queue is idle it runs at
// once, inside the call that sent it (which is on the main thread).
//
// No thread exists until the first command is queued (like WorkerPool). Destroying the queue drops
// the commands not yet started (their Responders answer the page), lets the running one end and
// joins the thread; a main-thread command handed over after the main loop ended is not waited for.
//
// A task that runs beside the queue (it waits for a file dialog) takes a turn in it through a
// Turn: its step runs on the command thread after every command sent before it asked, so what it
// changes reaches only the commands sent after that.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace webhost {

class CommandQueue;

// A task's way into the command queue it was sent through (see dispatch). Without a queue (a
// call dispatched without one) its steps run at once. Kept by tasks that may outlive the queue:
// once the queue is gone, a step never runs.
class Turn {
public:
    Turn() = default;

    // Runs `step` on the command thread once every command sent before this call has ended, and
    // waits until it ran; false when the queue stopped before its turn came. An exception from
    // the step comes out here. Never call it on the command thread itself.
    [[nodiscard]] bool take(std::move_only_function<void()> step) const;

private:
    friend class CommandQueue;
    struct Gate;
    explicit Turn(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) { }

    std::shared_ptr<Gate> m_gate;
};

class CommandQueue {
public:
    using Job = std::move_only_function<void()>;
    // How a function reaches the main thread (post_to_main; tests give their own loop).
    using ToMain = std::function<void(std::function<void()>)>;

    explicit CommandQueue(ToMain to_main);
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;
    ~CommandQueue();

    // Runs job on the command thread after everything sent before it.
    void run(Job job);
    // Runs job on the main thread after everything sent before it. Call from the main thread.
    void run_on_main(Job job);
    // The way for a task sent now to take a turn later.
    [[nodiscard]] Turn turn() const { return Turn(m_gate); }
    // The commands sent that have not started yet.
    [[nodiscard]] std::size_t waiting();

private:
    struct Item {
        Job job;
        bool on_main = false;
    };
    struct Handover;

    void enqueue(Item item);
    void work();
    void hand_to_main(Job job, std::unique_lock<std::mutex>& lock);

    ToMain m_to_main;
    std::shared_ptr<Turn::Gate> m_gate;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    bool m_running = false; // a job was taken and has not ended
    bool m_stopping = false;
    std::shared_ptr<Handover> m_handover; // the job handed to the main thread, while waited for
    std::thread m_thread;
};

}
