// describe-blob HEX|-: the one-line summary the grid shows for a blob given in hex ("-": the hex
// is read from standard input, for blobs too long for a command line).
#include "command.hpp"

#include "teno_db/geopackage/geometry.hpp"

#include <cstdint>
#include <iostream>
#include <iterator>

namespace tdb_probe {
namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

teno_db::Result<std::string> describe_blob(Args args)
{
    std::string hex = args[0] == "-" ? std::string(std::istreambuf_iterator<char>(std::cin), {}) : args[0];
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' '))
        hex.pop_back();
    if (hex.size() % 2 != 0)
        return teno_db::fail(teno_db::Error::message("the hex text has an odd number of digits"));
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hex_digit(hex[i]);
        int low = hex_digit(hex[i + 1]);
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
