// Reading a command's JSON arguments by key, with the framework's failure texts.
//
// Reads happen in the command table's order; the first one that fails is the one reported, and
// every read after it does nothing, so a command's reader is a straight list of reads:
//
//     webhost::ArgReader r(args, "read_rows");
//     r.required("id", a.id);
//     r.optional("order", a.order);
//     if (!r.ok()) return std::unexpected(r.failure());
//
// A missing required key gives "command {cmd} missing required key {key}"; a value of the wrong
// JSON type gives the reader's message naming what was found and what was wanted. An optional
// argument that is missing or null is absent. Keys the command does not read are ignored.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webhost {

// "Command {name} not found"
[[nodiscard]] std::string command_not_found_text(std::string_view name);
// "invalid args `{key}` for command `{command}`: {reason}"
[[nodiscard]] std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
// "command {command} missing required key {key}"
[[nodiscard]] std::string missing_key_text(std::string_view command, std::string_view key);

// The reason for a value of the wrong type: "invalid type: {found}, expected {wanted}".
[[nodiscard]] std::string invalid_type_text(const nlohmann::json& found, std::string_view wanted);

// Typed readers of one JSON value; the error is the reason text.
[[nodiscard]] std::expected<std::string, std::string> read_string(const nlohmann::json& value);
[[nodiscard]] std::expected<bool, std::string> read_bool(const nlohmann::json& value);
[[nodiscard]] std::expected<std::int64_t, std::string> read_i64(const nlohmann::json& value);
[[nodiscard]] std::expected<std::uint64_t, std::string> read_u64(const nlohmann::json& value);
[[nodiscard]] std::expected<double, std::string> read_f64(const nlohmann::json& value);

class ArgReader {
public:
    // Arguments that are null count as an empty object; any other value that is not an object
    // fails the first read.
    ArgReader(const nlohmann::json& args, std::string_view command);

    void required(std::string_view key, std::string& out);
    void required(std::string_view key, bool& out);
    void required(std::string_view key, std::int64_t& out);
    void required(std::string_view key, std::uint64_t& out);
    void required(std::string_view key, double& out);
    void optional(std::string_view key, std::optional<std::string>& out);
    void optional(std::string_view key, std::optional<bool>& out);
    void optional(std::string_view key, std::optional<std::int64_t>& out);
    void optional(std::string_view key, std::optional<std::uint64_t>& out);
    // Any JSON value, null included; only a missing key fails.
    void required_any(std::string_view key, nlohmann::json& out);

    // A record read by its own reader (a change, a literal, a saved query list ...).
    template <class T, class Read>
    void required_record(std::string_view key, T& out, Read&& read)
    {
        const nlohmann::json* value = take(key, Presence::Required);
        if (!value)
            return;
        auto result = std::invoke(std::forward<Read>(read), *value);
        if (result)
            out = std::move(*result);
        else
            fail(key, result.error());
    }

    [[nodiscard]] bool ok() const noexcept { return m_failure.empty(); }
    // The whole failure text of the first failing read; empty when all succeeded.
    [[nodiscard]] const std::string& failure() const noexcept { return m_failure; }

private:
    enum class Presence { Required, Optional };
    // The value under the key, or null when there is nothing to read (after a failure, or when an
    // optional key is absent or null); records the missing-key failure for a required key.
    const nlohmann::json* take(std::string_view key, Presence presence);
    void fail(std::string_view key, std::string_view reason);
    template <class T, class Read>
    void read_optional(std::string_view key, std::optional<T>& out, Read read);

    const nlohmann::json& m_args;
    std::string m_command;
    std::string m_failure;
};

}
