#include "teno_base/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace teno_base::files {

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Fd::close() { return ::close(std::exchange(m_fd, -1)); }

void sync_folder_of(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.is_open())
        ::fsync(fd.get());
}

}
