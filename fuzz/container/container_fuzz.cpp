// Feeds arbitrary bytes to the container reader through a file (its only way in). Whatever it
// reads must save again and read back the same; whatever it refuses must come with a text.
#include "teno_container/container.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One scratch folder per fuzzing process, removed when it exits.
const std::filesystem::path& scratch()
{
    static const std::filesystem::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/teno-container-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void write_input(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = (scratch() / "input.tdrx").string();
    write_input(input, data, size);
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

    const std::string copy = (scratch() / "copy.tdrx").string();
    std::expected<std::string, std::string> saved = teno_container::save(
        copy, "application/x-fuzz", document->manifest, document->entries, document->assets, "tmp");
    if (!saved)
        return 0;  // names libzip will not write (an empty one, say) are refused with a text
    std::expected<teno_container::Document, std::string> again = teno_container::open(copy);
    if (!again || again->entries != document->entries || again->assets != document->assets
        || again->manifest != document->manifest || again->problem)
        std::abort();
    return 0;
}
