/*
 * Encodes bytes as standard padded Base64 and decodes the text back, refusing any text that is not
 * the one canonical encoding of its bytes. Decoding looks each character up in a 256-entry table
 * built at compile time from the alphabet. Characters outside the alphabet, "=" included, map to
 * -1 in that table.
 */
#include "base64.hpp"

#include <array>
#include <cstdint>

namespace teno_container {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values()
{
    std::array<std::int8_t, 256> values {};
    values.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}

constexpr std::array<std::int8_t, 256> values = make_values();

std::string invalid_character(std::string_view text, std::size_t offset)
{
    return "invalid character " + std::to_string(static_cast<unsigned char>(text[offset])) + " at offset "
        + std::to_string(offset);
}

}

std::string base64_encode(std::string_view bytes)
{
    std::string out;
    // Four characters for each started group of three bytes: five bytes reserve (5 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16
            | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8
            | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += alphabet[group >> 6 & 63];
        out += alphabet[group & 63];
    }
    // One leftover byte gives two characters and "==", two leftover bytes give three characters
    // and "="; the missing low bits are zero, as the decoder requires.
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += rest == 2 ? alphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text)
{
    // Canonical text is always padded to a multiple of four, so unpadded input is refused before
    // anything is read.
    if (text.size() % 4 != 0)
        return std::unexpected("the length " + std::to_string(text.size()) + " is not a multiple of four");
    std::size_t padding = 0;
    // Only the end of the text is checked for padding. An "=" anywhere else fails the table lookup
    // and is reported as an invalid character.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Padded positions are skipped but still shifted, so the digits that were read sit in the
        // high bits as if zeros followed them.
        std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            group <<= 6;
            if (k >= digits)
                continue;
            std::int8_t value = values[static_cast<unsigned char>(text[i + k])];
            if (value < 0)
                return std::unexpected(invalid_character(text, i + k));
            group |= static_cast<std::uint32_t>(value);
        }
        out += static_cast<char>(group >> 16 & 0xff);
        if (digits >= 3)
            out += static_cast<char>(group >> 8 & 0xff);
        if (digits == 4)
            out += static_cast<char>(group & 0xff);
        // Bits below the last whole byte must be zero, or two texts would decode alike.
        if ((digits == 2 && (group & 0xffff) != 0) || (digits == 3 && (group & 0xff) != 0))
            return std::unexpected("non-zero trailing bits at offset " + std::to_string(i + digits - 1));
    }
    return out;
}

}
