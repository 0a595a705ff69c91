/*
 * Turns arbitrary bytes into UTF-8 text by walking them with sequence_length. A well-formed
 * sequence is copied unchanged. Each maximal invalid prefix becomes one replacement sequence, and
 * the walk resumes just past that prefix.
 */
#include "utf8_lossy.hpp"

namespace teno_container {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte)
{
    // Continuation bytes have 10 as their top two bits, so they run from 0x80 to 0xBF.
    return (byte & 0xC0) == 0x80;
}

// Length of the valid sequence starting at `at`, or of the maximal invalid prefix as a negative
// number (at least one byte), following the Unicode recommendation for replacements.
long sequence_length(std::string_view bytes, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t need;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // Only the second byte's range is narrowed. E0 and F0 exclude overlong forms, ED excludes
        // surrogates, and F4 excludes code points above U+10FFFF.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1, F5 to FF and a lone continuation byte are each one invalid byte.
        return -1;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // Running out of bytes makes what was read an invalid prefix. For example, E2 82 at the
        // very end answers -2 and gets one replacement.
        if (at + k >= bytes.size())
            return -static_cast<long>(k);
        unsigned char next = byte(at + k);
        bool fits = k == 1 ? next >= low && next <= high : is_continuation(next);
        if (!fits)
            return -static_cast<long>(k);
    }
    return static_cast<long>(need + 1);
}

}

std::string utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        long length = sequence_length(bytes, at);
        if (length > 0) {
            out.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            out.append(replacement);
            // A negative length is at least one byte, so every pass advances.
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

}
