// Handing a web address to the desktop's browser. Only addresses that cannot reach a local
// file, a script or a host other than the one they show are accepted: https with a plain host,
// or the loopback address with an explicit port (for sign-in callbacks). The child is started
// from an argument list, never a shell, inherits no descriptor but the standard streams, and is
// reaped by a small waiting thread so no zombie is left behind.
#include "teno_signin/settings.hpp"

#include "teno_base/process.hpp"
#include "teno_base/text.hpp"

#include <algorithm>

namespace teno_signin::settings {

namespace {

bool is_host_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == ':' || c == '[' || c == ']';
}

bool ends_authority(char c) { return c == '/' || c == '?' || c == '#'; }

// "PORT" then the end or "/", "?", "#"; the port is 1 to 65535 in at most five digits.
bool is_port_then_path(std::string_view rest)
{
    size_t digits = 0;
    unsigned port = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        if (digits == 5)
            return false;
        port = port * 10 + static_cast<unsigned>(rest[digits] - '0');
        ++digits;
    }
    if (digits == 0 || port == 0 || port > 65535)
        return false;
    return digits == rest.size() || ends_authority(rest[digits]);
}

}

bool is_openable_address(std::string_view address)
{
    const bool printable_ascii = std::ranges::all_of(address, [](char c) { return c > 0x20 && c < 0x7F && c != '@'; });
    if (!printable_ascii)
        return false;
    for (std::string_view loopback : { "http://127.0.0.1:", "http://localhost:" })
        if (address.starts_with(loopback))
            return is_port_then_path(address.substr(loopback.size()));
    constexpr std::string_view secure = "https://";
    if (!address.starts_with(secure))
        return false;
    const std::string_view rest = address.substr(secure.size());
    const std::string_view authority = rest.substr(0, std::min(rest.size(), rest.find_first_of("/?#")));
    return !authority.empty() && authority.front() != ':' && std::ranges::all_of(authority, is_host_char);
}

std::expected<void, std::string> open_in_browser(std::string_view url)
{
    const std::string address(teno_base::text::trim_white_space(url));
    if (!is_openable_address(address))
        return std::unexpected(std::string(insecure_address));
    const auto child = teno_base::process::start({ "xdg-open", address });
    if (!child)
        return std::unexpected("Could not open the browser: " + child.error());
    teno_base::process::reap_in_background(*child);
    return {};
}

}
