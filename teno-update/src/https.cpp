/*
 * Fetches an https address with libsoup, following redirects by hand so each hop can be checked.
 * fetch_into parses and checks the address, makes a session for this call alone with the time-outs
 * and an optional certificate authority, then loops over requests: a redirection replaces the
 * address and sends again, 200 or 204 goes on to the body, any other status ends the call. The
 * body is read in 64 KiB chunks, checked against the cap both by its announced length and as it
 * grows, handed to the sink and reported to Progress. fetch is fetch_into with a sink that appends
 * to a string.
 */
#include "teno_update/https.hpp"

#include <vector>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "teno_glib/owned.hpp"

namespace teno_update {

namespace {

// The counter starts at 0 for the first request and redirect >= 5 refuses, so at most five
// redirects are followed and a sixth is refused.
constexpr int max_redirects = 5;
constexpr std::size_t chunk_size = 64 * 1024;

// A byte count as people read it: 536870912 as "536,870,912".
std::string grouped(std::uint64_t n)
{
    // Commas are inserted from the right every three digits: "536870912" becomes "536870,912" at
    // position 6, then "536,870,912" at 3; the loop stops when three or fewer digits lead.
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

using teno_glib::ErrorPtr;
using teno_glib::ObjectPtr;
using teno_glib::out;
using teno_glib::UriPtr;

// GLib may leave no error behind, so a fixed text stands in.
std::string message_of(const ErrorPtr& error) { return error ? error->message : "unknown error"; }

bool https_uri(GUri* uri)
{
    const char* host = g_uri_get_host(uri);
    // The scheme is compared without regard to case, and an empty host is refused as well as a
    // missing one.
    return uri && g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 && host && *host;
}

std::string host_of(GUri* uri)
{
    const char* host = g_uri_get_host(uri);
    return host ? host : "";
}

}

bool is_https_url(const std::string& url)
{
    // An address that does not parse is simply not https.
    UriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
    return uri && https_uri(uri.get());
}

std::expected<unsigned, std::string> fetch_into(const std::string& url, const Transport& transport,
    std::size_t max_bytes, const Sink& sink, const Progress* progress)
{
    ErrorPtr error;
    UriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, out(error)));
    if (!uri)
        return std::unexpected("not a web address: " + message_of(error));
    if (!https_uri(uri.get()))
        return std::unexpected("only https addresses are used for updates: " + url);

    // The same seconds bound both the wait for the connection and the idle time between reads.
    const auto seconds = static_cast<guint>(transport.timeout.count());
    ObjectPtr<SoupSession> session(soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds,
        "user-agent", "tenosuite-updater", nullptr));
    if (!transport.ca_file.empty()) {
        // The file replaces the system's authorities for this session only.
        ObjectPtr<GTlsDatabase> database(g_tls_file_database_new(transport.ca_file.c_str(), out(error)));
        if (!database)
            return std::unexpected("the test certificate authority cannot be read: " + message_of(error));
        soup_session_set_tls_database(session.get(), database.get());
    }

    for (int redirect = 0;; ++redirect) {
        ObjectPtr<SoupMessage> message(soup_message_new_from_uri("GET", uri.get()));
        // With automatic redirects off, libsoup hands back the 3xx itself, so the loop can check
        // every target.
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        ObjectPtr<GInputStream> stream(soup_session_send(session.get(), message.get(), nullptr, out(error)));
        if (!stream)
            return std::unexpected("could not reach " + host_of(uri.get()) + ": " + message_of(error));
        const unsigned status = soup_message_get_status(message.get());
        SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
        if (SOUP_STATUS_IS_REDIRECTION(status)) {
            const char* location = soup_message_headers_get_one(headers, "Location");
            if (!location || redirect >= max_redirects)
                return std::unexpected(host_of(uri.get()) + " redirected too often or to nowhere");
            UriPtr next(g_uri_parse_relative(uri.get(), location, G_URI_FLAGS_NONE, nullptr));
            if (!next || !https_uri(next.get()))
                return std::unexpected(
                    std::string("the release server redirected to an address that is not https: ") + location);
            // Later messages name the host now being asked, not the first one.
            uri = std::move(next);
            continue;
        }
        if (status != SOUP_STATUS_OK && status != SOUP_STATUS_NO_CONTENT)
            return std::unexpected(host_of(uri.get()) + " answered " + std::to_string(status));

        std::optional<std::uint64_t> announced;
        // A length is announced only with Content-Length encoding; a chunked body has none, and
        // only the running count guards it.
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
            announced = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
        // An announced length over the cap is refused before any byte is read.
        if (announced && *announced > max_bytes)
            return std::unexpected("the answer is too large (" + grouped(*announced) + " bytes)");
        if (progress && progress->started)
            progress->started(announced);

        std::uint64_t received = 0;
        std::vector<char> buffer(chunk_size);
        for (;;) {
            const gssize got = g_input_stream_read(stream.get(), buffer.data(), buffer.size(), nullptr, out(error));
            if (got < 0)
                return std::unexpected("the download from " + host_of(uri.get()) + " failed: " + message_of(error));
            if (got == 0)
                break;
            // Checked before the chunk is counted or passed on, so the sink never gets bytes past
            // the cap: with a cap of 100, 90 received and 20 more arriving, 110 is refused, though
            // the first 90 have already reached the sink.
            if (received + static_cast<std::size_t>(got) > max_bytes)
                return std::unexpected("the answer is too large (over " + grouped(max_bytes) + " bytes)");
            received += static_cast<std::size_t>(got);
            // The sink's own failure text is answered unchanged.
            if (auto taken = sink(std::string_view(buffer.data(), static_cast<std::size_t>(got))); !taken)
                return std::unexpected(std::move(taken.error()));
            if (progress && progress->chunk)
                progress->chunk(static_cast<std::size_t>(got));
        }
        g_input_stream_close(stream.get(), nullptr, nullptr);
        // Any difference from the announced length is refused, fewer bytes or more.
        if (announced && received != *announced)
            return std::unexpected(
                "the download ended early (" + grouped(received) + " of " + grouped(*announced) + " bytes)");
        // Here the status is 200 or 204.
        return status;
    }
}

std::expected<Fetched, std::string> fetch(const std::string& url, const Transport& transport, std::size_t max_bytes,
    const Progress* progress)
{
    Fetched fetched;
    auto status = fetch_into(
        url, transport, max_bytes,
        [&](std::string_view part) -> std::expected<void, std::string> {
            fetched.body.append(part);
            return {};
        },
        progress);
    // On failure the partly filled body is dropped with `fetched`.
    if (!status)
        return std::unexpected(std::move(status.error()));
    fetched.status = *status;
    return fetched;
}
}
