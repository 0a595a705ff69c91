// startup-floor: the web engine's own floor for bench/startup. One window and one web view made by
// our web-view layer with everything tenodorix sets at start (web context, settings, the switches
// that leave GL unloaded without a GPU, the bridge), showing a one-line page through the same URI
// scheme. What tenodorix costs beyond this is its page and its commands.
#include <string>

#include "teno_platform/caption.hpp"
#include "webhost/host.hpp"

extern "C" GResource* startup_floor_page_get_resource(void);

int main()
{
    teno_platform::prefer_server_side_decorations();
    return webhost::run(
        [] {
            webhost::HostConfig config;
            config.product = "startup-floor";
            config.version = "0";
            config.identifier = "org.tenosuite.startup-floor";
            // tenodorix's window size, so both draw as many pixels.
            config.window = { "main", "index.html", "Floor", 1360, 860 };
            config.scheme = "floor";
            config.origin_host = "app";
            config.csp = "default-src 'self'";
            config.assets = { startup_floor_page_get_resource(), "/org/tenosuite/floor" };
            return config;
        },
        [](webhost::Call call) { call.responder.fail("the floor page has no commands"); });
}
