// Arbitrary text as a message from the page: it is a call or it is refused with a text, and
// what a call carries never nests past the limit that every later reader relies on.
#include "teno_base/json_depth.hpp"
#include "webhost/message.hpp"

#include "teno_fuzz/scratch.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto message = webhost::read_message(teno_fuzz::bytes_of(data, size));
    if (!message) {
        if (message.error().empty())
            std::abort();
        return 0;
    }
    if (teno_base::json_depth::deeper_than(message->args, teno_base::json_depth::max_depth))
        std::abort();
    // What the answer side does with texts from the page: write them back as JSON.
    (void)message->args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
