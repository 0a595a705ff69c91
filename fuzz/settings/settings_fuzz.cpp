// Arbitrary bytes as settings.json: reading gives the file's object or an empty one, and a write
// keeps every other key, stores the new value (the input itself when it is JSON) in the file
// form, or refuses a value nested too deep and leaves the file as it was.
#include "teno_base/json_depth.hpp"
#include "teno_signin/settings.hpp"

#include "teno_fuzz/scratch.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

namespace settings = teno_signin::settings;
using nlohmann::json;

constexpr const char* app = "org.tenosuite.fuzz";

std::string read_back(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file = [] {
        setenv("XDG_CONFIG_HOME", teno_fuzz::scratch().c_str(), 1);
        auto path = settings::settings_path(app);
        if (!path)
            std::abort();
        return *path;
    }();
    const std::string_view text = teno_fuzz::bytes_of(data, size);
    teno_fuzz::write_file(file, text);

    const json before = settings::read(app);
    if (!before.is_object())
        std::abort();
    const bool readable = !teno_base::json_depth::too_deep(text);
    const json parsed = readable ? json::parse(text, nullptr, false) : json(json::value_t::discarded);
    if (parsed.is_object() && parsed != before)
        std::abort();

    // The input as the value when it is JSON (null removes the key), else a plain number.
    const json value = parsed.is_discarded() ? json(size) : parsed;
    auto stored = settings::set(app, "fuzz", value);
    if (teno_base::json_depth::deeper_than(value, settings::max_value_depth)) {
        if (stored || stored.error() != settings::value_too_deep || read_back(file) != text)
            std::abort();
        return 0;
    }
    if (!stored)
        std::abort();
    const json after = settings::read(app);
    json expected = before;
    if (value.is_null())
        expected.erase("fuzz");
    else
        expected["fuzz"] = value;
    if (after != expected || read_back(file) != settings::to_file_text(after))
        std::abort();
    return 0;
}
