#include "webhost/commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

using nlohmann::json;
using webhost::Answer;
using webhost::Kind;
using webhost::Reply;

namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the GTK main loop: functions posted from any thread, run when the test thread
// (the "main thread") pumps.
class MainLoop {
public:
    void post(std::function<void()> fn)
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(fn));
    }
    // Runs what was posted until `done` holds, for at most five seconds; whether it held.
    bool pump_until(const std::function<bool()>& done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            std::function<void()> fn;
            {
                std::lock_guard lock(m_mutex);
                if (!m_posted.empty()) {
                    fn = std::move(m_posted.front());
                    m_posted.pop_front();
                }
            }
            if (fn)
                fn();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_posted.size();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
};

struct Run {
    std::string name;
    std::thread::id thread;
};

struct Context {
    std::mutex mutex;
    std::vector<Run> runs;
    std::promise<void> started;    // "slow" began
    std::shared_future<void> gate; // "slow" waits for it
    std::shared_future<void> hold; // "beside" waits for it
    std::shared_future<void> ask;  // "turn" waits for it before it takes its turn
    void record(std::string name)
    {
        std::lock_guard lock(mutex);
        runs.push_back({ std::move(name), std::this_thread::get_id() });
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return runs.size();
    }
};

struct NameArgs {
    std::string name;
};

void read(webhost::ArgReader& r, NameArgs& a) { r.required("name", a.name); }

webhost::CommandTable<Context> make_table()
{
    webhost::CommandTable<Context> table;
    auto read = [](webhost::ArgReader& r, NameArgs& a) { r.required("name", a.name); };
    table.add<NameArgs>("slow", Kind::Sync, read, [](Context& c, NameArgs& a) -> Reply {
        c.started.set_value();
        c.gate.wait();
        c.record(a.name);
        return a.name;
    });
    table.add<NameArgs>("sync", Kind::Sync, read, [](Context& c, NameArgs& a) -> Reply {
        c.record(a.name);
        return a.name;
    });
    table.add<NameArgs>("main", Kind::Main, read, [](Context& c, NameArgs& a) -> Reply {
        c.record(a.name);
        return a.name;
    });
    table.add<NameArgs>("beside", Kind::Beside, read, [](Context& c, NameArgs& a) -> Reply {
        c.record(a.name);
        c.hold.wait();
        return a.name;
    });
    table.add_task_with_turn<NameArgs>("turn", [](Context& c, const webhost::Turn& turn, NameArgs& a) -> Reply {
        c.ask.wait();
        if (!turn.take([&] { c.record(a.name); }))
            return std::unexpected(std::string("no turn"));
        return a.name;
    });
    return table;
}

// Sets its promise when told to, or else as it goes: a test that fails still lets go the commands
// that wait for it, so the queue and the pool can end.
struct Opener {
    std::promise<void>& promise;
    bool opened = false;
    void open()
    {
        promise.set_value();
        opened = true;
    }
    ~Opener()
    {
        if (!opened)
            promise.set_value();
    }
};

struct Calls {
    std::mutex mutex;
    std::vector<Answer> answers;
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return answers.size();
    }
};

void send(const webhost::CommandTable<Context>& table, webhost::CommandQueue& queue, webhost::WorkerPool& pool,
    Context& context, Calls& calls, const char* command, const char* name)
{
    webhost::dispatch(table, command, json { { "name", name } }, context, pool, queue,
        webhost::Responder([&calls](Answer a) {
            std::lock_guard lock(calls.mutex);
            calls.answers.push_back(std::move(a));
        }));
}

}

// A slow sync command holds the line: the main-thread command sent after it waits for it, and the
// sync command sent after that waits for both; sync ones run off the main thread.
TEST(CommandQueue, RunsSyncCommandsOffTheMainThreadInOrderAndMainOnesOnItInTheSameOrder)
{
    auto table = make_table();
    Context context;
    std::promise<void> open_gate;
    context.gate = open_gate.get_future().share();
    MainLoop loop;
    Calls calls;
    webhost::WorkerPool pool;
    webhost::CommandQueue queue([&loop](std::function<void()> fn) { loop.post(std::move(fn)); });
    const auto main_thread = std::this_thread::get_id();

    send(table, queue, pool, context, calls, "slow", "a");
    send(table, queue, pool, context, calls, "main", "b");
    send(table, queue, pool, context, calls, "sync", "c");
    send(table, queue, pool, context, calls, "main", "d");
    // "a" runs while this thread is free, and "b" is not handed over before it ends.
    ASSERT_EQ(context.started.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(loop.size(), 0u);
    EXPECT_EQ(context.count(), 0u);
    open_gate.set_value();
    ASSERT_TRUE(loop.pump_until([&] { return calls.count() == 4; }));

    std::lock_guard lock(context.mutex);
    ASSERT_EQ(context.runs.size(), 4u);
    const char* order[] = { "a", "b", "c", "d" };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(context.runs[i].name, order[i]);
    EXPECT_NE(context.runs[0].thread, main_thread);
    EXPECT_EQ(context.runs[1].thread, main_thread);
    EXPECT_EQ(context.runs[2].thread, context.runs[0].thread);
    EXPECT_EQ(context.runs[3].thread, main_thread);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(calls.answers[i].text, "\"" + std::string(order[i]) + "\"");
}

// A beside command starts once the sync command sent before it has ended, and runs on a worker:
// the sync command sent after it answers while it still runs.
TEST(CommandQueue, ABesideCommandTakesItsTurnThenHoldsUpNothing)
{
    auto table = make_table();
    Context context;
    std::promise<void> open_gate;
    context.gate = open_gate.get_future().share();
    std::promise<void> release;
    context.hold = release.get_future().share();
    MainLoop loop;
    Calls calls;
    webhost::WorkerPool pool;
    webhost::CommandQueue queue([&loop](std::function<void()> fn) { loop.post(std::move(fn)); });
    Opener gate { open_gate };
    Opener hold { release };

    send(table, queue, pool, context, calls, "slow", "a");
    send(table, queue, pool, context, calls, "beside", "b");
    send(table, queue, pool, context, calls, "sync", "c");
    ASSERT_EQ(context.started.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(context.count(), 0u);
    gate.open();
    ASSERT_TRUE(loop.pump_until([&] { return calls.count() == 2 && context.count() == 3; }));
    {
        std::lock_guard lock(calls.mutex);
        EXPECT_EQ(calls.answers[0].text, "\"a\"");
        EXPECT_EQ(calls.answers[1].text, "\"c\"");
    }
    hold.open();
    ASSERT_TRUE(loop.pump_until([&] { return calls.count() == 3; }));
    EXPECT_EQ(calls.answers[2].text, "\"b\"");

    std::lock_guard lock(context.mutex);
    EXPECT_EQ(context.runs[0].name, "a");
    const auto& beside = context.runs[1].name == "b" ? context.runs[1] : context.runs[2];
    EXPECT_EQ(beside.name, "b");
    EXPECT_NE(beside.thread, context.runs[0].thread);
    EXPECT_NE(beside.thread, std::this_thread::get_id());
}

// A task's step takes its turn when the task asks for it: after the sync command sent before
// then, on the command thread. A turn of a queue that is gone never comes; without a queue, at once.
TEST(CommandQueue, ATaskTakesItsTurnWhenItAsks)
{
    auto table = make_table();
    Context context;
    std::promise<void> open_gate;
    context.gate = open_gate.get_future().share();
    std::promise<void> asked;
    context.ask = asked.get_future().share();
    MainLoop loop;
    Calls calls;
    webhost::WorkerPool pool;
    webhost::CommandQueue queue([&loop](std::function<void()> fn) { loop.post(std::move(fn)); });
    Opener gate { open_gate };
    Opener ask { asked };

    send(table, queue, pool, context, calls, "slow", "a");
    send(table, queue, pool, context, calls, "turn", "t");
    send(table, queue, pool, context, calls, "sync", "b");
    ASSERT_EQ(context.started.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ask.open();
    ASSERT_TRUE(loop.pump_until([&] { return queue.waiting() == 2; })); // "b", then the turn of "t"
    gate.open();
    ASSERT_TRUE(loop.pump_until([&] { return calls.count() == 3; }));
    {
        std::lock_guard lock(context.mutex);
        ASSERT_EQ(context.runs.size(), 3u);
        EXPECT_EQ(context.runs[1].name, "b");
        EXPECT_EQ(context.runs[2].name, "t");
        EXPECT_EQ(context.runs[2].thread, context.runs[0].thread);
    }

    webhost::Turn outlived;
    {
        webhost::CommandQueue gone([](std::function<void()>) {});
        outlived = gone.turn();
    }
    bool ran = false;
    EXPECT_FALSE(outlived.take([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(webhost::Turn().take([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(CommandQueue, AMainCommandOnAnIdleQueueRunsAtOnceWithoutAThread)
{
    auto table = make_table();
    Context context;
    Calls calls;
    webhost::WorkerPool pool;
    webhost::CommandQueue queue([](std::function<void()>) { FAIL() << "nothing should be posted"; });
    send(table, queue, pool, context, calls, "main", "x");
    ASSERT_EQ(calls.count(), 1u);
    EXPECT_EQ(context.runs.at(0).thread, std::this_thread::get_id());
}

// Closing while a command runs: the queued calls are answered at once, the running one ends, and
// nothing hangs, also when a main-thread command was handed to a loop that no longer runs.
TEST(CommandQueue, EndsCleanlyWhileACommandRuns)
{
    auto table = make_table();
    Context context;
    std::promise<void> open_gate;
    context.gate = open_gate.get_future().share();
    Calls calls;
    webhost::WorkerPool pool;
    std::thread opener;
    {
        webhost::CommandQueue queue([](std::function<void()>) {});
        send(table, queue, pool, context, calls, "slow", "running");
        send(table, queue, pool, context, calls, "sync", "dropped");
        send(table, queue, pool, context, calls, "main", "dropped too");
        ASSERT_EQ(context.started.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
        opener = std::thread([&] {
            MainLoop idle;
            idle.pump_until([&] { return calls.count() == 2; });
            open_gate.set_value();
        });
    }
    opener.join();
    std::lock_guard lock(calls.mutex);
    ASSERT_EQ(calls.answers.size(), 3u);
    EXPECT_EQ(calls.answers[0].text, webhost::no_answer_text);
    EXPECT_EQ(calls.answers[1].text, webhost::no_answer_text);
    EXPECT_EQ(calls.answers[2].text, "\"running\"");
}

TEST(CommandQueue, DoesNotWaitForAMainThreadCommandTheLoopNeverRuns)
{
    auto table = make_table();
    Context context;
    std::promise<void> open_gate;
    context.gate = open_gate.get_future().share();
    Calls calls;
    MainLoop never_pumped;
    std::atomic<int> posted = 0;
    webhost::WorkerPool pool;
    {
        webhost::CommandQueue queue([&](std::function<void()> fn) {
            never_pumped.post(std::move(fn));
            ++posted;
        });
        send(table, queue, pool, context, calls, "slow", "a");
        // "b" must queue behind a running "a": on an idle queue it would run here at once.
        ASSERT_EQ(context.started.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
        send(table, queue, pool, context, calls, "main", "b");
        open_gate.set_value();
        MainLoop idle;
        ASSERT_TRUE(idle.pump_until([&] { return posted == 1; }));
    }
    EXPECT_EQ(calls.count(), 1u);
}
