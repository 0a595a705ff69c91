// Arbitrary JSON as the arguments of every command in the program's table (a command added to
// the table is fuzzed with the others), read the way the dispatcher reads them before a body
// runs; and as a staged-change record and a literal, whose SQL and sentences must be made for
// whatever reads. Reading either succeeds or refuses with the framework's argument text.
#include "teno_base/json_depth.hpp"
#include "tenodorix/commands.hpp"

#include "teno_fuzz/scratch.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using nlohmann::json;

void read_records(const json& value)
{
    if (auto change = teno_db::edit::read_change(value)) {
        const teno_db::edit::Statement statement = change->statement();
        if (statement.sql.empty())
            std::abort();
        (void)statement.preview();
        (void)change->describe();
    } else if (change.error().empty()) {
        std::abort();
    }
    if (auto literal = teno_db::edit::read_literal(value)) {
        (void)literal->shown();
        (void)literal->plain();
    } else if (literal.error().empty()) {
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const tenodorix::CommandTable table = tenodorix::command_table();
    static const std::vector<std::string> names = table.names();
    const std::string_view text = teno_fuzz::bytes_of(data, size);
    // The message envelope refuses deeper texts before any reader sees them.
    if (teno_base::json_depth::too_deep(text))
        return 0;
    const json args = json::parse(text, nullptr, false);
    if (args.is_discarded())
        return 0;
    for (const std::string& name : names) {
        const std::string failure = table.find(name)->check(args);
        if (!failure.empty() && !failure.starts_with("invalid args `"))
            std::abort();
    }
    read_records(args);
    if (args.is_object()) {
        for (const auto& [key, member] : args.items())
            read_records(member);
    }
    return 0;
}
