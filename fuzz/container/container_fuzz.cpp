// Feeds arbitrary bytes to the container reader through a file (its only way in). Whatever it
// reads must save again and read back the same; whatever it refuses must come with a text.
#include "teno_container/container.hpp"

#include "teno_fuzz/scratch.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = (teno_fuzz::scratch() / "input.tdrx").string();
    teno_fuzz::write_file(input, teno_fuzz::bytes_of(data, size));
    std::expected<teno_container::Document, std::string> document = teno_container::open(input);
    if (!document) {
        if (document.error().empty())
            std::abort();
        return 0;
    }
    if (document->path != input)
        std::abort();
    for (const auto& [name, url] : document->assets) {
        if (!url.starts_with("data:" + teno_container::mime_for(name) + ";base64,"))
            std::abort();
    }

    const std::string copy = (teno_fuzz::scratch() / "copy.tdrx").string();
    std::expected<std::string, std::string> saved = teno_container::save(copy, "application/x-fuzz", document->manifest,
        document->entries, document->assets, "fuzz");
    if (!saved)
        return 0; // names libzip will not write (an empty one, say) are refused with a text
    std::expected<teno_container::Document, std::string> again = teno_container::open(copy);
    if (!again || again->entries != document->entries || again->assets != document->assets
        || again->manifest != document->manifest || again->problem)
        std::abort();
    return 0;
}
