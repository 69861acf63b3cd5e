#pragma once
// CFrameAccess: the main window's frame lock and the one frame buffer that grabs fill. Every grab
// and every change of the capture size runs under the lock; the grabbed pixels stay in the buffer
// until the next grab, so a caller copies or encodes them before it lets the lock go. The lock is
// recursive: closing and reopening the camera takes it again while changing the size.
//
// The buffer is sized from the frame (a header of 40 bytes and width x height x 3 bytes of
// bottom-up pixels), whatever size the camera delivers.

#include "platform/WinTypes.h"

#include <atomic>
#include <mutex>
#include <vector>

class CCapvid;

class CFrameAccess {
public:
    // Lock waits at most this long; a lock not taken by then fails.
    static constexpr int kLockWaitMs = 5000;

    BOOL Lock();
    void Unlock();

    // Copies the current frame of the capture object into the buffer (the caller holds the lock):
    // the byte count of the pixels, which *pixels points to, or 0 without a frame. keepHeader:
    // the grab is of the window's own camera, whose header is kept (Header).
    DWORD Grab(CCapvid& capvid, BYTE** pixels, bool keepHeader);
    // The header of the last grab of the window's own camera.
    const BITMAPINFOHEADER& Header() const { return m_header; }
    bool IsGrabbing() const { return m_grabbing > 0; }

private:
    std::recursive_timed_mutex m_lock;
    std::vector<BYTE> m_buffer;
    BITMAPINFOHEADER m_header{};
    std::atomic<int> m_grabbing{0};
};
