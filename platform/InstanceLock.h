#pragma once
// One instance of a program per user and data root (the "is another one running?" test that a
// named mutex or a window class search stands for): an exclusive lock on
// RuntimeDir()/locks/<name>.<uid>, held while this object lives. The kernel drops it when the
// process ends, however it ends, so a crashed instance never blocks the next one.

#include <string>
#include <string_view>

namespace platform {

class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when this process now holds the lock (also when it held it already); false when another
    // process holds it, or for a name that is empty, longer than 100 bytes or holds other bytes
    // than letters, digits, "-", "_", ".", "{" and "}" (a leading "." included).
    bool Acquire(std::string_view name);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace platform
