/*
 * Finds programs on PATH and runs them as argument lists through teno_base::process::start, always
 * with standard input from the null device. run_capture connects standard output to a pipe and
 * reads it under a byte cap and a deadline, killing the child when either is passed, and always
 * waits for it so no child is left unreaped. run_and_wait either passes the child's output through
 * or discards it, and returns the exit status from wait_for. Both report a program that cannot be
 * started: run_capture through its failure text, run_and_wait as -1.
 */
#include "run_program.hpp"

#include "teno_base/fd.hpp"
#include "teno_base/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tenopenno::detail {

namespace {

using teno_base::files::Fd;
using teno_base::process::Stream;

// Starts argv with stdin from /dev/null, stdout to `out` and stderr to `err`.
pid_t start(const std::vector<std::string>& argv, Stream out, Stream err)
{
    const auto started = teno_base::process::start(argv, { Stream::null_device(), out, err });
    return started ? *started : -1;
}

}

// Uses PATH, or a fixed list when it is unset, and returns the first entry in which the file is
// executable; only absolute entries are searched, so "bin::/usr/bin" checks /usr/bin alone.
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
        // The last entry has no colon after it, so it ends the loop once checked.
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
    // O_CLOEXEC keeps both ends out of any program started later through exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        captured.failure = "cannot make a pipe";
        return captured;
    }
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);
    // curl's own line about a failure ("curl: (22) ...") would come before the caller's words.
    const pid_t pid = start(argv, Stream::from(write_end.get()), Stream::null_device());
    write_end = Fd(); // the child holds its own copy: the pipe ends when the child does
    if (pid < 0) {
        captured.failure = "cannot start " + argv[0];
        return captured;
    }
    // The deadline covers the whole run, not each read: the time left is worked out again before
    // every poll.
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool stopped = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd pfd { read_end.get(), POLLIN, 0 };
        // poll returning 0 means the time ran out with nothing to read; one left of 0 or less is
        // treated the same without polling.
        if (left <= 0 || (::poll(&pfd, 1, static_cast<int>(left)) == 0)) {
            captured.failure = argv[0] + " took too long";
            stopped = true;
            break;
        }
        char buffer[16384];
        const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        // 0 is end of file once the child and all copies of the write end are closed; any other
        // error also stops reading, and the exit status then decides.
        if (got <= 0)
            break;
        // Checked before appending, so out never exceeds max_bytes: with a cap of 65536, 60000
        // bytes held and 8000 more arriving, the run stops with out still at 60000.
        if (captured.out.size() + static_cast<std::size_t>(got) > max_bytes) {
            captured.failure = "the answer is too large";
            captured.too_large = stopped = true;
            break;
        }
        captured.out.append(buffer, static_cast<std::size_t>(got));
    }
    read_end = Fd(); // a child still writing then fails at once
    if (stopped)
        ::kill(pid, SIGKILL);
    // Runs on every path, after the kill as well, so the child is always reaped.
    const int status = teno_base::process::wait_for(pid);
    // After a kill the status stays -1, because it is no exit of the program's own.
    if (!stopped)
        captured.status = status;
    if (!stopped && status != 0)
        captured.failure = argv[0] + " failed (exit " + std::to_string(status) + ")";
    captured.ok = !stopped && status == 0;
    return captured;
}

int run_and_wait(const std::vector<std::string>& argv, bool discard_output)
{
    const Stream output = discard_output ? Stream::null_device() : Stream::inherited();
    const pid_t pid = start(argv, output, output);
    return pid < 0 ? -1 : teno_base::process::wait_for(pid);
}

}
