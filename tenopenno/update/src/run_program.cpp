#include "run_program.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tenopenno::detail {

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Starts argv with stdin from /dev/null and stdout to out_fd (-1: inherited; -2: /dev/null).
pid_t start(std::vector<std::string> argv, int out_fd, bool discard_err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else if (out_fd == -2)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (discard_err)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Descriptors this program opened without close-on-exec stay behind too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    auto args = pointers(argv);
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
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

}

std::optional<std::string> find_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = std::string(folder) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

Captured run_capture(const std::vector<std::string>& argv, std::size_t max_bytes, std::chrono::seconds deadline)
{
    Captured captured;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        captured.failure = "cannot make a pipe";
        return captured;
    }
    const pid_t pid = start(argv, fds[1], false);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        captured.failure = "cannot start " + argv[0];
        return captured;
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool stopped = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd pfd { fds[0], POLLIN, 0 };
        if (left <= 0 || (::poll(&pfd, 1, static_cast<int>(left)) == 0)) {
            captured.failure = argv[0] + " took too long";
            stopped = true;
            break;
        }
        char buffer[16384];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (captured.out.size() + static_cast<std::size_t>(got) > max_bytes) {
            captured.failure = "the answer is too large";
            stopped = true;
            break;
        }
        captured.out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (stopped)
        ::kill(pid, SIGKILL);
    const int status = wait_for(pid);
    if (!stopped && status != 0)
        captured.failure = argv[0] + " failed (exit " + std::to_string(status) + ")";
    captured.ok = !stopped && status == 0;
    return captured;
}

int run_and_wait(const std::vector<std::string>& argv, bool discard_output)
{
    const pid_t pid = start(argv, discard_output ? -2 : -1, discard_output);
    return pid < 0 ? -1 : wait_for(pid);
}

}
