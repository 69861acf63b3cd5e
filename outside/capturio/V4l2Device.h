#pragma once
// What a V4L2 source asks of its device node: control calls, buffer mappings and the wait for a
// frame. CV4l2Device answers through libv4l2 (every format converted to BGR24); tests put a
// scripted device in its place, since no build machine has capture hardware.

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
    // Null when the node cannot be opened.
    static std::unique_ptr<CV4l2Device> Open(const std::string& node);
    ~CV4l2Device() override;
    CV4l2Device(const CV4l2Device&) = delete;
    CV4l2Device& operator=(const CV4l2Device&) = delete;

    int Ioctl(unsigned long request, void* arg) override;
    void* Map(std::size_t length, std::int64_t offset) override;
    void Unmap(void* start, std::size_t length) override;
    Ready Wait(int wakeFd, int timeoutMs) override;

private:
    explicit CV4l2Device(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace capturio
