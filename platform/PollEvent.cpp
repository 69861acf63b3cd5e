/*
 * An eventfd counter stands for the event: Set adds one, and IsSet polls for readability without
 * waiting.
 */
#include "platform/PollEvent.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

CPollEvent::CPollEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CPollEvent::~CPollEvent() {
    if (m_fd >= 0)
        close(m_fd);
}

void CPollEvent::Set() {
    std::uint64_t one = 1;
    (void)!write(m_fd, &one, sizeof one);
}

// One read returns the whole count and zeroes it, however many Sets came.
void CPollEvent::Reset() {
    std::uint64_t count = 0;
    (void)!read(m_fd, &count, sizeof count);
}

bool CPollEvent::IsSet() const {
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

} // namespace platform
