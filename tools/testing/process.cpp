#include "teno_testing/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace teno_testing {

namespace {

std::vector<std::string> merged_environment(const std::vector<std::string>& changes)
{
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text = *entry;
        auto equals = text.find('=');
        if (equals != std::string_view::npos)
            values[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    for (const std::string& change : changes) {
        if (change.starts_with('-'))
            values.erase(change.substr(1));
        else if (auto equals = change.find('='); equals != std::string::npos)
            values[change.substr(0, equals)] = change.substr(equals + 1);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : values)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() { EXPECT_EQ(::pipe2(&read, O_CLOEXEC), 0); }
};

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& environment, Pipe* out, Pipe* err)
{
    std::vector<std::string> env = merged_environment(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, out->write, 1);
    if (err)
        posix_spawn_file_actions_adddup2(&actions, err->write, 2);
    pid_t pid = -1;
    auto args = pointers(argv);
    auto envp = pointers(env);
    // The child looks argv[0] up on the PATH of the environment it is given.
    std::string path_value;
    for (const auto& entry : env)
        if (entry.starts_with("PATH="))
            path_value = entry.substr(5);
    std::string program = argv[0];
    if (program.find('/') == std::string::npos) {
        std::string_view rest = path_value;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            std::string candidate = std::string(rest.substr(0, colon)) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                program = candidate;
                break;
            }
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0) << "cannot start " << argv[0] << ": " << std::strerror(failed);
    return failed == 0 ? pid : -1;
}

int wait_status(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

}

pid_t ended_process()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    EXPECT_GT(child, 0) << "cannot fork";
    while (child > 0 && ::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    return child;
}

Ran run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    Pipe out;
    Pipe err;
    Ran ran;
    const pid_t pid = spawn(argv, environment, &out, &err);
    ::close(out.write);
    ::close(err.write);
    pollfd fds[2] = { { out.read, POLLIN, 0 }, { err.read, POLLIN, 0 } };
    std::string* sinks[2] = { &ran.out, &ran.err };
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    if (pid > 0)
        ran.status = wait_status(pid);
    return ran;
}

HttpsFolderServer::HttpsFolderServer(std::filesystem::path folder)
{
    const std::string cert = (m_keys / "cert.pem").string();
    const std::string key = (m_keys / "key.pem").string();
    Ran made = run_program(
        { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
            "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert });
    EXPECT_EQ(made.status, 0) << made.err;
    const char* source = std::getenv("TENO_SOURCE_DIR");
    const std::string script = std::string(source ? source : ".") + "/tools/testing/https-folder-server";
    Pipe out;
    m_pid = spawn({ "python3", script, folder.string(), cert, key }, {}, &out, nullptr);
    ::close(out.write);
    std::string port;
    char c = 0;
    while (::read(out.read, &c, 1) == 1 && c != '\n')
        port += c;
    ::close(out.read);
    EXPECT_FALSE(port.empty()) << "the test server did not start";
    m_origin = "https://127.0.0.1:" + port;
}

HttpsFolderServer::~HttpsFolderServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        wait_status(m_pid);
    }
}

}
