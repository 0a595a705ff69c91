// describe-blob HEX|-: the one-line summary the grid shows for a blob given in hex ("-": the hex
// is read from standard input, for blobs too long for a command line).
#include "command.hpp"

#include "teno_db/geopackage/geometry.hpp"
#include "teno_base/text.hpp"

#include <cstdint>
#include <iostream>
#include <iterator>

namespace tdb_probe {
namespace {

teno_db::Result<std::string> describe_blob(Args args)
{
    std::string hex = args[0] == "-" ? std::string(std::istreambuf_iterator<char>(std::cin), {}) : args[0];
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' '))
        hex.pop_back();
    if (hex.size() % 2 != 0)
        return teno_db::fail(teno_db::Error::message("the hex text has an odd number of digits"));
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = teno_base::text::hex_digit_value(hex[i]);
        int low = teno_base::text::hex_digit_value(hex[i + 1]);
        if (high < 0 || low < 0)
            return teno_db::fail(
                teno_db::Error::message("not a hex digit at character " + std::to_string(i + (high < 0 ? 1 : 2))));
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return teno_db::geopackage::describe_blob(bytes);
}

const Registration registration { { "describe-blob", "HEX|-", 1, 1, describe_blob } };

}
}
