/*
 * Wraps one opened device node. In capture mode open, ioctl, mmap and close go through libv4l2, in
 * query mode through plain system calls; each operation chooses by the mode fixed at open, so a
 * node is unmapped and closed by the same layer that mapped and opened it.
 */
#include "outside/capturio/V4l2Device.h"

#include <cerrno>
#include <fcntl.h>
#include <libv4l2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace capturio {

std::unique_ptr<CV4l2Device> CV4l2Device::Open(const std::string& node, Mode mode) {
    // Non-blocking, so a dequeue with no frame ready fails with EAGAIN rather than stalling; Wait
    // does the blocking.
    const int flags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
    int fd = mode == Mode::Capture ? v4l2_open(node.c_str(), flags) : ::open(node.c_str(), flags);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<CV4l2Device>(new CV4l2Device(fd, mode));
}

CV4l2Device::~CV4l2Device() {
    if (m_mode == Mode::Capture)
        v4l2_close(m_fd);
    else
        ::close(m_fd);
}

int CV4l2Device::Ioctl(unsigned long request, void* arg) {
    return m_mode == Mode::Capture ? v4l2_ioctl(m_fd, request, arg) : ::ioctl(m_fd, request, arg);
}

void* CV4l2Device::Map(std::size_t length, std::int64_t offset) {
    if (m_mode == Mode::Query)
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, offset);
    return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, offset);
}

void CV4l2Device::Unmap(void* start, std::size_t length) {
    if (m_mode == Mode::Query)
        ::munmap(start, length);
    else
        v4l2_munmap(start, length);
}

IV4l2Device::Ready CV4l2Device::Wait(int wakeFd, int timeoutMs) {
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        // A signal during poll retries with the full timeout.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Ready::Error;
        // The wake descriptor is checked first, so an interrupt wins even when a frame is also
        // ready.
        if (fds[1].revents)
            return Ready::Woken;
        if (n == 0)
            return Ready::Timeout;
        // Hang-up or error on the device counts as failure even when it is also readable.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return Ready::Error;
        return Ready::Frame;
    }
}

} // namespace capturio
