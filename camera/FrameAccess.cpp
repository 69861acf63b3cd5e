#include "camera/FrameAccess.h"

#include "outside/capturio/Capvid.h"

#include <chrono>
#include <cstring>

BOOL CFrameAccess::Lock() {
    return m_lock.try_lock_for(std::chrono::milliseconds(kLockWaitMs)) ? TRUE : FALSE;
}

void CFrameAccess::Unlock() {
    m_lock.unlock();
}

DWORD CFrameAccess::Grab(CCapvid& capvid, BYTE** pixels, bool keepHeader) {
    ++m_grabbing;
    DWORD bytes = capvid.GetCurrentImage(m_buffer);
    if (bytes > sizeof(BITMAPINFOHEADER)) {
        if (keepHeader)
            std::memcpy(&m_header, m_buffer.data(), sizeof m_header);
        if (pixels)
            *pixels = m_buffer.data() + sizeof(BITMAPINFOHEADER);
        bytes -= sizeof(BITMAPINFOHEADER);
    } else {
        bytes = 0;
    }
    --m_grabbing;
    return bytes;
}
