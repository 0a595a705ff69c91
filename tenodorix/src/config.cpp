#include "tenodorix/config.hpp"

#ifndef TENO_SUITE_ORIGIN
#define TENO_SUITE_ORIGIN "https://tenosuite.invalid"
#endif

extern "C" GResource* tenodorix_assets_get_resource(void);

namespace tenodorix {

std::string_view suite_origin() { return TENO_SUITE_ORIGIN; }

std::string content_security_policy()
{
    // No 'unsafe-inline' for scripts: the page has no inline script or handler attribute, so
    // markup that slips into the page from a database file cannot run with the bridge.
    std::string tiles;
    for (std::string_view origin : tile_origins)
        tiles += " " + std::string(origin);
    return "default-src 'self'"
           "; script-src 'self'"
           "; style-src 'self' 'unsafe-inline'"
           "; img-src 'self' data: blob:"
        + tiles + "; font-src 'self' data:" + "; connect-src 'self' ipc: " + std::string(ipc_origin) + " "
        + std::string(suite_origin()) + tiles;
}

webhost::Assets page_assets()
{
    return { tenodorix_assets_get_resource(), std::string(asset_prefix) };
}

webhost::HostConfig host_config(bool automation)
{
    webhost::HostConfig config;
    config.product = product_name;
    config.version = product_version;
    config.identifier = application_identifier;
    config.window = { "main", "index.html", std::string(window_title), window_width, window_height };
    config.scheme = page_scheme;
    config.origin_host = page_host;
    config.csp = content_security_policy();
    config.assets = page_assets();
    config.automation = automation;
    return config;
}

}
