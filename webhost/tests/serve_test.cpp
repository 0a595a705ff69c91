/*
 * Tests serve, which looks a request path up in a GResource bundle under a root and returns a
 * status, a content type, the body and the given content security policy. Only exact,
 * case-sensitive paths match, and "/" serves index.html. Misses get a plain-text 404 that still
 * carries the policy.
 */
#include "webhost/serve.hpp"

#include <gtest/gtest.h>

// Returns the test resource bundle; declared with C linkage.
extern "C" GResource* webhost_test_bundle_get_resource(void);

namespace {

webhost::Assets test_assets() { return { webhost_test_bundle_get_resource(), "/test/app" }; }

// Copies the GBytes body into a string; g_bytes_get_data sets size.
std::string body_of(const webhost::Served& served)
{
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(served.body.get(), &size));
    return std::string(data, size);
}

constexpr std::string_view csp = "default-src 'self'";

}

TEST(Serve, ServesFilesWithTypeAndPolicy)
{
    struct Case {
        const char* path;
        const char* type;
    };
    for (const Case& c : { Case { "/", "text/html; charset=utf-8" }, Case { "/index.html", "text/html; charset=utf-8" },
             Case { "/sub/style.css", "text/css; charset=utf-8" } }) {
        webhost::Served served = webhost::serve(test_assets(), c.path, csp);
        EXPECT_EQ(served.status, 200) << c.path;
        EXPECT_EQ(served.content_type, c.type) << c.path;
        EXPECT_EQ(served.csp, csp);
        EXPECT_FALSE(body_of(served).empty());
    }
}

TEST(Serve, UnknownOrUncleanPathsAnswer404WithThePolicy)
{
    // Directories, empty or dot segments, relative paths, a trailing slash and a change of case
    // are all refused rather than normalised.
    for (const char* path : { "/nope.js", "/sub", "/sub/", "//index.html", "/./index.html", "/sub/../index.html",
             "index.html", "/index.html/", "/INDEX.HTML" }) {
        webhost::Served served = webhost::serve(test_assets(), path, csp);
        EXPECT_EQ(served.status, 404) << path;
        EXPECT_EQ(served.csp, csp) << path;
        EXPECT_EQ(served.content_type, "text/plain; charset=utf-8");
    }
    // Assets with no bundle serve nothing, so every path is a 404.
    EXPECT_EQ(webhost::serve(webhost::Assets {}, "/index.html", csp).status, 404);
}

TEST(Serve, ContentTypes)
{
    EXPECT_EQ(webhost::content_type_for("/a/b.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(webhost::content_type_for("/i.svg"), "image/svg+xml");
    EXPECT_EQ(webhost::content_type_for("/i.png"), "image/png");
    EXPECT_EQ(webhost::content_type_for("/f.woff2"), "font/woff2");
    // A path without a known extension falls back to octet-stream.
    EXPECT_EQ(webhost::content_type_for("/x"), "application/octet-stream");
}
