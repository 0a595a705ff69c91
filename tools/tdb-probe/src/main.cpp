// tdb-probe COMMAND ARGS...: one teno_db operation per run, for black-box checks and benchmarks.
#include "command.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace tdb_probe {

namespace {

// The list lives in a function-local static, so the Registration objects of other files find it
// constructed whatever order static initialisation runs them in.
std::vector<Command>& table()
{
    static std::vector<Command> commands;
    return commands;
}

// Prints every registered command and its usage to standard error, then returns exit status 2,
// which is distinct from the 1 of a command that ran and failed.
int usage()
{
    std::cerr << "usage: tdb-probe COMMAND ARGS...\n";
    for (const Command& c : commands())
        std::cerr << "  " << c.name << " " << c.usage << "\n";
#ifdef TDB_PROBE_HANDS_TO
    // TDB_PROBE_HANDS_TO is a string literal, joined to the text around it by the preprocessor.
    std::cerr << "  and the commands of " TDB_PROBE_HANDS_TO " (run it for their list)\n";
#endif
    return 2;
}

// Runs the program beside this one that holds the commands this one lacks, with the same
// arguments; returns only when it cannot be run.
void hand_over([[maybe_unused]] char** argv)
{
#ifdef TDB_PROBE_HANDS_TO
    std::error_code error;
    // The program's own path comes from /proc/self/exe. Where that link cannot be read, the
    // function returns and main prints the usage.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    std::string other = (self.parent_path() / TDB_PROBE_HANDS_TO).native();
    // The other program receives its own path as argv[0] and the remaining arguments unchanged. If
    // execv fails, it returns and so does this function.
    argv[0] = other.data();
    ::execv(other.c_str(), argv);
#endif
}

}

// Appends a copy of the command. Order does not matter here, because commands() sorts the list
// before it is read.
Registration::Registration(Command command) { table().push_back(command); }

std::span<const Command> commands()
{
    auto& all = table();
    // Sorting on every call keeps the usage list alphabetical and makes the search in main
    // independent of the order in which files registered.
    std::sort(all.begin(), all.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return all;
}

teno_db::Result<teno_db::Access> parse_access(std::string_view text)
{
    if (text == "browse")
        return teno_db::Access::Browse;
    if (text == "edit")
        return teno_db::Access::Edit;
    if (text == "force")
        return teno_db::Access::Force;
    return teno_db::fail(teno_db::Error::message("access must be browse, edit or force, not " + std::string(text)));
}

// Every command that only reads opens its file with Browse access through here.
teno_db::Result<teno_db::Db> open_for_reading(const std::string& path)
{
    return teno_db::Db::open(path, teno_db::Access::Browse);
}

std::size_t json_room(const std::vector<teno_db::Object>& objects)
{
    // A size estimate for reserving a string, not a limit: 64 bytes for the brackets, plus 160 per
    // object and 100 per column. For example, two tables of three columns give 64 + 2 × (160 +
    // 300) = 984.
    std::size_t room = 64;
    for (const auto& object : objects)
        room += 160 + 100 * object.columns.size();
    return room;
}

std::string dump(const nlohmann::ordered_json& json)
{
    // Compact output. error_handler_t::replace writes text that is not valid UTF-8 with
    // replacement characters instead of throwing inside dump.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}

int main(int argc, char** argv)
{
    if (argc < 2)
        return tdb_probe::usage();
    const std::string_view name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    auto commands = tdb_probe::commands();
    // Command names match exactly, and case matters.
    auto command = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == name; });
    // An unknown name first tries the other program. hand_over returns only when it could not run
    // that program, and the usage follows.
    if (command == commands.end())
        tdb_probe::hand_over(argv);
    // Argument counts are checked here once, which is why each command can index args up to its
    // minimum count without checks of its own.
    if (command == commands.end() || args.size() < command->min_args || args.size() > command->max_args)
        return tdb_probe::usage();
    auto answer = command->run(args);
    // Errors are printed to standard output, not standard error, as "error: " followed by the
    // message, with exit status 1.
    if (!answer) {
        std::cout << "error: " << answer.error().display() << "\n";
        return 1;
    }
    std::cout << *answer;
    // A final newline is added unless the answer already ends in one. An empty answer prints
    // nothing at all.
    if (!answer->empty() && answer->back() != '\n')
        std::cout << "\n";
    return 0;
}
