#include "tenodorix/maps.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using tenodorix::LockRank;
using tenodorix::StateMap;

TEST(StateMap, AnExceptionWhileHeldLeavesTheMapUnusableAndAnErrorAnswerDoesNot)
{
    StateMap<int> map(LockRank::Imports);
    auto ordinary = [&]() -> std::string {
        auto entries = map.lock();
        if (!entries)
            return "unusable";
        (*entries)->emplace("a", 1);
        return "an error answer";
    };
    EXPECT_EQ(ordinary(), "an error answer");
    EXPECT_FALSE(map.unusable());

    EXPECT_THROW(
        {
            auto entries = map.lock();
            (*entries)->emplace("b", 2);
            throw std::runtime_error("body failed");
        },
        std::runtime_error);
    EXPECT_TRUE(map.unusable());
    EXPECT_FALSE(map.lock());
    EXPECT_FALSE(map.lock()); // stays unusable, and the lock was released each time
}

TEST(StateMap, AnExceptionAfterReleasingLeavesTheMapUsable)
{
    StateMap<int> map(LockRank::Open);
    EXPECT_THROW(
        {
            {
                auto entries = map.lock();
            }
            throw std::runtime_error("after");
        },
        std::runtime_error);
    EXPECT_FALSE(map.unusable());
}

TEST(StateMap, LockOrder)
{
    using tenodorix::detail::may_take;
    constexpr unsigned pending = static_cast<unsigned>(LockRank::Pending);
    constexpr unsigned open = static_cast<unsigned>(LockRank::Open);
    constexpr unsigned paths = static_cast<unsigned>(LockRank::Paths);
    EXPECT_TRUE(may_take(0, LockRank::Paths));
    EXPECT_TRUE(may_take(pending, LockRank::Open));
    EXPECT_TRUE(may_take(pending | open, LockRank::Imports));
    EXPECT_TRUE(may_take(open, LockRank::Imports));
    EXPECT_FALSE(may_take(open, LockRank::Pending));
    EXPECT_FALSE(may_take(open, LockRank::Open));
    EXPECT_FALSE(may_take(open, LockRank::Paths));
    EXPECT_FALSE(may_take(paths, LockRank::Open));
    EXPECT_FALSE(may_take(paths, LockRank::Paths));
}

TEST(StateMapDeathTest, TakingMapsOutOfOrderAbortsInDebugBuilds)
{
    tenodorix::Maps maps;
    EXPECT_DEBUG_DEATH(
        {
            auto open = maps.open.lock();
            auto pending = maps.pending.lock();
        },
        "out of order");
}

TEST(StateMap, ConcurrentCommandsInLockOrderFinish)
{
    tenodorix::Maps maps;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&maps, t] {
            for (int i = 0; i < 500; ++i) {
                std::string id = std::to_string((t * 7 + i) % 5);
                if (i % 3 == 0) {
                    auto pending = maps.pending.lock();
                    auto open = maps.open.lock();
                    (*pending)->try_emplace(id);
                } else if (i % 3 == 1) {
                    auto open = maps.open.lock();
                    auto imports = maps.imports.lock();
                    (*imports)->insert_or_assign(id, tenodorix::PlannedImport { "t", {}, std::nullopt });
                } else {
                    auto paths = maps.paths.lock();
                    (*paths)->insert_or_assign(id, "/tmp/x");
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(maps.paths.lock().value()->size(), 5u);
}
