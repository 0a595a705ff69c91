#include "teno_testing/german_locale.hpp"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace teno_testing {

namespace {

constexpr const char* name = "de_DE.UTF-8";

bool compile_into(const std::filesystem::path& folder)
{
    const std::string output = (folder / name).string();
    char* argv[] = { const_cast<char*>("localedef"), const_cast<char*>("-i"), const_cast<char*>("de_DE"),
        const_cast<char*>("-f"), const_cast<char*>("UTF-8"), const_cast<char*>(output.c_str()), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}

GermanLocale::GermanLocale()
{
    if (!std::setlocale(LC_ALL, name)) {
        if (!compile_into(m_compiled.path())) {
            m_unavailable = std::string("no ") + name + " locale and localedef could not make one";
            return;
        }
        setenv("LOCPATH", m_compiled.path().c_str(), 1);
        if (!std::setlocale(LC_ALL, name)) {
            m_unavailable = std::string("the compiled ") + name + " locale does not load";
            return;
        }
    }
    setenv("LC_ALL", name, 1);
    if (std::string(std::strerror(ENOENT)) == "No such file or directory")
        m_unavailable = "no German system messages (libc-l10n)";
}

GermanLocale::~GermanLocale()
{
    std::setlocale(LC_ALL, "C");
    // The test environment sets neither.
    unsetenv("LC_ALL");
    unsetenv("LOCPATH");
}

}
