// GET over https only, with time-outs and a size cap (libsoup). Redirects are followed a few
// times, each to an https address again. Safe to call from any thread: each call has its own
// session.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace teno_update {

struct Transport {
    // Connecting, and waiting for each part of the answer, ends with a failure after this long.
    std::chrono::seconds timeout { 30 };
    // Test builds only: a certificate authority to trust instead of the system's. Empty: the system's.
    std::string ca_file;
};

// Told as the body arrives: its announced length (nothing when none was announced), then the
// length of each chunk.
struct Progress {
    std::function<void(std::optional<std::uint64_t>)> started;
    std::function<void(std::size_t)> chunk;
};

struct Fetched {
    unsigned status = 0; // 200 or 204
    std::string body;
};

// Takes each part of the body as it arrives; a failure it answers ends the download with that text.
using Sink = std::function<std::expected<void, std::string>(std::string_view)>;

// Hands the body to `sink` as it arrives when the server answered 200 or 204, and answers that
// status. Refused: an address that is not https, any other status, a body over max_bytes (checked
// as it grows, before the part that would pass the cap reaches the sink), a body shorter than
// announced, a time-out.
[[nodiscard]] std::expected<unsigned, std::string> fetch_into(const std::string& url, const Transport& transport,
    std::size_t max_bytes, const Sink& sink, const Progress* progress = nullptr);

// The same, the body kept in memory: for small answers.
[[nodiscard]] std::expected<Fetched, std::string> fetch(const std::string& url, const Transport& transport,
    std::size_t max_bytes, const Progress* progress = nullptr);

// Whether the address is an https address with a host.
[[nodiscard]] bool is_https_url(const std::string& url);

}
