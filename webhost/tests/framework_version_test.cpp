#include "webhost/host.hpp"

#include <gtest/gtest.h>

TEST(FrameworkVersion, NamesTheLoadedWebKitGtk)
{
    std::string version = webhost::framework_version();
    EXPECT_TRUE(version.starts_with("WebKitGTK 2.")) << version;
}
