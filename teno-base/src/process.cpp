#include "teno_base/process.hpp"

#include "teno_base/files.hpp"

#include <cerrno>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace teno_base::process {

namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&m_attributes);
        posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    void set_stream(int target, const Stream& stream, int open_flags)
    {
        if (stream.is_null_device())
            posix_spawn_file_actions_addopen(&m_actions, target, "/dev/null", open_flags, 0);
        else if (!stream.is_inherited())
            posix_spawn_file_actions_adddup2(&m_actions, stream.fd(), target);
    }
    // After the streams are set, so a stream given as a high descriptor is in place before it goes.
    void close_the_rest() { posix_spawn_file_actions_addclosefrom_np(&m_actions, 3); }
    void add_flags(short flags)
    {
        short set = 0;
        posix_spawnattr_getflags(&m_attributes, &set);
        posix_spawnattr_setflags(&m_attributes, static_cast<short>(set | flags));
    }
    void start_new_session() { add_flags(POSIX_SPAWN_SETSID); }
    // The caller's mask is no business of the program: a thread that blocks signals (SDL's do)
    // would otherwise start a program that SIGTERM cannot end.
    void unblock_signals()
    {
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        add_flags(POSIX_SPAWN_SETSIGMASK);
    }

    int spawn(pid_t* pid, char* const argv[])
    {
        return posix_spawnp(pid, argv[0], &m_actions, &m_attributes, argv, environ);
    }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

}

std::expected<pid_t, std::string> start(const std::vector<std::string>& argv, const StartOptions& options)
{
    if (argv.empty())
        return std::unexpected(files::os_error(ENOENT));
    SpawnSetup setup;
    setup.set_stream(0, options.in, O_RDONLY);
    setup.set_stream(1, options.out, O_WRONLY);
    setup.set_stream(2, options.err, O_WRONLY);
    setup.close_the_rest();
    setup.unblock_signals();
    if (options.session == Session::New)
        setup.start_new_session();

    std::vector<char*> pointers;
    for (const auto& text : argv)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int failed = setup.spawn(&pid, pointers.data());
    if (failed != 0)
        return std::unexpected(files::os_error(failed));
    return pid;
}

int wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

void reap_in_background(pid_t pid)
{
    try {
        std::thread([pid] { (void)wait_for(pid); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child stays a zombie until this process ends; it still runs.
    }
}

}
