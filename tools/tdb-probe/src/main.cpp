// tdb-probe COMMAND ARGS...: one teno_db operation per run, for black-box checks and benchmarks.
#include "command.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdb_probe {

namespace {

std::vector<Command>& table()
{
    static std::vector<Command> commands;
    return commands;
}

int usage()
{
    std::cerr << "usage: tdb-probe COMMAND ARGS...\n";
    for (const Command& c : commands())
        std::cerr << "  " << c.name << " " << c.usage << "\n";
    return 2;
}

}

Registration::Registration(Command command) { table().push_back(command); }

std::span<const Command> commands()
{
    auto& all = table();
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

teno_db::Result<teno_db::Db> open_for_reading(const std::string& path)
{
    return teno_db::Db::open(path, teno_db::Access::Browse);
}

teno_db::Result<std::string> read_text(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return teno_db::fail(teno_db::Error::io(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return teno_db::fail(teno_db::Error::io(errno));
    // Sized once from the file, then read in place: a CSV of many megabytes is never copied.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size())
            text.resize(got + 65536);
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return teno_db::fail(teno_db::Error::io(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

std::string dump(const nlohmann::ordered_json& json)
{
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
    auto command = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == name; });
    if (command == commands.end() || args.size() < command->min_args || args.size() > command->max_args)
        return tdb_probe::usage();
    auto answer = command->run(args);
    if (!answer) {
        std::cout << "error: " << answer.error().display() << "\n";
        return 1;
    }
    std::cout << *answer;
    if (!answer->empty() && answer->back() != '\n')
        std::cout << "\n";
    return 0;
}
