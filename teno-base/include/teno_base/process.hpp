// Starting outside programs (the browser, the relaunched program, curl, zenity, ...). A started
// program holds only the standard streams, whatever descriptors this process inherited or opened
// without close-on-exec: a leaked descriptor can keep a pipe, a lock or a deleted file alive.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <sys/types.h>

namespace teno_base::process {

// A standard stream of the started program: this process's own, /dev/null, or one of our descriptors.
class Stream {
public:
    static Stream inherited() { return Stream(-1); }
    static Stream null_device() { return Stream(-2); }
    static Stream from(int fd) { return Stream(fd); }

    bool is_inherited() const { return m_fd == -1; }
    bool is_null_device() const { return m_fd == -2; }
    int fd() const { return m_fd; }

private:
    explicit Stream(int fd) : m_fd(fd) { }
    int m_fd;
};

enum class Session { Same, New };

struct StartOptions {
    Stream in = Stream::inherited();
    Stream out = Stream::inherited();
    Stream err = Stream::inherited();
    Session session = Session::Same;
};

// Starts argv[0] (looked up on PATH when it holds no slash) with `argv` and this environment. The
// error is the system's English text for why it could not start ("No such file or directory").
[[nodiscard]] std::expected<pid_t, std::string> start(const std::vector<std::string>& argv,
    const StartOptions& options = {});

// Waits for a started program: its exit status, 128 + the signal that ended it, or -1 when it
// cannot be waited for.
int wait_for(pid_t pid);

// Waits for it on a small thread of its own, so no zombie is left while this process goes on.
void reap_in_background(pid_t pid);

}
