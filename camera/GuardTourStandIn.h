#pragma once
// CGuardTourStandIn: the guard tour as the command socket's tour codes drive it, until the tour
// itself is built: it writes each call to the standard output ("guard tour: reset 1") and passes
// the start and stop on to the main window's viewpoint thread. UI thread only.

#include "remote/RemoteHeadCommandWindow.h"

class CThread;

class CGuardTourStandIn : public IGuardTourControl {
public:
    // The thread must outlive this object.
    explicit CGuardTourStandIn(CThread& thread) : m_thread(thread) {}

    void Reset(bool test) override;
    void Parse(const std::string& positions) override;
    void SetSpeed(int speed) override;
    void PostContinue() override;
    void PostPause() override;
    bool IsRunning() override;

private:
    CThread& m_thread;
};
