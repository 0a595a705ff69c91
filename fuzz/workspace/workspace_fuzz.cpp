// Arbitrary text as data/workspace.json: it reads as a workspace or is refused with a text, and
// a workspace that reads is written the way save writes it and reads back the same.
#include "teno_db/files/workspace.hpp"

#include "teno_fuzz/scratch.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto workspace = teno_db::workspace::parse_workspace(teno_fuzz::bytes_of(data, size));
    if (!workspace) {
        if (workspace.error().empty())
            std::abort();
        return 0;
    }
    const std::string written =
        nlohmann::ordered_json(*workspace).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    auto again = teno_db::workspace::parse_workspace(written);
    if (!again || *again != *workspace)
        std::abort();
    return 0;
}
