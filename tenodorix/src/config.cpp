#include "tenodorix/config.hpp"

#include <cstdlib>

#ifndef TENO_SUITE_ORIGIN
#define TENO_SUITE_ORIGIN "https://tenosuite.invalid"
#endif
#ifndef TENODORIX_UPDATE_PUBLIC_KEY
#define TENODORIX_UPDATE_PUBLIC_KEY ""
#endif

extern "C" GResource* tenodorix_assets_get_resource(void);

namespace tenodorix {

std::string_view suite_origin() { return TENO_SUITE_ORIGIN; }

std::string_view update_public_key() { return TENODORIX_UPDATE_PUBLIC_KEY; }

namespace {

// A test build's stand-in from the environment; nothing in release builds.
std::optional<std::string> test_setting([[maybe_unused]] const char* name)
{
#ifdef TENO_WEBDRIVER
    if (const char* value = std::getenv(name); value && *value)
        return std::string(value);
#endif
    return std::nullopt;
}

}

std::optional<teno_update::Config> updater_config(const std::optional<std::filesystem::path>& program)
{
    const std::string key = test_setting(update_key_variable).value_or(std::string(update_public_key()));
    if (key.empty() || !program)
        return std::nullopt;
    teno_update::Config config;
    config.endpoint =
        test_setting(update_origin_variable).value_or(std::string(suite_origin())) + std::string(update_endpoint_path);
    config.public_key = key;
    config.current_version = product_version;
    config.target = *program;
    config.transport.ca_file = test_setting(update_ca_variable).value_or("");
    return config;
}

std::string content_security_policy()
{
    // No 'unsafe-inline' for scripts: the page has no inline script or handler attribute, so
    // markup that slips into the page from a database file cannot run with the bridge. The page
    // reaches the program through the bridge and shows tiles as images, so it connects nowhere else.
    std::string tiles;
    for (std::string_view origin : tile_origins)
        tiles += " " + std::string(origin);
    return "default-src 'self'"
           "; script-src 'self'"
           "; style-src 'self' 'unsafe-inline'"
           "; img-src 'self' data: blob:"
        + tiles + "; font-src 'self' data:; connect-src 'self'";
}

webhost::Assets page_assets() { return { tenodorix_assets_get_resource(), std::string(asset_prefix) }; }

webhost::HostConfig host_config(bool automation, const std::optional<std::filesystem::path>& program,
    const std::vector<std::string>& arguments)
{
    webhost::HostConfig config;
    config.product = product_name;
    config.version = product_version;
    config.identifier = application_identifier;
    config.window = { "main", "index.html", std::string(window_title), window_width, window_height, window_min_width,
        window_min_height };
    config.scheme = page_scheme;
    config.origin_host = page_host;
    config.csp = content_security_policy();
    config.assets = page_assets();
    config.automation = automation;
    config.program = program.value_or(std::filesystem::path());
    config.arguments = arguments;
    config.updater = updater_config(program);
    if (auto delay = test_setting(update_first_check_variable))
        config.update_first_check_ms = std::atoi(delay->c_str());
    return config;
}

}
