#include "teno_db/text/numbers.hpp"

#include "teno_db/text/text.hpp"

#include <charconv>
#include <algorithm>
#include <cmath>

namespace teno_db {

std::string format_real(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The shortest digits that read back come from the scientific form ("d.ddde+XX"); written
    // out in full they make the fixed form. (to_chars's own fixed form is the shortest text, not
    // the shortest digits: 1e23 would become its exact value, 99999999999999991611392.)
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc())
        return "nan";
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits(1, text[0]);
    if (e > 1)
        digits.append(text.substr(2, e - 2));
    std::string_view exponent_text = text.substr(e + 1);
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    int exponent = 0;
    (void)std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // How many of the digits stand before the point.
    const long whole = exponent + 1L;
    const auto count = static_cast<long>(digits.size());
    if (whole <= 0)
        out += "0." + std::string(static_cast<std::size_t>(-whole), '0') + digits;
    else if (whole >= count)
        out += digits + std::string(static_cast<std::size_t>(whole - count), '0');
    else
        out += digits.substr(0, static_cast<std::size_t>(whole)) + "." + digits.substr(static_cast<std::size_t>(whole));
    return out;
}

std::optional<std::int64_t> parse_integer(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
    // from_chars takes a "-" but not a "+".
    std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal grammar, checked by hand: from_chars alone would also take "nan(...)" and hex.
bool is_decimal(std::string_view s)
{
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++exponent_digits;
        }
        if (exponent_digits == 0)
            return false;
    }
    return i == s.size();
}

// The power of ten of the first significant digit of a valid decimal text (which is not zero,
// since zero is never out of range).
long long decimal_magnitude(std::string_view s)
{
    std::size_t e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = s.substr(e + 1);
        bool minus = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
            digits.remove_prefix(1);
        for (char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (minus)
            exponent = -exponent;
    }
    std::size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    if (!whole.empty())
        return static_cast<long long>(whole.size()) - 1 + exponent;
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    long long zeros = static_cast<long long>(std::min(fraction.find_first_not_of('0'), fraction.size()));
    return -(zeros + 1) + exponent;
}

}

std::optional<double> parse_real(std::string_view text)
{
    bool negative = false;
    std::string_view s = text;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (ascii_iequal(s, "inf") || ascii_iequal(s, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (ascii_iequal(s, "nan"))
        return negative ? -NAN : NAN;
    if (!is_decimal(s))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // Out of range: from_chars leaves the value alone; overflow reads as infinity, underflow as 0.
    if (ec == std::errc::result_out_of_range) {
        value = decimal_magnitude(s) < 0 ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}
