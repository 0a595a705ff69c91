// What process.relaunch starts, and the updater's progress events for the page.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "teno_testing/descriptors.hpp"
#include "teno_testing/temp_dir.hpp"
#include "webhost/operations.hpp"
#include "webhost/updater_operations.hpp"

namespace webhost {
namespace {

namespace fs = std::filesystem;

// The fake writes its record beside the file and renames it into place, so it appears whole.
std::string wait_for_file(const fs::path& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path) ? teno_testing::read_file(path) : std::string("(never written)");
}

TEST(StartDetached, StartsTheProgramWithItsOriginalArgumentsAndNoExtraDescriptors)
{
    teno_testing::TempDir dir;
    const fs::path fake = dir / "tenodorix";
    const std::string record = (dir / "record").string();
    // Records its arguments one a line, then its open descriptors: ls lists this shell's from a
    // child of its own, so the shell holds no pipe or redirection of its own meanwhile (255 is
    // the script bash reads).
    teno_testing::write_file(fake,
        "#!/bin/bash\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record + ".part\nls /proc/$$/fd >> "
            + record + ".part\nmv " + record + ".part " + record + "\n");
    fs::permissions(fake, fs::perms(0755));

    const teno_testing::HeldDescriptors inherited;
    const std::vector<std::string> arguments = { "w.tdrx", "two words", "--automation", "" };
    ASSERT_TRUE(start_detached(fake, arguments));
    EXPECT_EQ(wait_for_file(record), "w.tdrx\ntwo words\n--automation\n\n0\n1\n2\n255\n");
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
