// What process.relaunch starts, and the updater's progress events for the page.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "teno_testing/temp_dir.hpp"
#include "webhost/operations.hpp"
#include "webhost/updater_operations.hpp"

namespace webhost {
namespace {

namespace fs = std::filesystem;

std::string wait_for_file(const fs::path& path)
{
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path) ? teno_testing::read_file(path) : std::string("(never written)");
}

TEST(StartDetached, StartsTheProgramWithItsOriginalArgumentsAndNoExtraDescriptors)
{
    teno_testing::TempDir dir;
    const fs::path fake = dir / "tenodorix";
    const fs::path record = dir / "record";
    // Records its arguments one a line, then its open descriptors.
    teno_testing::write_file(fake,
        "#!/bin/bash\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record.string()
            + ".part\nls /proc/$$/fd | sort -n | tr '\\n' ' ' >> " + record.string() + ".part\nmv " + record.string()
            + ".part " + record.string() + "\n");
    fs::permissions(fake, fs::perms(0755));

    const std::vector<std::string> arguments = { "w.tdrx", "two words", "--automation", "" };
    ASSERT_TRUE(start_detached(fake, arguments));
    EXPECT_EQ(wait_for_file(record), "w.tdrx\ntwo words\n--automation\n\n0 1 2 255 ");
}

TEST(StartDetached, SaysWhyWhenItCannot)
{
    auto started = start_detached("/nonexistent/tenodorix", {});
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("cannot start /nonexistent/tenodorix"), std::string::npos) << started.error();
    EXPECT_FALSE(start_detached({}, {}));
}

TEST(ProgressEvent, HasThePagesShape)
{
    using teno_update::Event;
    using teno_update::Stage;
    EXPECT_EQ(progress_event(Event { Stage::Started, 1234, 0 }).dump(),
        R"({"event":"Started","data":{"contentLength":1234}})");
    EXPECT_EQ(progress_event(Event { Stage::Started, std::nullopt, 0 }).dump(),
        R"({"event":"Started","data":{"contentLength":null}})");
    EXPECT_EQ(progress_event(Event { Stage::Progress, std::nullopt, 512 }).dump(),
        R"({"event":"Progress","data":{"chunkLength":512}})");
    EXPECT_EQ(progress_event(Event { Stage::Finished, std::nullopt, 0 }).dump(), R"({"event":"Finished"})");
}

}
}
