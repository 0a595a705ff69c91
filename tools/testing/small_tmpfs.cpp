#include "teno_testing/small_tmpfs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace teno_testing {

SmallTmpfs::SmallTmpfs(const std::string& size)
{
    if (::geteuid() != 0) {
        m_unavailable = "mounting a small tmpfs needs root";
        return;
    }
    const std::string options = "size=" + size;
    if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        m_unavailable = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
}

SmallTmpfs::~SmallTmpfs()
{
    if (m_unavailable.empty())
        ::umount2(m_dir.path().c_str(), MNT_DETACH);
}

void SmallTmpfs::fill_leaving(off_t left) const
{
    const auto filler = m_dir / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'f');
    off_t size = ::lseek(fd, 0, SEEK_END);
    ssize_t wrote = 0;
    while ((wrote = ::write(fd, block.data(), block.size())) > 0)
        size += wrote;
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(::ftruncate(fd, std::max<off_t>(0, size - left)), 0);
    ::close(fd);
}

void SmallTmpfs::make_read_only() const
{
    ASSERT_EQ(::mount(nullptr, m_dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr),
        0)
        << std::strerror(errno);
}

std::set<std::string> SmallTmpfs::names() const
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

}
