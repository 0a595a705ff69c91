#include "teno_testing/descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace teno_testing {

HeldDescriptors::HeldDescriptors()
{
    for (int fd = 3; fd <= 9; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags < 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            const int held = null == fd ? fd : ::dup2(null, fd);
            if (null != fd && null >= 0)
                ::close(null);
            EXPECT_EQ(held, fd) << "cannot open descriptor " << fd;
            if (held == fd)
                m_opened.push_back(fd);
        } else if (flags & FD_CLOEXEC) {
            ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
            m_inheritable.push_back(fd);
        }
    }
}

HeldDescriptors::~HeldDescriptors()
{
    for (int fd : m_opened)
        ::close(fd);
    for (int fd : m_inheritable)
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

int descriptors_on(const std::filesystem::path& path)
{
    std::error_code failed;
    const auto file = std::filesystem::canonical(path, failed);
    if (failed)
        return 0;
    int held = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failed)) {
        std::error_code gone;
        held += std::filesystem::read_symlink(entry.path(), gone) == file && !gone ? 1 : 0;
    }
    return held;
}

}
