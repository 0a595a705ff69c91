/*
 * Exercises save and open from the outside. Documents are saved into temporary folders, read back,
 * compared byte for byte, and listed or tested with the unzip command through run. Archives no
 * honest writer makes come from raw_zip, which lets opening be checked against damaged manifests,
 * lying sizes, odd names and repeated entries. Helpers for a German locale, a small tmpfs and an
 * unprivileged user set up conditions that change error texts or make writing fail. A test skips
 * when such a helper reports it is unavailable.
 */
#include "teno_container/container.hpp"

#include "raw_zip.hpp"
#include "teno_testing/small_tmpfs.hpp"
#include "teno_testing/german_locale.hpp"
#include "teno_testing/unprivileged.hpp"
#include "teno_testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using teno_container_test::deflated;
using teno_container_test::raw_zip;
using teno_container_test::stored;
using teno_testing::read_file;
using teno_testing::TempDir;
using teno_testing::write_file;
using Map = std::map<std::string, std::string>;

// Runs a shell command on paths made by the test and answers its standard output and status.
std::pair<std::string, int> run(const std::string& command)
{
    std::string output;
    // If popen fails, the answer has status -1, which every caller's status check then reports as
    // a failure.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { "", -1 };
    std::array<char, 4096> chunk;
    std::size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), got);
    // pclose answers the command's wait status, and zero means the command exited with 0.
    return { output, pclose(pipe) };
}

// The keys of "extra" are given out of order and "a" holds a non-ASCII letter, so the manifest
// text checked later shows both the key order and how the letter is written.
const nlohmann::json manifest = { { "type", "note" }, { "version", 1 }, { "extra", { { "b", 1 }, { "a", "ü" } } } };
const Map entries = { { "data/main.json", "{\"x\":1}" }, { "Notes.TXT", "hello\n" } };
// "sound" has no extension, so it reads back as application/octet-stream whatever its URL
// declared.
const Map assets = { { "assets/logo.png", "data:image/png;base64,iVBORw0KGgo=" },
    { "sound", "data:text/plain;base64,AAEC" } };

std::string save_sample(const TempDir& dir, const std::string& name = "doc.tdrx")
{
    std::expected<std::string, std::string> saved =
        teno_container::save((dir / name).string(), "application/x-test", manifest, entries, assets, "tenodorix");
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // On failure the caller gets an empty path and fails at its own checks.
    EXPECT_TRUE(saved) << saved.error();
    return saved.value_or("");
}

TEST(Container, SavedDocumentReadsBackTheSame)
{
    TempDir dir;
    std::string path = save_sample(dir);
    // save answers the path it wrote.
    EXPECT_EQ(path, (dir / "doc.tdrx").string());
    std::expected<teno_container::Document, std::string> document = teno_container::open(path);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->path, path);
    // A clean save reads back with no problem note.
    EXPECT_FALSE(document->problem);
    EXPECT_EQ(document->manifest, manifest);
    EXPECT_EQ(document->entries, entries);
    // Asset types are rebuilt from the extension, whatever the data URL said.
    Map expected_assets = { { "assets/logo.png", "data:image/png;base64,iVBORw0KGgo=" },
        { "sound", "data:application/octet-stream;base64,AAEC" } };
    EXPECT_EQ(document->assets, expected_assets);
}

TEST(Container, LayoutIsFixedAndDeterministic)
{
    TempDir dir;
    // Two separate saves of the same input must match byte for byte, so nothing that varies
    // between runs, such as the current time, may enter the archive.
    std::string first = save_sample(dir, "one.tdrx");
    std::string second = save_sample(dir, "two.tdrx");
    std::string bytes = read_file(first);
    EXPECT_EQ(bytes, read_file(second));

    // The first local header: `mimetype`, stored (method 0), time 0, date 1980-01-01, its text.
    ASSERT_GT(bytes.size(), 56u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes.substr(8, 6), std::string("\0\0\0\0\x21\0", 6));
    // The local header's fixed part is 30 bytes, so the name starts at 30. "mimetype" is 8 bytes
    // and is followed by no extra field, so its 18-byte text runs from 38 to 56, which is why the
    // size must exceed 56.
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    EXPECT_EQ(bytes.substr(38, 18), "application/x-test");

    // The listing keeps archive order: mimetype, then manifest.json, then entries in byte order,
    // then assets. Notes.TXT comes before data/main.json because upper-case letters sort first.
    auto [listing, status] = run("unzip -Z1 '" + first + "'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing, "mimetype\nmanifest.json\nNotes.TXT\ndata/main.json\nassets/logo.png\nsound\n");
    auto [manifest_text, manifest_status] = run("unzip -p '" + first + "' manifest.json");
    EXPECT_EQ(manifest_status, 0);
    // The expected text shows a two-space indent, sorted keys at every level, the letter written
    // as is, and no final line feed.
    EXPECT_EQ(manifest_text,
        "{\n  \"extra\": {\n    \"a\": \"ü\",\n    \"b\": 1\n  },\n  \"type\": \"note\",\n  \"version\": 1\n}");
    auto [verbose, verbose_status] = run("unzip -Z -v '" + first + "'");
    EXPECT_EQ(verbose_status, 0);
    // The verbose listing must show the fixed timestamp for the stored entries.
    EXPECT_NE(verbose.find("1980 Jan 1 00:00:00"), std::string::npos) << verbose;
}

TEST(Container, UnzipAcceptsEverySavedFile)
{
    TempDir dir;
    std::vector<std::string> paths = { save_sample(dir) };
    // An empty mimetype, an empty manifest, and no entries or assets make the smallest archive,
    // and unzip must accept it too.
    auto empty = teno_container::save((dir / "empty.tdrx").string(), "", nlohmann::json::object(), {}, {}, "tenodorix");
    ASSERT_TRUE(empty) << empty.error();
    paths.push_back(*empty);

    // A large binary asset, as a data URL that the reader itself made.
    std::string big(3 << 20, '\0');
    // 3 MiB whose bytes vary with position, enough to span many reads.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7919 % 251);
    // big.bin is not a text, so open turns it into a data URL asset.
    write_file(dir / "source.zip", raw_zip({ stored("big.bin", big) }));
    auto source = teno_container::open((dir / "source.zip").string());
    ASSERT_TRUE(source) << source.error();
    // A non-ASCII entry name and a URL built by open itself must survive save, and reopening must
    // give the same URL back.
    auto with_asset = teno_container::save((dir / "big.tdrx").string(), "m", { { "k", "v" } },
        { { "ü/ß.html", "<p>ü</p>" } }, source->assets, "tenodorix");
    ASSERT_TRUE(with_asset) << with_asset.error();
    paths.push_back(*with_asset);
    auto again = teno_container::open(*with_asset);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->assets, source->assets);

    for (const std::string& path : paths) {
        // -tq tests every entry's data and CRC quietly, and 2>&1 brings unzip's complaints into
        // the failure message.
        auto [output, status] = run("unzip -tq '" + path + "' 2>&1");
        EXPECT_EQ(status, 0) << path << ": " << output;
    }
}

TEST(Container, SaveRefusesBadAssetsAndKeepsTheTarget)
{
    struct Case {
        std::string value;
        std::string error_start;
    };
    // Each URL is malformed differently: no base64 marker, a character outside the alphabet, a
    // length not a multiple of four, nonzero bits under the padding, three pads, and a pad before
    // a data character.
    const std::vector<Case> cases = {
        { "data:image/png,AAAA", "pic.png is not a base64 data URL" },
        { "data:image/png;base64,AA!A", "pic.png does not decode: " },
        { "data:image/png;base64,AAA", "pic.png does not decode: " },
        { "data:image/png;base64,AB==", "pic.png does not decode: " }, // non-canonical padding bits
        { "data:image/png;base64,A===", "pic.png does not decode: " },
        { "data:image/png;base64,AA=A", "pic.png does not decode: " },
    };
    TempDir dir;
    std::string path = (dir / "work.tdrx").string();
    write_file(path, "old bytes");
    for (const Case& c : cases) {
        auto saved =
            teno_container::save(path, "m", nlohmann::json::object(), {}, { { "pic.png", c.value } }, "tenodorix");
        ASSERT_FALSE(saved) << c.value;
        EXPECT_TRUE(saved.error().starts_with(c.error_start)) << c.value << ": " << saved.error();
        EXPECT_EQ(read_file(path), "old bytes");
        // Only work.tdrx stays after each refusal, so whatever temporary a refused save made has
        // been removed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary stays";
    }
}

TEST(Container, SaveCreatesMissingFoldersAndReplacesTheTarget)
{
    TempDir dir;
    std::string path = (dir / "a/b/c/work.tdrx").string();
    // The first save must create a/b/c, and the second must replace its result.
    ASSERT_TRUE(teno_container::save(path, "m", nlohmann::json::object(), {}, {}, "tenodorix"));
    ASSERT_TRUE(teno_container::save(path, "m", nlohmann::json::object(), { { "n.txt", "two" } }, {}, "tenodorix"));
    auto document = teno_container::open(path);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->entries, (Map { { "n.txt", "two" } }));
    // After two saves, a/b/c holds only work.tdrx.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a/b/c"), {}), 1);
}

// The archive is written to a fresh file of the program's own beside the target. Files named as
// temporaries were before are the user's: a folder, a file or a link there is neither used nor
// removed.
TEST(Container, TemporaryFileIsTheProgramsOwnAndNothingOfTheUsersIsTouched)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "work.tdrx-tmp");
    write_file(dir / "doc.tdrx-tmp", "the user's");
    write_file(dir / "victim", "keep me");
    std::filesystem::create_symlink(dir / "victim", dir / "link.tdrx-tmp");
    // Each save must succeed even though the name formed by adding -tmp to the target is taken by
    // a folder, a file or a link.
    for (const char* name : { "work.tdrx", "doc.tdrx", "link.tdrx" })
        ASSERT_TRUE(teno_container::save((dir / name).string(), "m", nullptr, {}, {}, "tenodorix")) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "work.tdrx-tmp"));
    EXPECT_EQ(read_file(dir / "doc.tdrx-tmp"), "the user's");
    EXPECT_EQ(read_file(dir / "victim"), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.tdrx-tmp"));
    // Seven items: the folder, the file, victim and the link made above, plus work.tdrx, doc.tdrx
    // and link.tdrx written by the saves.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 7) << "no temporary stays";
}

TEST(Container, SaveIntoAnUnwritableFolderFails)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    // 0555 leaves reading and searching but no writing.
    chmod((dir / "locked").c_str(), 0555);
    std::string path = (dir / "locked/w.tdrx").string();
    // The save runs as an unprivileged user because root passes permission checks and the save
    // would succeed.
    const auto answer = teno_testing::as_unprivileged_user(dir.path(), [&] {
        auto saved = teno_container::save(path, "m", nullptr, {}, {}, "tenodorix");
        return saved ? std::string("saved") : saved.error();
    });
    // The answer names only the target's last component, followed by the English system text.
    EXPECT_EQ(answer, "w.tdrx could not be written: Permission denied");
    // No temporary file may be left behind in the locked folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "locked"));
}

TEST(Container, OpenRefusesWhatIsNotADocument)
{
    TempDir dir;
    write_file(dir / "text.tdrx", "just some words, not an archive\n");
    std::filesystem::create_directory(dir / "folder.tdrx");
    struct Case {
        std::string path;
        std::string error;
    };
    // A missing file, a plain text file and a folder each fail differently. The text file's answer
    // comes from the archive reader rather than the file system, so it does not name the file.
    const std::vector<Case> cases = {
        { (dir / "missing.tdrx").string(), "missing.tdrx could not be opened: No such file or directory" },
        { (dir / "text.tdrx").string(), "not a document: Not a zip archive" },
        { (dir / "folder.tdrx").string(), "folder.tdrx could not be opened: Is a directory" },
    };
    for (const Case& c : cases) {
        auto document = teno_container::open(c.path);
        ASSERT_FALSE(document) << c.path;
        EXPECT_EQ(document.error(), c.error);
    }
}

// GTK sets the process locale from the environment; the texts of answers stay English.
TEST(Container, OsErrorTextsIgnoreTheLocale)
{
    // Under a German locale, the C library's error texts would be German, so the English answers
    // below show that answers do not take the locale's text.
    teno_testing::GermanLocale german;
    if (!german.unavailable().empty())
        GTEST_SKIP() << german.unavailable();
    TempDir dir;
    const std::string missing = (dir / "missing.tdrx").string();
    auto document = teno_container::open(missing);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error(), "missing.tdrx could not be opened: No such file or directory");
    write_file(dir / "file", "x");
    // A path below a regular file cannot have its folders created, which gives "Not a directory".
    const std::string below_a_file = (dir / "file" / "sub" / "d.tdrx").string();
    auto saved = teno_container::save(below_a_file, "m", nullptr, {}, {}, "tenodorix");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "d.tdrx could not be written: Not a directory");
}

TEST(Container, SaveOnAFullDiskNamesTheTargetAndKeepsTheOldFile)
{
    // 256k is enough for a small document, and filling the disk below makes any further write
    // fail.
    const teno_testing::SmallTmpfs disk("256k");
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const std::string path = (disk / "w.tdrx").string();
    ASSERT_TRUE(teno_container::save(path, "m", nullptr, { { "a.txt", "old" } }, {}, "tenodorix"));
    const std::string before = read_file(path);
    // No space is left, so the second save must fail while writing, whatever its compressed size.
    disk.fill_leaving(0);
    auto saved = teno_container::save(path, "m", nullptr, { { "a.txt", std::string(100000, 'n') } }, {}, "tenodorix");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "w.tdrx could not be written: No space left on device");
    // The old document must remain byte for byte.
    EXPECT_EQ(read_file(path), before);
}

TEST(Container, DamagedManifestIsAProblemNotAFailure)
{
    TempDir dir;
    // A manifest of one brace fails parsing at column 2, just past its only character. The
    // document still opens, with an object manifest and its other entries.
    write_file(dir / "d.zip", raw_zip({ stored("manifest.json", "{"), stored("a.txt", "fine") }));
    auto document = teno_container::open((dir / "d.zip").string());
    ASSERT_TRUE(document) << document.error();
    ASSERT_TRUE(document->problem);
    EXPECT_TRUE(document->problem->starts_with("manifest.json is damaged: parse error at line 1, column 2"))
        << *document->problem;
    EXPECT_EQ(document->manifest, nlohmann::json::object());
    EXPECT_EQ(document->entries, (Map { { "a.txt", "fine" } }));
}

// Nesting past the suite's JSON limit is refused before anything is built; the deepest manifest
// allowed reads, saves and reads back.
TEST(Container, ManifestsNestedTooDeepAreAProblem)
{
    TempDir dir;
    // nested(n) is n opening brackets followed by n closing ones, 2n bytes, so the declared sizes
    // 200000 and 400 are honest.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    write_file(dir / "deep.zip",
        raw_zip({ deflated("manifest.json", nested(100000), 200000), stored("a.txt", "fine") }));
    auto deep = teno_container::open((dir / "deep.zip").string());
    ASSERT_TRUE(deep) << deep.error();
    ASSERT_TRUE(deep->problem);
    // The 201st opening bracket is the first past the 200-level limit, hence column 201.
    EXPECT_EQ(*deep->problem, "manifest.json is damaged: nested deeper than 200 levels at line 1, column 201");
    EXPECT_EQ(deep->manifest, nlohmann::json::object());
    EXPECT_EQ(deep->entries, (Map { { "a.txt", "fine" } }));

    write_file(dir / "limit.zip", raw_zip({ deflated("manifest.json", nested(200), 400) }));
    auto limit = teno_container::open((dir / "limit.zip").string());
    ASSERT_TRUE(limit) << limit.error();
    ASSERT_FALSE(limit->problem) << *limit->problem;
    // The deepest allowed manifest must also survive a save and a second open unchanged.
    ASSERT_TRUE(teno_container::save((dir / "again.zip").string(), "x", limit->manifest, {}, {}, "tenodorix"));
    auto again = teno_container::open((dir / "again.zip").string());
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(again->problem);
    EXPECT_EQ(again->manifest, limit->manifest);
}

TEST(Container, EntriesAreSortedIntoTextsAndAssets)
{
    TempDir dir;
    // Each entry checks one rule. mimetype is skipped and folder/ is dropped. Only a lower-case
    // assets/ prefix makes a text an asset, and an upper-case image extension still counts. A name
    // without an extension is an asset. An invalid byte in a text becomes a replacement. A
    // repeated name keeps its later data. Names with .. or a leading slash stay plain map keys.
    write_file(dir / "d.zip",
        raw_zip({
            stored("mimetype", "skipped"),
            stored("folder/", ""),
            stored("Data/Notes.TXT", "a"),
            stored("Assets/notes.txt", "b"),
            stored("assets/readme.txt", "c"),
            stored("logo.PNG", "d"),
            stored("archive", "e"),
            stored("bad.txt",
                "x\xff"
                "y"),
            stored("dup.txt", "first"),
            stored("dup.txt", "second"),
            stored("../../etc/passwd.txt", "outside"),
            stored("/abs.json", "{}"),
        }));
    auto document = teno_container::open((dir / "d.zip").string());
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->entries,
        (Map { { "../../etc/passwd.txt", "outside" }, { "/abs.json", "{}" }, { "Assets/notes.txt", "b" },
            { "Data/Notes.TXT", "a" }, { "bad.txt", "x\xEF\xBF\xBDy" }, { "dup.txt", "second" } }));
    EXPECT_EQ(document->assets,
        (Map { { "archive", "data:application/octet-stream;base64,ZQ==" },
            { "assets/readme.txt", "data:application/octet-stream;base64,Yw==" },
            { "logo.PNG", "data:image/png;base64,ZA==" } }));
    // Nothing is ever unpacked to disk.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Container, SizeGuardCountsDeclaredSizesBeforeUnpacking)
{
    TempDir dir;
    const std::uint64_t limit = teno_container::max_unpacked_bytes;
    // The skipped `mimetype` entry claims almost all of the budget without holding it.
    auto archive = [](std::uint64_t claimed) {
        // The mimetype entry holds no bytes but declares `claimed`, so only the declared sizes
        // push the total toward the limit.
        teno_container_test::RawEntry huge = stored("mimetype", "");
        huge.declared_size = claimed;
        return raw_zip({ huge, stored("a.txt", "hello") });
    };
    // Declared sizes sum to (limit - 5) + 5 = limit, which is accepted. With limit - 4 they sum to
    // limit + 1, and open must refuse before unpacking anything.
    write_file(dir / "at.zip", archive(limit - 5));
    auto at_limit = teno_container::open((dir / "at.zip").string());
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->entries, (Map { { "a.txt", "hello" } }));

    write_file(dir / "over.zip", archive(limit - 4));
    auto over = teno_container::open((dir / "over.zip").string());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "this file unpacks to 512 MB, which is too large to be a document");

    // A declared size close to the 32-bit maximum is refused the same way, with the size given in
    // megabytes.
    write_file(dir / "far.zip", archive(0xfffffff0u));
    auto far = teno_container::open((dir / "far.zip").string());
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error(), "this file unpacks to 4095 MB, which is too large to be a document");
}

TEST(Container, EntriesThatLieAboutTheirSizeAreRefused)
{
    TempDir dir;
    // bomb.txt and bomb.bin each declare 10 bytes but inflate to 100000. short.bin declares 1000
    // bytes but holds 3. Both the text and the asset paths must refuse.
    std::string plain(100000, 'z');
    // A small declared size over a large deflated payload is what a zip bomb under the guard
    // looks like; one that declares more than it holds is damaged.
    const std::vector<std::pair<std::string, teno_container_test::RawEntry>> cases = {
        { "bomb.txt", deflated("bomb.txt", plain, 10) },
        { "bomb.bin", deflated("bomb.bin", plain, 10) },
        { "short.bin", deflated("short.bin", "abc", 1000) },
    };
    // Only a non-empty refusal is required, not its exact wording.
    for (const auto& [name, entry] : cases) {
        write_file(dir / "lie.zip", raw_zip({ entry }));
        auto document = teno_container::open((dir / "lie.zip").string());
        ASSERT_FALSE(document) << name;
        EXPECT_FALSE(document.error().empty());
    }
}

TEST(Container, AssetsOfAnySizeReadBackAcrossReadChunks)
{
    TempDir dir;
    // k zero-byte groups of three, then one or two more: the sizes around a read chunk's end.
    Map assets;
    // Each size is split into groups of three zero bytes plus a remainder. For example, 65537 =
    // 21845 × 3 + 2 gives 21845 "AAAA" groups and then "AAA=".
    for (std::size_t size : { 0u, 1u, 2u, 65534u, 65535u, 65536u, 65537u, 131071u, 131072u }) {
        std::string url = "data:application/octet-stream;base64,";
        for (std::size_t i = 0; i < size / 3; ++i)
            url += "AAAA";
        url += size % 3 == 1 ? "AA==" : size % 3 == 2 ? "AAA=" : "";
        assets.emplace("zeros-" + std::to_string(size), url);
    }
    std::string path = (dir / "big.tdrx").string();
    ASSERT_TRUE(teno_container::save(path, "x/y", nlohmann::json::object(), {}, assets, "tenodorix"));
    auto document = teno_container::open(path);
    ASSERT_TRUE(document) << document.error();
    // The URLs must match exactly, so the padding open writes must be in the same form as these.
    EXPECT_EQ(document->assets, assets);
}

TEST(Container, OpeningForSomeEntriesUnpacksNoOther)
{
    // The bomb entry lies about its size, just as in the tests above.
    TempDir dir;
    // The lying entry would fail the open if it were read.
    write_file(dir / "some.zip",
        raw_zip({ stored("a.txt", "hello"), deflated("bomb.bin", std::string(100000, 'z'), 10),
            stored("manifest.json", "{\"k\": 1}") }));
    auto all = teno_container::open((dir / "some.zip").string());
    // Opening everything reads the bomb entry, so it must fail.
    EXPECT_FALSE(all);
    // Naming only a.txt must read neither the bomb entry nor manifest.json, so the manifest stays
    // an empty object and no assets appear.
    auto some = teno_container::open((dir / "some.zip").string(), { "a.txt" });
    ASSERT_TRUE(some) << some.error();
    EXPECT_EQ(some->entries, (Map { { "a.txt", "hello" } }));
    EXPECT_TRUE(some->assets.empty());
    EXPECT_EQ(some->manifest, nlohmann::json::object());
}

TEST(Container, MimeTypesComeFromTheExtension)
{
    // Extensions match in any case. ".png" alone, a dot only in a folder name, an extension
    // containing a non-ASCII byte, a last extension that is not listed, and a dotfile inside a
    // folder all fall back to application/octet-stream.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "a.png", "image/png" },
        { "x/y.JPG", "image/jpeg" },
        { "b.jpeg", "image/jpeg" },
        { "c.webp", "image/webp" },
        { "d.gif", "image/gif" },
        { "e.svg", "image/svg+xml" },
        { "f.ttf", "font/ttf" },
        { "g.otf", "font/otf" },
        { "h.woff", "font/woff" },
        { "i.Woff2", "font/woff2" },
        { "j.mp3", "audio/mpeg" },
        { "k.mp4", "video/mp4" },
        { "archive", "application/octet-stream" },
        { ".png", "application/octet-stream" },
        { "a.b/c", "application/octet-stream" },
        { "x.p\xffng", "application/octet-stream" },
        { "x.tar.gz", "application/octet-stream" },
        { "dir/.gif", "application/octet-stream" },
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(teno_container::mime_for(name), type) << name;
}

}
