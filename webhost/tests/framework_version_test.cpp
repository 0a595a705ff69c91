/*
 * Checks that the reported framework version begins with this layer's name.
 */
#include "webhost/host.hpp"

#include <gtest/gtest.h>

TEST(FrameworkVersion, NamesThisLayerAndItsVersion)
{
    EXPECT_TRUE(webhost::framework_version().starts_with("webhost ")) << webhost::framework_version();
}
