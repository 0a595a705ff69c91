// Owning file descriptors, and making a new name in a folder durable.
#pragma once

#include <filesystem>
#include <utility>

namespace teno_base::files {

// A descriptor that closes itself when it goes; -1 holds nothing.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    // Closes now and answers what close() answers (0, or -1 with errno set): a delayed write error
    // may show only here.
    [[nodiscard]] int close();
    // Hands the descriptor to a new owner; this one then holds nothing.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Syncs the folder that holds `path`, so that a name just linked or renamed into it survives a
// crash. Best effort: a folder that cannot be opened is left as it is.
void sync_folder_of(const std::filesystem::path& path);

}
