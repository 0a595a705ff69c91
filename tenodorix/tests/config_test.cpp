#include "tenodorix/config.hpp"

#include <gtest/gtest.h>

TEST(Config, TheWindowAndThePolicy)
{
    webhost::HostConfig config = tenodorix::host_config(false);
    EXPECT_EQ(config.product, "TenoDorix");
    EXPECT_EQ(config.version, "0.4.4");
    EXPECT_EQ(config.identifier, "org.tenosuite.dorix");
    EXPECT_EQ(config.window.label, "main");
    EXPECT_EQ(config.window.page, "index.html");
    EXPECT_EQ(config.window.title, "Dorix");
    EXPECT_EQ(config.window.width, 1360);
    EXPECT_EQ(config.window.height, 860);
    EXPECT_EQ(config.csp,
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob: https://tile.openstreetmap.org https://tile.opentopomap.org "
        "https://server.arcgisonline.com; "
        "font-src 'self' data:; connect-src 'self'");
}

TEST(Config, ThePageIsCompiledIn)
{
    webhost::Assets assets = tenodorix::page_assets();
    std::string csp = tenodorix::content_security_policy();
    EXPECT_EQ(webhost::serve(assets, "/index.html", csp).status, 200);
    EXPECT_EQ(webhost::serve(assets, "/main.js", csp).status, 200);
    EXPECT_EQ(webhost::serve(assets, "/nope.js", csp).status, 404);
}

TEST(Config, TheUpdaterNeedsAReleaseKeyAndTheProgramsFile)
{
    // The default build setting has no release key, so the build cannot update itself.
    ASSERT_TRUE(tenodorix::update_public_key().empty());
    EXPECT_FALSE(tenodorix::host_config(false, "/opt/dorix/tenodorix").updater);

    ::setenv(tenodorix::update_key_variable, "RWQ-test-key", 1);
    webhost::HostConfig config = tenodorix::host_config(false, "/opt/dorix/tenodorix", { "w.tdrx" });
    EXPECT_FALSE(tenodorix::host_config(false).updater) << "no file to replace";
    ::unsetenv(tenodorix::update_key_variable);
    EXPECT_EQ(config.program, "/opt/dorix/tenodorix");
    EXPECT_EQ(config.arguments, std::vector<std::string> { "w.tdrx" });
#ifndef TENO_WEBDRIVER
    // Only a test build takes a key from the environment.
    EXPECT_FALSE(config.updater);
#else
    // A test build takes its key from the environment; the endpoint stays on the suite site.
    ASSERT_TRUE(config.updater);
    EXPECT_EQ(config.updater->endpoint,
        "https://tenosuite.invalid/updates/dorix/{{target}}/{{arch}}/{{current_version}}");
    EXPECT_EQ(config.updater->current_version, "0.4.4");
    EXPECT_EQ(config.updater->target, "/opt/dorix/tenodorix");
#endif
}
