// The browser opener, against a fake xdg-open placed first on PATH that logs its arguments.
#include "teno_signin/settings.hpp"
#include "teno_testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace settings = teno_signin::settings;

TEST(BrowserAddress, AcceptsOnlySecureOrLoopbackWithPort)
{
    // Accepted: https with a host, a port, a query or fragment, a bracketed IPv6 host, and the two
    // loopback forms with a port of 1 to 65535 followed by the end, "/", "?" or "#".
    for (const char* good : { "https://example.org/x", "https://example.org", "https://example.org:8443/a?b#c",
             "https://[::1]/", "http://127.0.0.1:8765/cb", "http://127.0.0.1:8765", "http://127.0.0.1:1?x",
             "http://localhost:65535#f", "https://example.org/p?q=1&r=%20" })
        EXPECT_TRUE(settings::is_openable_address(good)) << good;
    // Refused: any "@"; space, tab, DEL or non-ASCII bytes; a scheme not written in lowercase;
    // plain http to another host; loopback with no port, an empty port, 0, 65536, six digits, or a
    // port followed by "." or "\"; an empty authority or one starting with ":"; a backslash in the
    // host; the empty string and other schemes.
    for (const char* bad : { "http://127.0.0.1:@example.org/", "http://127.0.0.1:80@example.org/",
             "https://user@example.org/", "https://example.org/@x", "javascript:alert(1)", "file:///etc/passwd",
             "https://example.org/a b", "https://example.org/\x7f", "https://example.org/\t",
             "https://exampl\xC3\xA9.org/", "HTTPS://example.org", "Https://example.org", "http://example.org/",
             "http://127.0.0.1/", "http://127.0.0.1", "http://127.0.0.1:", "http://127.0.0.1:0/",
             "http://127.0.0.1:65536/", "http://127.0.0.1:080808/", "http://127.0.0.1:80.evil.org/",
             "http://127.0.0.1:80\\evil.org/", "http://localhost/", "http://127.0.0.2:80/", "https://", "https:///x",
             "https://:443/", "https://a\\b/", "", "data:text/html,x" })
        EXPECT_FALSE(settings::is_openable_address(bad)) << bad;
}

class Browser : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(bin);
        const auto fake = bin / "xdg-open";
        // The fake appends the argument count and the first argument, so a logged "1|" proves the
        // address arrived as exactly one argument, not split by a shell.
        teno_testing::write_file(fake, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"" + log.string() + "\"\n");
        chmod(fake.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // The fake's folder goes first so it is found before any real xdg-open; when PATH is unset
        // a plain default follows.
        setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }

    // The fake's log once it holds `lines` lines, or what it holds after a generous wait.
    std::string wait_for_log(size_t lines)
    {
        std::string text;
        // At most 500 tries 20 ms apart, about ten seconds; the partial text is returned so a
        // failed comparison shows what arrived.
        for (int tries = 0; tries < 500; ++tries) {
            std::ifstream in(log);
            text.assign(std::istreambuf_iterator<char>(in), {});
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return text;
    }

    // Children of this process that have exited but were not reaped.
    static int zombie_children()
    {
        int zombies = 0;
        // Every entry of /proc is tried; those without a readable stat file are not processes and
        // are skipped.
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string content;
            if (!std::getline(stat, content))
                continue;
            // The command name in parentheses may itself contain spaces or ")", so the state and
            // parent id are read after the last ")".
            const auto close = content.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            int parent = 0;
            if (sscanf(content.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state == 'Z'
                && parent == getpid())
                ++zombies;
        }
        return zombies;
    }

    teno_testing::TempDir tmp;
    fs::path bin = tmp / "bin";
    fs::path log = tmp / "opened.log";
};

TEST_F(Browser, OpensTrimmedSecureAddressesAndRefusesTheRest)
{
    for (const char* refused : { "http://127.0.0.1:@example.org/", "javascript:alert(1)", "file:///etc/passwd",
             "https://example.org/a b", "HTTPS://example.org", "http://127.0.0.1/" }) {
        // Each refused address answers insecure_address, checked before any child is started.
        const auto result = settings::open_in_browser(refused);
        ASSERT_FALSE(result) << refused;
        EXPECT_EQ(result.error(), settings::insecure_address);
    }
    // One at a time: the children run on their own, so two at once could log in either order.
    ASSERT_TRUE(settings::open_in_browser("  https://example.org/x \n"));
    // The spaces and line feed around the address were trimmed before it was checked and passed
    // on.
    EXPECT_EQ(wait_for_log(1), "1|https://example.org/x\n");
    ASSERT_TRUE(settings::open_in_browser("http://127.0.0.1:8765/cb"));
    EXPECT_EQ(wait_for_log(2), "1|https://example.org/x\n1|http://127.0.0.1:8765/cb\n");

    bool reaped = false;
    // Up to 250 tries 20 ms apart, about five seconds, for the background reaping to collect both
    // children.
    for (int tries = 0; tries < 250 && !reaped; ++tries) {
        reaped = zombie_children() == 0;
        if (!reaped)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(reaped);
}

TEST_F(Browser, MissingProgramIsReported)
{
    // PATH names a folder that does not exist, so xdg-open cannot be found and the start fails
    // right away.
    setenv("PATH", (tmp / "empty").c_str(), 1);
    const auto result = settings::open_in_browser("https://example.org/x");
    ASSERT_FALSE(result);
    // The failure text comes from the system in English, after the fixed prefix.
    EXPECT_EQ(result.error(), "Could not open the browser: No such file or directory");
}

}
