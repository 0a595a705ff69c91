/*
 * Turns a command's JSON arguments into typed values and builds the failure texts answered for bad
 * calls. The free readers check one value's JSON type and range. ArgReader finds keys in the args
 * through take(), which settles the non-object, missing, null and too-deep cases before a reader
 * runs. It keeps only the first failure, after which every later take gives nothing.
 */
#include "webhost/args.hpp"

#include "teno_base/json_depth.hpp"
#include "teno_base/json_describe.hpp"

#include <cmath>
#include <limits>

namespace webhost {

using nlohmann::json;

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason)
{
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key_text(std::string_view command, std::string_view key)
{
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_type_text(const json& found, std::string_view wanted)
{
    return "invalid type: " + teno_base::json_describe::describe(found) + ", expected " + std::string(wanted);
}

std::expected<std::string, std::string> read_string(const json& value)
{
    if (!value.is_string())
        return std::unexpected(invalid_type_text(value, "a string"));
    return value.get<std::string>();
}

std::expected<bool, std::string> read_bool(const json& value)
{
    if (!value.is_boolean())
        return std::unexpected(invalid_type_text(value, "a boolean"));
    return value.get<bool>();
}

std::expected<std::int64_t, std::string> read_i64(const json& value)
{
    static constexpr std::string_view wanted = "a signed 64-bit integer";
    // is_number_integer is true for both the signed and the unsigned kind, so the unsigned kind is
    // excluded here and range-checked below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        std::uint64_t number = value.get<std::uint64_t>();
        // For example, 9223372036854775808 is one past the largest int64 and is refused rather
        // than wrapped to a negative number.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(
                "invalid value: " + teno_base::json_describe::describe(value) + ", expected " + std::string(wanted));
        return static_cast<std::int64_t>(number);
    }
    return std::unexpected(invalid_type_text(value, wanted));
}

std::expected<std::uint64_t, std::string> read_u64(const json& value)
{
    static constexpr std::string_view wanted = "an unsigned 64-bit integer";
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // A negative value such as -1 is refused; a non-negative value of the signed kind is taken as
    // is.
    if (value.is_number_integer()) {
        std::int64_t number = value.get<std::int64_t>();
        if (number < 0)
            return std::unexpected(
                "invalid value: " + teno_base::json_describe::describe(value) + ", expected " + std::string(wanted));
        return static_cast<std::uint64_t>(number);
    }
    return std::unexpected(invalid_type_text(value, wanted));
}

std::expected<double, std::string> read_f64(const json& value)
{
    // Integers count as numbers too, so 3 is read as 3.0.
    if (!value.is_number())
        return std::unexpected(invalid_type_text(value, "a 64-bit real"));
    return value.get<double>();
}

ArgReader::ArgReader(const json& args, std::string_view command) : m_args(args), m_command(command) { }

const json* ArgReader::take(std::string_view key, Presence presence)
{
    // After a failure, every read does nothing, so the first failure's text is the one kept.
    if (!ok())
        return nullptr;
    // Null args mean a call without arguments: every key is then missing, so required keys fail
    // and optional ones stay empty.
    if (!m_args.is_object() && !m_args.is_null()) {
        fail(key, invalid_type_text(m_args, "an object of arguments"));
        return nullptr;
    }
    const json* value = nullptr;
    if (m_args.is_object()) {
        auto found = m_args.find(key);
        if (found != m_args.end())
            value = &*found;
    }
    // An explicit null for an optional key counts as absent; for a required key it is passed on
    // and fails on its type.
    if (presence == Presence::Optional && value && value->is_null())
        return nullptr;
    if (!value) {
        if (presence == Presence::Required)
            fail(key, missing_key_text(m_command, key));
        return nullptr;
    }
    // Readers and copies walk a value recursively: nothing deeper than the suite's limit goes on.
    using teno_base::json_depth::max_depth;
    // The value is checked before any reader or copy walks it.
    if (teno_base::json_depth::deeper_than(*value, max_depth)) {
        fail(key, "nested deeper than " + std::to_string(max_depth) + " levels");
        return nullptr;
    }
    return value;
}

void ArgReader::fail(std::string_view key, std::string_view reason)
{
    // A later failure never replaces the first.
    if (ok())
        m_failure = invalid_args_text(key, m_command, reason);
}

template <class T, class Read>
void ArgReader::read_optional(std::string_view key, std::optional<T>& out, Read read)
{
    // Reset first, so out is empty whenever the key is absent, null or fails, whatever it held
    // before.
    out.reset();
    const json* value = take(key, Presence::Optional);
    if (!value)
        return;
    auto result = read(*value);
    if (result)
        out = std::move(*result);
    else
        fail(key, result.error());
}

void ArgReader::required(std::string_view key, std::string& out) { required_record(key, out, read_string); }
void ArgReader::required(std::string_view key, bool& out) { required_record(key, out, read_bool); }
void ArgReader::required(std::string_view key, std::int64_t& out) { required_record(key, out, read_i64); }
void ArgReader::required(std::string_view key, std::uint64_t& out) { required_record(key, out, read_u64); }
void ArgReader::required(std::string_view key, double& out) { required_record(key, out, read_f64); }
void ArgReader::optional(std::string_view key, std::optional<std::string>& out)
{
    read_optional(key, out, read_string);
}
void ArgReader::optional(std::string_view key, std::optional<bool>& out) { read_optional(key, out, read_bool); }
void ArgReader::optional(std::string_view key, std::optional<std::int64_t>& out) { read_optional(key, out, read_i64); }
void ArgReader::optional(std::string_view key, std::optional<std::uint64_t>& out) { read_optional(key, out, read_u64); }

void ArgReader::required_any(std::string_view key, json& out)
{
    // The whole value is copied, depth-checked by take; on any failure out keeps what it held.
    if (const json* value = take(key, Presence::Required))
        out = *value;
}

}
