/*
 * Small helpers over byte text that may or may not be UTF-8: copying one scalar with invalid bytes
 * replaced, counting scalars, ASCII-only case folding and comparison, and cutting a text short
 * without splitting a character. All of them step through the bytes with the base library's
 * next_scalar or compare single bytes, so bytes past ASCII never change case and are never
 * compared loosely.
 */
#include "teno_db/text/text.hpp"

#include "teno_base/text.hpp"

namespace teno_db {

using teno_base::text::next_scalar;

// Reads one scalar at pos with next_scalar and moves pos past it. If that yields the replacement
// character from bytes other than a literal U+FFFD, the encoded replacement is written in their
// place; anything else is copied byte for byte.
void append_lossy_scalar(std::string& out, std::string_view bytes, std::size_t& pos)
{
    const std::size_t start = pos;
    const char32_t c = next_scalar(bytes, pos);
    // A real U+FFFD in the input is three valid bytes, copied like any other scalar.
    if (c == teno_base::text::replacement_character && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
        teno_base::text::append_utf8(out, c);
    else
        out.append(bytes.substr(start, pos - start));
}

std::string path_text(const std::filesystem::path& path) { return teno_base::text::lossy_utf8(path.native()); }

// Adds one per next_scalar step, so the count depends on how far that call moves pos over bytes
// that are not valid UTF-8.
std::size_t scalar_count(std::string_view bytes)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++count)
        next_scalar(bytes, pos);
    return count;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

// Only A to Z fold, so bytes past ASCII must match exactly; texts of different lengths differ at
// once.
bool ascii_iequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// Returns a byte length of at most `most`. For "aé" (61 C3 A9) and most 2, text[2] is a
// continuation byte, so the end moves back to 1 and the é is left out whole.
std::size_t cut_end(std::string_view text, std::size_t most)
{
    if (text.size() <= most)
        return text.size();
    // Back over the continuation bytes of the character the cut would split (at most three).
    std::size_t end = most;
    for (std::size_t back = 0; back < 3 && end > 0 && teno_base::text::is_continuation_byte(text[end]); ++back)
        --end;
    return end;
}

// An empty needle matches at position 0, so it is always found; each start is checked in turn,
// costing text size times needle size.
bool ascii_icontains(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (ascii_iequal(text.substr(i, needle.size()), needle))
            return true;
    return false;
}

}
