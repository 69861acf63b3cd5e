#pragma once
// CIdleThread: a worker of the main window whose work comes later (the voice call, the viewpoint
// tour, the public listing). It runs from the window's construction, takes the run, pause,
// continue and stop commands and does nothing else. Its handler waits for commands
// kCommandWaitMs at a time and touches nothing of the object but its command queue and state, so
// a stop ends it at once and a kill leaves nothing behind.

#include "common/Thread.h"

class CIdleThread : public CThread {
public:
    static constexpr DWORD kCommandWaitMs = 1000;

    CIdleThread();
    ~CIdleThread() override;

protected:
    DWORD ThreadHandler() override;
};
