// One window per user: a running program listens on a Unix socket in the user's private folder,
// and a new launch hands it its files and start mode instead of opening a second window.
//
// The message is text lines, each ended by "\n": "RAISE", one absolute path per file, and last
// "MODE editor" or "MODE viewer". The client writes it whole and closes; the server takes a
// message only once the client has closed and only when it ends with the mode line, so a message
// cut short is never half acted on. Paths holding a line feed cannot travel this way: such a
// launch opens its own window instead.
//
// The server never blocks the frame loop: connections are read without blocking, each within a
// deadline and a size cap, and only connections of this user are read. A live socket at the path
// is never taken over; a stale one (nothing answers) is replaced.
#pragma once

#include "tenopenno/view_mode.hpp"

#include "teno_base/fd.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tenopenno {

inline constexpr std::size_t instance_message_limit = 64 * 1024;
inline constexpr uint64_t instance_read_ms = 2000;

// The socket's path in the private folder.
[[nodiscard]] std::expected<std::string, std::string> instance_socket_path();

// The message for these files, each made absolute (the link-free path when the file exists, else
// the argument against `working_dir`); nothing when a path cannot be sent (a line feed in it) or
// the message would pass the limit.
std::optional<std::string> build_instance_message(const std::vector<std::string>& files, ViewMode mode,
    const std::string& working_dir);

struct InstanceMessage {
    bool raise = false;
    std::vector<std::string> paths;
    ViewMode mode = ViewMode::Viewer;
};

// A whole message read back; nothing when it does not end with a mode line. Text after a zero
// byte is not read; lines that are neither a command nor an absolute path are skipped.
std::optional<InstanceMessage> parse_instance_message(std::string_view bytes);

// The client: true when a running program of this user took the whole message; the caller then
// ends. False when there is none, or the message could not be sent whole.
bool forward_to_running_instance(const std::vector<std::string>& files, ViewMode mode);

class InstanceServer {
public:
    InstanceServer() = default;
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Listens at `path`; an error (and no server) when something live or foreign is there.
    [[nodiscard]] std::expected<void, std::string> start(const std::string& path);
    // Stops listening and removes the socket, if the path still names this server's socket.
    void stop();
    int fd() const { return m_fd.get(); }
    bool listening() const { return m_fd.is_open(); }

    // Accepts the connections waiting and reads what they sent; returns the messages of the
    // clients that have finished. `now` is in ms; a connection still open past its deadline, or
    // sending more than the limit, is dropped (and noted in `dropped`).
    std::vector<std::string> poll(uint64_t now);
    bool reading() const { return !m_connections.empty(); }
    uint64_t dropped = 0;

private:
    struct Connection {
        teno_base::files::Fd fd;
        std::string bytes;
        uint64_t deadline = 0;
    };
    void accept_waiting(uint64_t now);

    teno_base::files::Fd m_fd;
    std::string m_path;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    std::vector<Connection> m_connections;
};

}
