// The instance socket: its path, the message, the client and the server.
#include "tenopenno/instance_socket.hpp"

#include "tenopenno/private_folder.hpp"
#include <teno_base/fd.hpp>
#include <teno_base/files.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ranges>

namespace tenopenno {
namespace {

constexpr std::size_t max_pending = 16;

std::string os_error(const std::string& what) { return what + ": " + teno_base::files::os_error(errno); }

std::optional<sockaddr_un> address_of(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt; // never cut: it would name another file
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

bool connect_to(int fd, const sockaddr_un& address)
{
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool peer_is_this_user(int fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

bool send_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string absolute_path(const std::string& file, const std::string& working_dir)
{
    if (char* resolved = ::realpath(file.c_str(), nullptr)) {
        std::string out = resolved;
        std::free(resolved);
        return out;
    }
    if (file.starts_with('/') || working_dir.empty())
        return file;
    return working_dir + (working_dir.ends_with('/') ? "" : "/") + file;
}

std::string working_directory()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

}

std::expected<std::string, std::string> instance_socket_path()
{
    auto folder = private_runtime_folder();
    if (!folder)
        return folder;
    return *folder + "/tenopenno.sock";
}

std::optional<std::string> build_instance_message(const std::vector<std::string>& files, ViewMode mode,
    const std::string& working_dir)
{
    std::string message = "RAISE\n";
    for (const std::string& file : files) {
        const std::string path = absolute_path(file, working_dir);
        if (!path.starts_with('/') || path.find('\n') != std::string::npos || path.find('\0') != std::string::npos)
            return std::nullopt;
        message += path + "\n";
    }
    message += mode == ViewMode::Editor ? "MODE editor\n" : "MODE viewer\n";
    if (message.size() > instance_message_limit)
        return std::nullopt;
    return message;
}

std::optional<InstanceMessage> parse_instance_message(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    if (!bytes.ends_with('\n'))
        return std::nullopt;
    bytes.remove_suffix(1);
    const std::size_t last_break = bytes.rfind('\n');
    const std::string_view last = last_break == std::string_view::npos ? bytes : bytes.substr(last_break + 1);
    if (last != "MODE editor" && last != "MODE viewer")
        return std::nullopt;
    InstanceMessage message;
    message.mode = last == "MODE editor" ? ViewMode::Editor : ViewMode::Viewer;
    for (auto piece : bytes | std::views::split('\n')) {
        const std::string_view line(piece.begin(), piece.end());
        if (line == "RAISE")
            message.raise = true;
        else if (line.starts_with('/'))
            message.paths.emplace_back(line);
    }
    return message;
}

bool forward_to_running_instance(const std::vector<std::string>& files, ViewMode mode)
{
    const auto path = instance_socket_path();
    if (!path)
        return false;
    const auto address = address_of(*path);
    const auto message = build_instance_message(files, mode, working_directory());
    if (!address || !message)
        return false;
    teno_base::files::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 || !connect_to(fd.get(), *address))
        return false;
    // Our files go only to our own program, never to a listener another user put there.
    if (!peer_is_this_user(fd.get()))
        return false;
    return send_all(fd.get(), *message);
}

InstanceServer::~InstanceServer() { stop(); }

std::expected<void, std::string> InstanceServer::start(const std::string& path)
{
    stop();
    const auto address = address_of(path);
    if (!address)
        return std::unexpected(path + ": the path is too long for a socket");
    struct stat info { };
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return std::unexpected(path + " is not a socket");
        if (info.st_uid != ::getuid())
            return std::unexpected(path + " belongs to another user");
        // A program that answers there is alive and keeps its socket; only a stale one goes.
        teno_base::files::Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe.get() < 0)
            return std::unexpected(os_error("socket"));
        if (connect_to(probe.get(), *address))
            return std::unexpected(path + ": another window is listening");
        if (errno != ECONNREFUSED)
            return std::unexpected(os_error(path));
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return std::unexpected(os_error(path));
    }
    teno_base::files::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return std::unexpected(os_error("socket"));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return std::unexpected(os_error(path));
    ::chmod(path.c_str(), 0600);
    if (::listen(fd.get(), 16) != 0 || ::stat(path.c_str(), &info) != 0) {
        const std::string error = os_error(path);
        ::unlink(path.c_str());
        return std::unexpected(error);
    }
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_path = path;
    m_fd = std::move(fd);
    return {};
}

void InstanceServer::stop()
{
    m_connections.clear();
    if (!m_fd.is_open())
        return;
    m_fd = teno_base::files::Fd();
    // Another program may have taken the path over since: its socket stays.
    struct stat info { };
    if (::lstat(m_path.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        ::unlink(m_path.c_str());
}

void InstanceServer::accept_waiting(uint64_t now)
{
    for (;;) {
        teno_base::files::Fd fd(::accept4(m_fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.is_open()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (m_connections.size() >= max_pending || !peer_is_this_user(fd.get())) {
            ++dropped;
            continue;
        }
        m_connections.push_back({ std::move(fd), {}, now + instance_read_ms });
    }
}

std::vector<std::string> InstanceServer::poll(uint64_t now)
{
    std::vector<std::string> messages;
    if (!m_fd.is_open())
        return messages;
    accept_waiting(now);
    for (std::size_t i = 0; i < m_connections.size();) {
        Connection& connection = m_connections[i];
        enum { Open, Finished, Dropped } state = Open;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(connection.fd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0) {
                state = Finished;
            } else if (got < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    state = Dropped;
            } else if (connection.bytes.size() + static_cast<std::size_t>(got) > instance_message_limit) {
                state = Dropped;
            } else {
                connection.bytes.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            break;
        }
        if (state == Open && now >= connection.deadline)
            state = Dropped;
        if (state == Open) {
            ++i;
            continue;
        }
        if (state == Dropped)
            ++dropped;
        else if (!connection.bytes.empty()) // nothing at all: a probe of whether the server lives
            messages.push_back(std::move(connection.bytes));
        m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return messages;
}

}
