/*
 * A worker that answers only commands, waiting for them in bounded slices. A start puts a run at
 * the front of its queue, and a stop returns from the handler and ends the thread.
 */
#include "camera/IdleThread.h"

CIdleThread::CIdleThread() {
    m_commandsEnabled = TRUE;
}

CIdleThread::~CIdleThread() {
    StopAndWaitForEnd();
}

DWORD CIdleThread::ThreadHandler() {
    for (;;) {
        // code is reset to 0 each round, so a wait that sets no command lands in the default case
        // and the loop waits again.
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
