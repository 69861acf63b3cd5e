#include "remote/OnlineUsersThread.h"

COnlineUsersThread::COnlineUsersThread(Post post) : m_post(std::move(post)) {
    m_commandsEnabled = TRUE;
}

COnlineUsersThread::~COnlineUsersThread() {
    StopAndWaitForEnd();
}

DWORD COnlineUsersThread::ThreadHandler() {
    for (;;) {
        UINT code = 0;
        void* param = nullptr;
        WaitCommand(code, param, INFINITE);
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
        case kListOn:
            m_post(0, 1, 0);
            break;
        case kListOff:
            m_post(0, 0, 0);
            break;
        case kRefresh:
            m_post(0, 1, 1);
            break;
        default:
            break;
        }
    }
}
