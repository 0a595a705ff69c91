/*
 * Checks that run_on_large_stack runs its work on a thread whose stack is at least 8 MiB and under
 * 9 MiB, returns an empty string when the work completes, and returns a fixed failure text when
 * the work throws.
 */
#include "webhost/host.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>

TEST(LargeStack, RunsTheWorkOnAnEightMebibyteStackAndReportsAFailure)
{
    std::size_t stack = 0;
    std::string failure = webhost::run_on_large_stack([&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    });
    EXPECT_EQ(failure, "");
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_LT(stack, 9u * 1024 * 1024);

    EXPECT_EQ(webhost::run_on_large_stack([] { throw std::runtime_error("no"); }),
        "the generated configuration context failed during creation");
}
