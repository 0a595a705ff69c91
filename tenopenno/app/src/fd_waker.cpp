#include "tenopenno/fd_waker.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tenopenno {
namespace {

void signal(int control)
{
    const uint64_t one = 1;
    while (::write(control, &one, sizeof one) < 0 && errno == EINTR) { }
}

void take_signal(int control)
{
    uint64_t count = 0;
    while (::read(control, &count, sizeof count) < 0 && errno == EINTR) { }
}

}

FdWaker::~FdWaker() { stop(); }

bool FdWaker::start(std::vector<int> fds, std::function<void()> wake)
{
    stop();
    m_fds.clear();
    for (int fd : fds)
        if (fd >= 0)
            m_fds.push_back(fd);
    m_wake = std::move(wake);
    m_control = teno_base::files::Fd(eventfd(0, EFD_CLOEXEC));
    if (!m_control.is_open())
        return false;
    m_stopping = false;
    m_fired = false;
    try {
        m_thread = std::thread([this] { watch_loop(); });
    } catch (const std::system_error&) {
        m_control = teno_base::files::Fd();
        return false;
    }
    return true;
}

void FdWaker::stop()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        signal(m_control.get());
        m_thread.join();
    }
    m_control = teno_base::files::Fd();
}

void FdWaker::rearm()
{
    if (m_control.is_open() && m_fired.exchange(false))
        signal(m_control.get());
}

void FdWaker::watch_loop()
{
    std::vector<pollfd> polled;
    polled.push_back({ m_control.get(), POLLIN, 0 });
    for (int fd : m_fds)
        polled.push_back({ fd, POLLIN, 0 });
    bool waiting_for_rearm = false;
    while (!m_stopping) {
        // While the loop has not read yet, only the control descriptor is watched.
        const nfds_t count = waiting_for_rearm ? 1 : static_cast<nfds_t>(polled.size());
        if (::poll(polled.data(), count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (polled[0].revents) {
            take_signal(m_control.get());
            waiting_for_rearm = false;
            continue;
        }
        if (waiting_for_rearm)
            continue;
        for (nfds_t i = 1; i < count; ++i) {
            if (polled[i].revents) {
                waiting_for_rearm = true;
                m_fired = true;
                m_wake();
                break;
            }
        }
    }
}

}
