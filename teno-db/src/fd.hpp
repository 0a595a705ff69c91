// File descriptors that close themselves, and making a new name in a folder durable.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace teno_db {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now, answering what close() answers: a delayed write error may only show here.
    int close()
    {
        int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

// Syncs the folder that holds `path`, so a name just linked or renamed into it survives a crash.
// Best effort: a folder that cannot be opened is left as it is.
inline void sync_folder_of(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

}
