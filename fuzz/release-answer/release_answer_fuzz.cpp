// Arbitrary text as a release server's answer and as a release signature: a release is read
// or refused with a text, and whatever version gets through is digits and dots.
#include "teno_update/minisign.hpp"
#include "teno_update/updater.hpp"
#include "tenopenno/update_check.hpp"

#include "teno_fuzz/scratch.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

bool digits_and_dots(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(teno_fuzz::bytes_of(data, size));
    static const teno_update::Version current = *teno_update::parse_version("0.4.4");
    auto release = teno_update::read_release(text, current);
    if (!release && release.error().empty())
        std::abort();
    if (release && *release && !digits_and_dots((*release)->version))
        std::abort();
    if (auto version = tenopenno::version_in_answer(text); version && !digits_and_dots(*version))
        std::abort();
    if (auto version = tenopenno::release_version(text); version && !digits_and_dots(*version))
        std::abort();
    (void)tenopenno::compare_versions(text, "0.4.4");

    // The same bytes as a signature of themselves, under a fixed key: always refused.
    static const auto key = teno_update::read_public_key("RWQBAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJico");
    if (key && teno_update::verify(*key, text, text))
        std::abort();
    return 0;
}
