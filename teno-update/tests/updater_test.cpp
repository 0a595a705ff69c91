// The updater against a release server on the loopback address (https with a test certificate).
#include "teno_update/updater.hpp"

#include <filesystem>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "teno_testing/process.hpp"
#include "teno_testing/temp_dir.hpp"
#include "test_signing.hpp"

namespace teno_update {
namespace {

namespace fs = std::filesystem;
using teno_testing::read_file;
using teno_testing::write_file;

// Differs from old_program, so reading the target back shows which of the two is installed.
const std::string new_program = "#!/bin/sh\necho the new program\n";
const std::string old_program = "the installed program";
// This is the path endpoint_url produces for 0.4.4 on x86_64 under the served folder. Writing here
// therefore sets the answer check receives.
constexpr const char* release_path = "updates/dorix/linux/x86_64/0.4.4";

// Each test gets a temporary directory holding the served site folder and the installed target,
// plus a fresh signing key and an https server over the site folder.
class Updater : public ::testing::Test {
protected:
    teno_testing::TempDir dir;
    fs::path site = dir / "site";
    fs::path target = dir / "tenodorix";
    testing::TestKey key;
    std::unique_ptr<teno_testing::HttpsFolderServer> server;

    // The directories must exist before publish writes into them. The target starts as old_program
    // with mode 0755, so tests can check that both content and mode survive.
    void SetUp() override
    {
        fs::create_directories(site / "updates/dorix/linux/x86_64");
        fs::create_directories(site / "files");
        write_file(target, old_program);
        fs::permissions(target, fs::perms(0755));
        server = std::make_unique<teno_testing::HttpsFolderServer>(site);
    }

    // Built fresh on each call from the running server. It takes the server's origin and its CA
    // file for trust, uses the fixture key as the release key, and sets a five-second timeout.
    Config config() const
    {
        Config c;
        c.endpoint = server->origin() + "/updates/dorix/{{target}}/{{arch}}/{{current_version}}";
        c.public_key = key.setting();
        c.current_version = "0.4.4";
        c.target = target;
        c.transport.ca_file = server->ca_file();
        c.transport.timeout = std::chrono::seconds(5);
        return c;
    }

    // Publishes `file` as the release `version` with `signature`.
    void publish(const std::string& version, const std::string& file, const std::string& signature)
    {
        // The release file always goes to files/tenodorix, so each publish replaces the previous
        // one. The answer's version and signature can vary freely while the url stays the same.
        write_file(site / "files/tenodorix", file);
        nlohmann::json answer = { { "version", version }, { "url", server->origin() + "/files/tenodorix" },
            { "signature", signature }, { "notes", "Faster." }, { "pub_date", "2026-12-01T00:00:00Z" } };
        write_file(site / release_path, answer.dump());
    }

    // Runs the whole flow as a caller would. A check that finds nothing becomes a "no update"
    // error, so each test can treat any non-success as a refusal.
    std::expected<void, std::string> update(std::vector<Event>* events = nullptr)
    {
        auto found = check(config());
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            return std::unexpected(std::string("no update"));
        return download_and_install(config(), **found, [&](const Event& e) {
            if (events)
                events->push_back(e);
        });
    }
};

TEST_F(Updater, InstallsANewerSignedRelease)
{
    // Published with a leading v. The check must report the version without it.
    publish("v0.4.5", new_program, key.sign(new_program));
    auto found = check(config());
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "0.4.5");
    EXPECT_EQ((*found)->notes, "Faster.");

    std::vector<Event> events;
    auto installed = update(&events);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(target), new_program);
    // The old mode 0755 must carry over to the new file.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));

    // Three events at least: Started, one or more Progress, and Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().stage, Stage::Started);
    EXPECT_EQ(events.front().content_length, new_program.size());
    EXPECT_EQ(events.back().stage, Stage::Finished);
    // The chunk lengths of the Progress events must add up to the file's size, so no chunk is
    // missed or reported twice.
    std::size_t received = 0;
    for (const Event& e : events)
        received += e.stage == Stage::Progress ? e.chunk_length : 0;
    EXPECT_EQ(received, new_program.size());
}

TEST_F(Updater, FindsNothingForAnEqualOrOlderReleaseOrNoContent)
{
    for (const char* version : { "0.4.4", "v0.4.4.0", "0.4.3", "0.3.99" }) {
        publish(version, new_program, key.sign(new_program));
        auto found = check(config());
        ASSERT_TRUE(found) << found.error();
        EXPECT_FALSE(*found) << version;
    }
    // When the same path is served with status 204, check must also report no update.
    write_file(site / (std::string(release_path) + ".status"), "204");
    auto found = check(config());
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found);
}

TEST_F(Updater, RefusesBadAnswersAndKeepsTheProgram)
{
    struct Case {
        const char* what;
        std::string answer;
        const char* refusal;
    };
    const std::string url = server->origin() + "/files/tenodorix";
    // Each answer must be refused by check with the named message, before any download starts. The
    // hundred nested brackets exceed the depth limit of 8 and are refused before parsing.
    const Case cases[] = {
        { "not JSON", "<html>maintenance</html>", "not JSON" },
        { "not an object", "[\"0.4.5\"]", "not a release" },
        { "no version", R"({"url": "x"})", "no usable version" },
        { "malformed version", R"({"version": "0.5.0<script>", "url": ")" + url + "\"}", "no usable version" },
        { "over-long version", R"({"version": "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16"})", "no usable version" },
        { "http download", R"({"version": "0.4.5", "signature": "s", "url": "http://127.0.0.1/x"})", "not https" },
        { "unsigned", R"({"version": "0.4.5", "url": ")" + url + "\"}", "no signature" },
        { "deeply nested", std::string(100, '[') + std::string(100, ']'), "not a release" },
    };
    for (const Case& c : cases) {
        write_file(site / release_path, c.answer);
        auto found = check(config());
        ASSERT_FALSE(found) << c.what;
        EXPECT_NE(found.error().find(c.refusal), std::string::npos) << c.what << ": " << found.error();
    }
    // A 404 status must come back as an error naming it, not as "no update".
    write_file(site / (std::string(release_path) + ".status"), "404");
    auto missing = check(config());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("answered 404"), std::string::npos) << missing.error();
    // None of these refusals may touch the installed program.
    EXPECT_EQ(read_file(target), old_program);
}

TEST_F(Updater, RefusesATamperedReleaseAndKeepsTheProgramByteForByte)
{
    testing::TestKey other;
    std::string tampered = new_program;
    // Changes one byte while the signature is still made for the unchanged program.
    tampered[3] = 'X';
    std::string comment_changed = key.sign(new_program);
    comment_changed.replace(comment_changed.find("tenodorix 0.4.5"), 15, "tenodorix 0.4.6");

    struct Case {
        const char* what;
        std::string file;
        std::string signature;
        const char* refusal;
    };
    // The empty file is refused for being empty even though its signature is valid, because the
    // size check runs before verification.
    const Case cases[] = {
        { "tampered file", tampered, key.sign(new_program), "does not match" },
        { "wrong key", new_program, other.sign(new_program), "another key" },
        { "tampered trusted comment", new_program, comment_changed, "trusted comment" },
        { "empty file", "", key.sign(""), "empty" },
    };
    for (const Case& c : cases) {
        publish("0.4.5", c.file, c.signature);
        auto installed = update();
        ASSERT_FALSE(installed) << c.what;
        EXPECT_NE(installed.error().find(c.refusal), std::string::npos) << c.what << ": " << installed.error();
        // After each refusal the target must still hold exactly old_program.
        EXPECT_EQ(read_file(target), old_program) << c.what;
    }

    publish("0.4.5", new_program, key.sign(new_program));
    // With a ".cut" value of 10 written beside the release file, the install is expected to fail
    // and leave the program as it was.
    write_file(site / "files/tenodorix.cut", "10");
    auto cut = update();
    ASSERT_FALSE(cut);
    EXPECT_EQ(read_file(target), old_program) << cut.error();
    // Two entries are expected: the site folder and the target. A temporary left from the cut
    // download would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "no temporary left beside the program";
}

TEST_F(Updater, InstallsOnlyAReleaseSignedForTheOfferedOrANewerVersion)
{
    struct Case {
        const char* comment;
        const char* refusal; // nullptr: installed
    };
    // The offered version is 0.5.0 and the running one 0.4.4, so the signed version must be 0.5.0
    // or newer. A comment with no version word, including an empty one, is refused too.
    const Case cases[] = {
        { "tenodorix 0.4.3", "signature is for version 0.4.3, not for the offered 0.5.0" },
        { "tenodorix 0.4.4", "signature is for version 0.4.4" },
        { "timestamp:1 file:tenodorix", "names no version" },
        { "", "names no version" },
        { "tenodorix v0.5.0", nullptr },
        { "tenodorix 0.5.1", nullptr },
    };
    for (const Case& c : cases) {
        // Reset each round, since an accepted case replaces the program.
        write_file(target, old_program);
        publish("0.5.0", new_program, key.sign(new_program, c.comment));
        auto installed = update();
        if (!c.refusal) {
            EXPECT_TRUE(installed) << c.comment << ": " << installed.error();
            EXPECT_EQ(read_file(target), new_program) << c.comment;
            continue;
        }
        ASSERT_FALSE(installed) << c.comment;
        EXPECT_NE(installed.error().find(c.refusal), std::string::npos) << c.comment << ": " << installed.error();
        // Every refusal from signed_for also says that nothing was installed.
        EXPECT_NE(installed.error().find("nothing was installed"), std::string::npos) << installed.error();
        EXPECT_EQ(read_file(target), old_program) << c.comment;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << c.comment;
    }
}

TEST_F(Updater, WritesTheDownloadToDiskAsItArrivesAndRefusesItPastTheCapWithoutLength)
{
    // The server announces no length and sends 8 MiB; the cap is 1 MiB.
    publish("0.4.5", new_program, key.sign(new_program));
    // 8u << 20 is 8,388,608 bytes, eight times the 1,048,576-byte cap set next.
    write_file(site / "files/tenodorix.stream", std::to_string(8u << 20));
    Config capped = config();
    capped.max_release_bytes = 1u << 20;
    auto found = check(capped);
    ASSERT_TRUE(found && *found);
    // What has arrived is on disk, in the temporary beside the program, as it arrives.
    const auto temporary_size = [&]() -> std::uintmax_t {
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with(".tenodorix.update-"))
                return entry.file_size();
        return 0;
    };
    std::size_t received = 0;
    std::vector<std::pair<std::size_t, std::uintmax_t>> arrived_and_written;
    auto installed = download_and_install(capped, **found, [&](const Event& e) {
        if (e.stage == Stage::Started) {
            EXPECT_FALSE(e.content_length);
        }
        // Started and Finished carry a chunk length of 0, so summing over every event counts only
        // Progress bytes.
        received += e.chunk_length;
        if (e.stage == Stage::Progress)
            arrived_and_written.emplace_back(received, temporary_size());
    });
    ASSERT_FALSE(installed);
    // The refusal states the cap with thousands separators.
    EXPECT_NE(installed.error().find("too large (over 1,048,576 bytes)"), std::string::npos) << installed.error();
    // Nothing past the cap may be reported as received.
    EXPECT_LE(received, capped.max_release_bytes);
    ASSERT_FALSE(arrived_and_written.empty());
    for (const auto& [arrived, written] : arrived_and_written)
        EXPECT_EQ(written, arrived);
    EXPECT_EQ(read_file(target), old_program);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "no temporary left beside the program";
}

TEST_F(Updater, RefusesAnUntrustedServerAndPlainHttp)
{
    publish("0.4.5", new_program, key.sign(new_program));
    Config untrusted = config();
    // Without the test CA file the server's certificate cannot be verified, so check must fail.
    untrusted.transport.ca_file.clear();
    EXPECT_FALSE(check(untrusted));

    Config plain = config();
    // Plain http to port 1. The error must mention "only https", not a failed connection.
    plain.endpoint = "http://127.0.0.1:1/updates/dorix/{{target}}/{{arch}}/{{current_version}}";
    auto refused = check(plain);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("only https"), std::string::npos) << refused.error();
}

TEST(UpdaterTimeout, GivesUpOnAServerThatNeverAnswers)
{
    // Listens, but never accepts: the connection is made and nothing ever comes back.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The close below follows the checks, because the listener must stay open while check waits.
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
    // reads back.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The backlog of 4 holds the test's connection even though nothing ever accepts it.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    // Only the endpoint, the running version and a one-second timeout are set, since check fails
    // before any answer could arrive.
    Config c;
    c.endpoint = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/updates";
    c.current_version = "0.4.4";
    c.transport.timeout = std::chrono::seconds(1);
    auto found = check(c);
    ::close(listener);
    ASSERT_FALSE(found);
    // The timeout error must name the host it could not reach.
    EXPECT_NE(found.error().find("could not reach 127.0.0.1"), std::string::npos) << found.error();
}

TEST(EndpointUrl, FillsInThisSystem)
{
    Config c;
    c.endpoint = "https://tenosuite.invalid/updates/dorix/{{target}}/{{arch}}/{{current_version}}";
    c.current_version = "0.4.4";
    // The expected URL holds x86_64 because {{arch}} is fixed when the library is compiled.
    EXPECT_EQ(endpoint_url(c), "https://tenosuite.invalid/updates/dorix/linux/x86_64/0.4.4");
}

}
}
