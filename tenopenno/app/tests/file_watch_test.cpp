#include "tenopenno/file_watch.hpp"

#include <teno_testing/temp_dir.hpp>

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cstdio>
#include <filesystem>

namespace tenopenno {
namespace {

struct EventCase {
    const char* what;
    WatchedFile before;
    WatchEvent event;
    uint64_t now;
    int32_t watch_after;
    uint64_t deadline_after;
};

// One document watched as 7; "saved" at 10000.
TEST(WatchRules, OneEventAtATime)
{
    const WatchedFile watched { .watch = 7 };
    const WatchedFile saved { .watch = 7, .last_save = 10000 };
    const WatchedFile pending { .watch = 7, .reload_deadline = 10500, .first_change = 10000 };
    const EventCase cases[] = {
        { "a change reloads after the pause", watched, { 7, IN_MODIFY }, 5000, 7, 5150 },
        { "another watch is not ours", watched, { 8, IN_MODIFY }, 5000, 7, 0 },
        { "the save's own write is its echo", saved, { 7, IN_CLOSE_WRITE }, 10799, 7, 0 },
        { "800 ms after the save is a real change", saved, { 7, IN_MODIFY }, 10800, 7, 10950 },
        { "a rename over the file inside the echo window still drops the watch", saved, { 7, IN_DELETE_SELF }, 10100,
            -1, 10250 },
        { "moved away", watched, { 7, IN_MOVE_SELF }, 5000, -1, 5150 },
        { "the kernel dropped the watch", watched, { 7, IN_IGNORED }, 5000, -1, 5150 },
        { "further changes push the reload on", pending, { 7, IN_MODIFY }, 10400, 7, 10550 },
        { "but not past a second after the first", pending, { 7, IN_MODIFY }, 10950, 7, 11000 },
        { "an overflow reloads", watched, { -1, IN_Q_OVERFLOW }, 5000, 7, 5150 },
        { "wd -1 without overflow is no document's", WatchedFile {}, { -1, IN_MODIFY }, 5000, -1, 0 },
    };
    for (const EventCase& c : cases) {
        WatchedFile file = c.before;
        WatchedFile* files[] = { &file };
        apply_watch_event(files, c.event, c.now);
        EXPECT_EQ(file.watch, c.watch_after) << c.what;
        EXPECT_EQ(file.reload_deadline, c.deadline_after) << c.what;
    }
}

// Two tabs of one file share the kernel's watch: both reload.
TEST(WatchRules, EveryDocumentOfTheWatchReloads)
{
    WatchedFile a { .watch = 3 }, b { .watch = 3 }, other { .watch = 4 };
    WatchedFile* files[] = { &a, &b, &other };
    apply_watch_event(files, { 3, IN_MODIFY }, 100);
    EXPECT_EQ(a.reload_deadline, 250u);
    EXPECT_EQ(b.reload_deadline, 250u);
    EXPECT_EQ(other.reload_deadline, 0u);
}

// The kernel's side: a write, a rename over the file and a delete, as the drain reports them.
TEST(Inotify, ReportsWritesAndReplacements)
{
    teno_testing::TempDir dir;
    const std::string path = (dir / "a.md").string();
    teno_testing::write_file(path, "one");
    Inotify watch;
    ASSERT_TRUE(watch.is_open());
    const int32_t wd = watch.add(path);
    ASSERT_GE(wd, 0);
    EXPECT_EQ(watch.add((dir / "missing.md").string()), -1);
    EXPECT_TRUE(watch.drain().empty());

    teno_testing::write_file(path, "two");
    auto events = watch.drain();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].watch, wd);
    EXPECT_TRUE(events[0].mask & (IN_MODIFY | IN_CLOSE_WRITE));

    teno_testing::write_file(dir / "new.md", "three");
    std::filesystem::rename(dir / "new.md", path);
    bool gone = false;
    for (const WatchEvent& event : watch.drain())
        gone |= event.watch == wd && (event.mask & IN_DELETE_SELF);
    EXPECT_TRUE(gone);
    const int32_t again = watch.add(path);
    EXPECT_GE(again, 0);
    EXPECT_NE(again, wd);
}

}
}
