#include "tenopenno/work_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <vector>

namespace tenopenno {
namespace {

// Runs the queue's finished steps until nothing is pending (the worker wakes nobody here).
void drain(WorkQueue& queue)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (queue.pending() && std::chrono::steady_clock::now() < give_up)
        queue.run_finished();
}

// Steps run on the caller, in the order their jobs were posted; a job that throws runs its failed
// step; what is only discarded is never waited for.
TEST(WorkQueueTest, StepsRunInOrderAndNothingIsLeftPending)
{
    WorkQueue queue([] {});
    std::vector<std::string> ran;
    queue.post([](const std::atomic<bool>&) -> WorkQueue::Step { throw std::bad_alloc(); },
        [&] { ran.push_back("failed"); });
    queue.discard(std::vector<int>(1000, 1));
    for (int i = 0; i < 3; ++i)
        queue.post([&ran, i](const std::atomic<bool>&) -> WorkQueue::Step {
            return [&ran, i] { ran.push_back(std::to_string(i)); };
        });
    queue.discard(std::string(1000, 'x'));
    EXPECT_TRUE(queue.pending());
    drain(queue);
    EXPECT_FALSE(queue.pending());
    EXPECT_EQ(ran, (std::vector<std::string> { "failed", "0", "1", "2" }));
}

}
}
