/*
 * Tests the saving and reading of workspace files. save writes a container holding
 * data/workspace.json and a manifest, open reads one back together with an optional problem text,
 * parse_workspace reads the JSON alone, and shape sorts a file by its leading bytes. Saved files
 * are checked byte for byte, and two saves with the same stamp must give identical files. A
 * container that opens but holds no usable workspace gives an empty Workspace and a problem, while
 * errors of the container itself make open fail.
 */
#include "teno_db/files/workspace.hpp"

#include "teno_container/container.hpp"
#include "teno_testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace teno_db::workspace;
using teno_testing::read_file;
using teno_testing::TempDir;
using teno_testing::write_file;

// Reads one entry of a saved container as text for comparison. The manifest comes back as parsed
// JSON, so it is dumped again with two-space indent, and other entries come back as stored. When
// the container does not open, it records a test failure and returns an empty string, so the
// caller's comparison fails as well.
std::string entry_text(const std::string& path, const std::string& name)
{
    auto document = teno_container::open(path);
    EXPECT_TRUE(document) << document.error();
    if (!document)
        return "";
    if (name == "manifest.json")
        return document->manifest.dump(2);
    return document->entries.at(name);
}

TEST(WorkspaceFile, SavesTheExactBytesAndSameBytesTwice)
{
    TempDir dir;
    Workspace workspace { { "/d/a.db", "/d/b.db" }, { { "Q", "SELECT 1" } } };
    // The stamp is passed in rather than taken from a clock, which is what lets the second save
    // below be compared byte for byte with the first.
    auto saved = save((dir / "ws.tdrx").string(), workspace, "1700000000");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->path, (dir / "ws.tdrx").string());
    EXPECT_EQ(saved->databases, 2u);
    EXPECT_EQ(saved->dropped_paths, 0u);
    // The key order is databases, then queries, and within a query title, then sql, with two-space
    // indentation; any change of order or indent changes the file's bytes.
    EXPECT_EQ(entry_text(saved->path, "data/workspace.json"),
        "{\n  \"databases\": [\n    \"/d/a.db\",\n    \"/d/b.db\"\n  ],\n  \"queries\": [\n    {\n"
        "      \"title\": \"Q\",\n      \"sql\": \"SELECT 1\"\n    }\n  ]\n}");
    EXPECT_EQ(entry_text(saved->path, "manifest.json"),
        "{\n  \"application\": \"TenoDorix\",\n  \"saved\": \"1700000000\",\n  \"type\": \"workspace\",\n  "
        "\"version\": 1\n}");
    std::string bytes = read_file(dir / "ws.tdrx");
    // A zip local file header has a fixed part of 30 bytes, so the first entry's name starts at
    // offset 30: the file must begin with an entry named mimetype (8 bytes), with its 31 bytes of
    // content stored uncompressed right after the name.
    EXPECT_EQ(bytes.substr(30, 8 + 31), "mimetypeapplication/vnd.tenosuite.dorix");

    ASSERT_TRUE(save((dir / "again.tdrx").string(), workspace, "1700000000"));
    EXPECT_EQ(read_file(dir / "again.tdrx"), bytes);
}

TEST(WorkspaceFile, EmptyListsAndEscapes)
{
    TempDir dir;
    // A default Workspace still writes both keys, with empty arrays written inline as [].
    auto empty = save((dir / "e.tdrx").string(), {}, "0");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(entry_text(empty->path, "data/workspace.json"), "{\n  \"databases\": [],\n  \"queries\": []\n}");

    Workspace odd { { "/ü/\"q\"\\.db" }, { { "t\tab", "SELECT '\x01'" } } };
    auto saved = save((dir / "o.tdrx").string(), odd, "0");
    ASSERT_TRUE(saved);
    EXPECT_EQ(entry_text(saved->path, "data/workspace.json"),
        "{\n  \"databases\": [\n    \"/ü/\\\"q\\\"\\\\.db\"\n  ],\n  \"queries\": [\n    {\n"
        "      \"title\": \"t\\tab\",\n      \"sql\": \"SELECT '\\u0001'\"\n    }\n  ]\n}");
}

TEST(WorkspaceFile, PathsThatAreNotFaithfulTextAreLeftOutAndCounted)
{
    TempDir dir;
    // The middle path holds U+FFFD. save leaves it out and counts it in dropped_paths, and the two
    // other paths keep their order.
    Workspace workspace { { "/d/a.db", "/d/\xEF\xBF\xBD.db", "/d/c.db" }, {} };
    auto saved = save((dir / "w.tdrx").string(), workspace, "1");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->databases, 2u);
    EXPECT_EQ(saved->dropped_paths, 1u);
    auto read = open(saved->path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->first.databases, (std::vector<std::string> { "/d/a.db", "/d/c.db" }));
    // second is the problem text, and it is empty when reading found no problem.
    EXPECT_FALSE(read->second);
}

TEST(WorkspaceFile, ReadsBackWhatWasSaved)
{
    TempDir dir;
    // Unsorted paths, a relative path and a repeated query title all come back exactly as given,
    // so save neither sorts, removes duplicates nor resolves paths.
    Workspace workspace { { "/z.db", "/a.db", "rel/x.gpkg" },
        { { "b", "SELECT 2" }, { "a", "SELECT 1" }, { "b", "dup title" } } };
    auto saved = save((dir / "w.tdrx").string(), workspace, "x");
    ASSERT_TRUE(saved);
    auto read = open(saved->path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->first, workspace);
    EXPECT_FALSE(read->second);
}

TEST(WorkspaceFile, ContainersWithoutAReadableWorkspaceOpenWithAProblem)
{
    TempDir dir;
    struct Case {
        std::map<std::string, std::string> entries;
        std::string problem_start;
    };
    // Only the start of each problem is compared, so the [1] case checks only its prefix. In the
    // deepest case, 38 characters come before the brackets, so column 238 is the 200th bracket,
    // where the depth, counting the outer object, passes 200; the million brackets are refused
    // there instead of being parsed to the end.
    const std::vector<Case> cases = {
        { { { "word/document.xml", "<w/>" } }, "that file holds no workspace" },
        { { { "data/workspace.json", "{\"databases\": []}" } },
            "the workspace could not be read: missing key \"queries\"" },
        { { { "data/workspace.json", "{\"databases\": [], \"queries\": []} x" } },
            "the workspace could not be read: parse error at line 1, column 34" },
        { { { "data/workspace.json", "{\"databases\": [1], \"queries\": []}" } }, "the workspace could not be read: " },
        { { { "data/workspace.json", "{\"databases\": [], \"queries\": [[\"t\"]]}" } },
            "the workspace could not be read: a saved query as a list should have 2 elements, not 1" },
        { { { "data/workspace.json",
              "{\"databases\": [], \"queries\": [{\"title\": \"a\", \"title\": \"b\", \"sql\": \"\"}]}" } },
            "the workspace could not be read: duplicate key \"title\"" },
        { { { "data/workspace.json", "{\"databases\": [], \"databases\": [], \"queries\": []}" } },
            "the workspace could not be read: duplicate key \"databases\"" },
        { { { "data/workspace.json",
              "{\"databases\": [], \"queries\": [], \"x\": " + std::string(1000000, '[') + std::string(1000000, ']')
                  + "}" } },
            "the workspace could not be read: nested deeper than 200 levels at line 1, column 238" },
    };
    for (const Case& c : cases) {
        // Every case writes to the same path, so each open reads only that case's entries.
        std::string path = (dir / "c.zip").string();
        ASSERT_TRUE(teno_container::save(path, "other", nlohmann::json::object(), c.entries, {}, "tenodorix"));
        auto read = open(path);
        ASSERT_TRUE(read) << read.error();
        // A workspace that cannot be read does not make open fail: open answers an empty Workspace
        // with the problem beside it.
        EXPECT_EQ(read->first, Workspace {});
        ASSERT_TRUE(read->second);
        EXPECT_TRUE(read->second->starts_with(c.problem_start)) << *read->second;
    }
}

TEST(WorkspaceFile, AlternativeFormsAreRead)
{
    // A workspace may also be a two-element array of databases and queries. A query may be a
    // [title, sql] list or an object with its keys in any order, and unknown keys such as note and
    // version are ignored.
    auto positional = parse_workspace(R"([["/a.db"], [["t", "SELECT 1"], {"sql": "S", "title": "u", "note": 1}]])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(*positional, (Workspace { { "/a.db" }, { { "t", "SELECT 1" }, { "u", "S" } } }));
    auto extra = parse_workspace(R"({"version": 3, "queries": [], "databases": ["/b.db"]})");
    ASSERT_TRUE(extra) << extra.error();
    EXPECT_EQ(extra->databases, std::vector<std::string> { "/b.db" });
}

// Errors of the container make open fail outright instead of becoming a problem, and the message
// for a missing file names only its last path component.
TEST(WorkspaceFile, ErrorsOfTheContainerPassThrough)
{
    TempDir dir;
    write_file(dir / "text.tdrx", "plain words");
    auto text = open((dir / "text.tdrx").string());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "not a document: Not a zip archive");
    auto missing = open((dir / "none.tdrx").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "none.tdrx could not be opened: No such file or directory");
}

// shape looks only at the first bytes. PK alone is enough for a workspace, and a database needs
// the full 16-byte header including its NUL. An empty file, a single letter, a 15-byte header, a
// missing file and a FIFO all give Unknown; for the FIFO, the test only finishes if shape does not
// wait for a writer.
TEST(WorkspaceFile, ShapeComesFromTheFirstBytes)
{
    TempDir dir;
    write_file(dir / "empty", "");
    write_file(dir / "p", "P");
    write_file(dir / "pk", "PK");
    write_file(dir / "header.db", std::string("SQLite format 3\0", 16));
    write_file(dir / "short.db", std::string("SQLite format 3", 15));
    mkfifo((dir / "fifo").c_str(), 0600);
    ASSERT_TRUE(save((dir / "w.tdrx").string(), {}, "0"));
    const std::vector<std::pair<std::string, FileShape>> cases = {
        { "empty", FileShape::Unknown },
        { "p", FileShape::Unknown },
        { "missing", FileShape::Unknown },
        { "pk", FileShape::Workspace },
        { "w.tdrx", FileShape::Workspace },
        { "header.db", FileShape::Database },
        { "short.db", FileShape::Unknown },
        { "fifo", FileShape::Unknown },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(shape(dir / name), expected) << name;
    EXPECT_EQ(shape_name(FileShape::Workspace), "workspace");
}

TEST(WorkspaceFile, RecordsAsJson)
{
    // ordered_json keeps the order the conversion writes, so the key order shown to consumers is
    // fixed here: title before sql, and path, databases, dropped_paths.
    EXPECT_EQ(nlohmann::ordered_json(SavedQuery { "Q", "SELECT 1" }).dump(), R"({"title":"Q","sql":"SELECT 1"})");
    EXPECT_EQ(nlohmann::ordered_json(Saved { "/w.tdrx", 2, 1 }).dump(),
        R"({"path":"/w.tdrx","databases":2,"dropped_paths":1})");
}

}
