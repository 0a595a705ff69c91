// Feeds arbitrary bytes to everything that reads a store line: the UTF-8 check and repair, the
// trimming, both line parsers and the time parser. A parsed entry must survive a write and a
// second read unchanged.
#include "teno_recent/recent.hpp"
#include "teno_base/text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string repaired = teno_base::text::lossy_utf8(bytes);
    if (!teno_base::text::is_utf8(repaired))
        std::abort();
    (void)teno_base::text::trim_white_space(repaired);
    (void)teno_base::rfc3339::parse(bytes);
    (void)teno_recent::parse_forget_line(bytes);
    if (auto entry = teno_recent::parse_recent_line(repaired)) {
        if (teno_recent::parse_recent_line(teno_recent::to_line(*entry)) != entry)
            std::abort();
    }
    return 0;
}
