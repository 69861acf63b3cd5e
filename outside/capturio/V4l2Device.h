#pragma once
// What a V4L2 source asks of its device node: control calls, buffer mappings and the wait for a
// frame. CV4l2Device answers through libv4l2 (every format converted to BGR24), or with plain
// system calls for a short query; tests put a scripted device in its place, and the fake backend
// (V4l2Backend.h) one of its own, since no build machine has capture hardware. Closing the device
// is its destruction.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace capturio {

class IV4l2Device {
public:
    enum class Ready { Frame, Woken, Timeout, Error };

    virtual ~IV4l2Device() = default;
    // As ioctl: 0, or -1 with errno set by the failing call.
    virtual int Ioctl(unsigned long request, void* arg) = 0;
    // As mmap of the device's buffer at offset; MAP_FAILED on failure.
    virtual void* Map(std::size_t length, std::int64_t offset) = 0;
    virtual void Unmap(void* start, std::size_t length) = 0;
    // Waits at most timeoutMs until a frame can be dequeued or wakeFd is readable; Error when the
    // device hung up or failed.
    virtual Ready Wait(int wakeFd, int timeoutMs) = 0;
};

class CV4l2Device : public IV4l2Device {
public:
    // Capture: through libv4l2, which converts formats; Query: plain system calls, for a look at
    // the device's capabilities and inputs without libv4l2's set-up.
    enum class Mode { Capture, Query };

    // Null when the node cannot be opened (errno tells why).
    static std::unique_ptr<CV4l2Device> Open(const std::string& node, Mode mode = Mode::Capture);
    ~CV4l2Device() override;
    CV4l2Device(const CV4l2Device&) = delete;
    CV4l2Device& operator=(const CV4l2Device&) = delete;

    int Ioctl(unsigned long request, void* arg) override;
    void* Map(std::size_t length, std::int64_t offset) override;
    void Unmap(void* start, std::size_t length) override;
    Ready Wait(int wakeFd, int timeoutMs) override;

private:
    CV4l2Device(int fd, Mode mode) : m_fd(fd), m_mode(mode) {}
    int m_fd = -1;
    Mode m_mode = Mode::Capture;
};

} // namespace capturio
