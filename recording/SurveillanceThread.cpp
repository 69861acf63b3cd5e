#include "recording/SurveillanceThread.h"

CSurveillanceThread::CSurveillanceThread() {
    m_commandsEnabled = TRUE;
}

CSurveillanceThread::~CSurveillanceThread() {
    StopAndWaitForEnd();
}

void CSurveillanceThread::SetCapvid(CCapvid* capvid) {
    std::lock_guard guard(m_lock);
    m_capvid = capvid;
}

CCapvid* CSurveillanceThread::GetCapvid() const {
    std::lock_guard guard(m_lock);
    return m_capvid;
}

DWORD CSurveillanceThread::ThreadHandler() {
    for (;;) {
        UINT code = 0;
        void* param = nullptr;
        WaitCommand(code, param, kCommandWaitMs);
        switch (code) {
        case CMD_START:
            PostCommandFront(CMD_RUN);
            break;
        case CMD_RUN:
        case CMD_PAUSE:
        case CMD_CONTINUE:
            HandleRunPauseContinue(code);
            break;
        case CMD_STOP:
            return 0;
        default:
            break;
        }
    }
}
