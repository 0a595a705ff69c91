#include "teno_testing/leftovers.hpp"

#include "teno_testing/process.hpp"
#include "teno_testing/temp_dir.hpp"
#include "teno_testing/unprivileged.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teno_testing {

Leftovers::Leftovers(const std::filesystem::path& folder, std::string_view program, std::string_view target)
    : m_folder(folder)
{
    const std::string gone = std::to_string(ended_process());
    const std::string alive = std::to_string(::getppid());
    const std::string own = "." + std::string(program) + "-";
    const std::string other = program == "tenodorix" ? "tenopenno" : "tenodorix";
    const auto add = [&](const std::string& name, const std::string& what, bool goes) {
        m_cases.push_back({ name, what, goes });
        return folder / name;
    };
    const auto file = [&](const std::string& name, const std::string& what, bool goes) {
        write_file(add(name, what, goes), "left");
    };
    file(std::string(target) + "." + gone + ".final1.part", "a user's file named as older temporaries were", false);
    file(std::string(target) + "." + gone + ".Ab3xYz.part", "an older temporary, of a writer that is gone", false);
    file(own + gone + "-final.part", "a user's file named almost as the program's temporaries", false);
    file(own.substr(1) + gone + "-Ab3xYz.part", "a user's file named as a temporary but not hidden", false);
    file("." + other + "-" + gone + "-Ab3xYz.part", "another program's leftover", false);
    file(own + alive + "-Ab3xYz.part", "a running writer's temporary", false);

    const auto locked = add(own + gone + "-Locked.part", "a temporary whose writer holds its lock", false);
    write_file(locked, "left");
    m_lock = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(::flock(m_lock, LOCK_EX | LOCK_NB), 0) << locked;

    const auto linked = add(own + gone + "-Linked.part", "a hard-linked file", false);
    write_file(linked, "left");
    std::filesystem::create_hard_link(linked, add("linked elsewhere", "the other name of a hard-linked file", false));
    write_file(add("link target", "the file a symbolic link leads to", false), "left");
    std::filesystem::create_symlink(folder / "link target", add(own + gone + "-Symlnk.part", "a symbolic link", false));
    std::filesystem::create_directory(add(own + gone + "-Folder.part", "a folder", false));
    EXPECT_EQ(::mkfifo(add(own + gone + "-FIFO00.part", "a FIFO", false).c_str(), 0600), 0);
    if (::geteuid() == 0) {
        const auto others = add(own + gone + "-Others.part", "another user's leftover", false);
        write_file(others, "left");
        EXPECT_EQ(::chown(others.c_str(), unprivileged_id, unprivileged_id), 0);
    }

    file(own + gone + "-Ab3xYz.part", "the program's own leftover", true);
    file(own + gone + "-Ab3xYz.part-journal", "SQLite's journal of the program's own leftover", true);
}

Leftovers::~Leftovers()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

std::string Leftovers::wrong() const
{
    std::string wrong;
    for (const Case& c : m_cases) {
        struct stat facts { };
        const bool there = ::lstat((m_folder / c.name).c_str(), &facts) == 0;
        if (there == c.goes)
            wrong += (there ? "kept " : "removed ") + c.name + " (" + c.what + ")\n";
    }
    return wrong;
}

}
