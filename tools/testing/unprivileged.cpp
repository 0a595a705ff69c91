#include "teno_testing/unprivileged.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace teno_testing {

namespace {

std::string give_away(const std::filesystem::path& folder)
{
    std::error_code error;
    if (::lchown(folder.c_str(), unprivileged_id, unprivileged_id) != 0)
        return "cannot give " + folder.string() + " away";
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (::lchown(it->path().c_str(), unprivileged_id, unprivileged_id) != 0)
            return "cannot give " + it->path().string() + " away";
    return error ? "cannot list " + folder.string() : std::string();
}

bool drop_privileges()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(unprivileged_id, unprivileged_id, unprivileged_id) == 0
        && ::setresuid(unprivileged_id, unprivileged_id, unprivileged_id) == 0 && ::geteuid() != 0;
}

void write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<size_t>(wrote);
    }
}

}

std::string as_unprivileged_user(const std::filesystem::path& folder, const std::function<std::string()>& body)
{
    if (::geteuid() == 0)
        if (auto failure = give_away(folder); !failure.empty())
            return "(" + failure + ")";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "(cannot make a pipe)";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "(cannot fork)";
    }
    if (child == 0) {
        ::close(fds[0]);
        write_all(fds[1], drop_privileges() ? body() : "(cannot drop to an ordinary user)");
        // No exit handlers: they belong to the test process.
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the unprivileged child did not end normally)";
    return answer;
}

}
