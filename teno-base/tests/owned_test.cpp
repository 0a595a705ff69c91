#include "teno_base/owned.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

int released = 0;

void release_int(int* value)
{
    ++released;
    delete value;
}

TEST(Owned, ReleasesOnceWhenItsLastOwnerGoes)
{
    released = 0;
    {
        teno_base::Owned<int, release_int> empty;
        teno_base::Owned<int, release_int> first(new int(7));
        auto second = std::move(first);
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1) << "the moved-from and the empty owner release nothing";
}

}
