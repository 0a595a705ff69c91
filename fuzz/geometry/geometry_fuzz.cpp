// Feeds arbitrary bytes to the geometry decoder, the blob summary and the bounding box, and checks
// that they agree with each other where they must.
#include "teno_db/geopackage/geometry.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    teno_db::geopackage::Bytes blob(data, size);
    auto shapes = teno_db::geopackage::decode(blob);
    std::string summary = teno_db::geopackage::describe_blob(blob);
    auto box = teno_db::geopackage::envelope(blob);
    if (summary.empty())
        std::abort();
    // A box exists only for readable blobs.
    if (box && !shapes)
        std::abort();
    if (shapes)
        (void)teno_db::geopackage::to_json(*shapes);
    return 0;
}
