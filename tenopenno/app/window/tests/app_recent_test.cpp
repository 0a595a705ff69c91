#include "app_fixture.hpp"

#include <teno_recent/recent.hpp>

#include <filesystem>

namespace app_testing {
namespace {

// Every tab opened adds one line to the suite's store, the file's canonical path under the
// name it was opened by; switching to an open file, by any of its names, adds none.
TEST_F(AppTest, OpenedFilesAreRecorded)
{
    write("a.md", "# A\n");
    std::filesystem::create_symlink(path("a.md"), path("link.md"));
    auto& app = start({ "a.md", "link.md", "a.md" });
    ASSERT_EQ(app.documents().size(), 1u);
    const auto store = dir / "state" / "tenosuite" / "recent" / "penno.jsonl";
    auto entries = [&] {
        std::vector<teno_recent::RecentEntry> out;
        for (const std::string& line : teno_recent::lines(store)) {
            auto entry = teno_recent::parse_recent_line(line);
            EXPECT_TRUE(entry) << line;
            if (entry)
                out.push_back(*entry);
        }
        return out;
    };
    const std::string canonical = std::filesystem::canonical(path("a.md")).string();
    auto recorded = entries();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].app, "penno");
    EXPECT_EQ(recorded[0].path, canonical);
    EXPECT_EQ(recorded[0].title, "a.md");

    app.close_tab(0);
    app.open_document(path("link.md"));
    recorded = entries();
    ASSERT_EQ(recorded.size(), 2u) << "opened again after closing: another line";
    EXPECT_EQ(recorded[1].path, canonical);
    EXPECT_EQ(recorded[1].title, "link.md");
    app.open_document(path("missing.md"));
    EXPECT_EQ(entries().size(), 2u) << "a file that did not open is not recorded";
}

}
}
