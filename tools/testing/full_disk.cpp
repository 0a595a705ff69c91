#include "teno_testing/full_disk.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

namespace teno_testing {

FullDisk::FullDisk(std::size_t room)
{
    const std::string options = "size=" + std::to_string(room) + ",mode=0777";
    if (::geteuid() != 0)
        m_unavailable = "a full disk needs root to mount a small file system";
    else if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        m_unavailable = std::string("a small file system could not be mounted: ") + std::strerror(errno);
    else
        m_mounted = true;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(m_dir.path().c_str(), MNT_DETACH);
}

void FullDisk::fill() const
{
    const int fd = ::open((m_dir / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<char> block(4096, 'f');
    // Blocks until the first refusal, then single bytes for what a block did not fit.
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) { }
    ::close(fd);
}

}
