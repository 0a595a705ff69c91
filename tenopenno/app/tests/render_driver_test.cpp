#include "tenopenno/render_driver.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tenopenno {
namespace {

TEST(RenderDriver, SoftwareOnlyWithoutARenderNode)
{
    unsetenv("SDL_RENDER_DRIVER");
    teno_testing::TempDir dri;
    EXPECT_EQ(preferred_render_driver((dri / "missing").string()), "software");
    teno_testing::write_file(dri / "card0", "");
    EXPECT_EQ(preferred_render_driver(dri.path().string()), "software"); // a display card alone draws no GL fast
    teno_testing::write_file(dri / "renderD128", "");
    EXPECT_EQ(preferred_render_driver(dri.path().string()), "");

    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    EXPECT_EQ(preferred_render_driver((dri / "missing").string()), ""); // the user's choice stands
    unsetenv("SDL_RENDER_DRIVER");
}

}
}
