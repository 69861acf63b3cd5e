#pragma once
// An unnamed manual-reset event of this process whose descriptor can be polled with others: the
// stop event a thread hands to blocking pipe waits, so that asking the thread to stop also ends
// those waits.

namespace platform {

class CPollEvent {
public:
    CPollEvent();
    ~CPollEvent();
    CPollEvent(const CPollEvent&) = delete;
    CPollEvent& operator=(const CPollEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Readable while the event is set; -1 when it could not be made.
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace platform
