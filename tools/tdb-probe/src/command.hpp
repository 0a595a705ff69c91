// The subcommand table of tdb-probe. A subcommand is one source file that defines a static
// `Command` registration; main() looks the name up. Nothing else needs editing to add one.
#pragma once

#include "teno_db/open/access.hpp"
#include "teno_db/open/db.hpp"
#include "teno_db/open/error.hpp"
#include "teno_db/files/file_text.hpp"

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tdb_probe {

using Args = std::span<const std::string>;

// Prints its answer (JSON, a line feed at the end) on success; the error's display text
// becomes "error: <text>" and exit status 1.
using Run = teno_db::Result<std::string> (*)(Args args);

struct Command {
    std::string_view name;
    std::string_view usage; // the arguments, as shown in the help text
    std::size_t min_args;
    std::size_t max_args;
    Run run;
};

// Adds a command to the table at start-up: `const tdb_probe::Registration r { { ... } };`
struct Registration {
    explicit Registration(Command command);
};

// Every registered command, by name.
std::span<const Command> commands();

// "browse", "edit" or "force".
teno_db::Result<teno_db::Access> parse_access(std::string_view text);

// Opens for browsing: every reading subcommand starts here.
teno_db::Result<teno_db::Db> open_for_reading(const std::string& path);

// About the length of the objects' JSON, to reserve once: a large answer that outgrows its string
// is copied each time, into pages the process has not touched yet.
std::size_t json_room(const std::vector<teno_db::Object>& objects);

// Compact JSON; text that is not UTF-8 is shown with U+FFFD rather than failing.
std::string dump(const nlohmann::ordered_json& json);

// The answer of an operation that returns a record or a list of records.
template <class T>
teno_db::Result<std::string> answer(const teno_db::Result<T>& result)
{
    if (!result)
        return teno_db::fail(result.error());
    return dump(nlohmann::ordered_json(*result));
}

// Opens FILE (args[0]) for browsing and answers what `read` gives for the handle.
template <class Read>
teno_db::Result<std::string> on_db(Args args, Read read)
{
    auto db = open_for_reading(args[0]);
    if (!db)
        return teno_db::fail(db.error());
    return answer(read(*db));
}

}
