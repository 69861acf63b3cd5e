#pragma once
// CGuardTourControl: the main window's guard tour and viewpoint thread as the command socket's tour
// codes drive them. UI thread only.

#include "remote/RemoteHeadCommandWindow.h"

class CGuardTour;
class CThread;

class CGuardTourControl : public IGuardTourControl {
public:
    // Both must outlive this object.
    CGuardTourControl(CGuardTour& tour, CThread& thread) : m_tour(tour), m_thread(thread) {}

    void Reset(bool test) override;
    void Parse(const std::string& positions) override;
    void SetSpeed(int speed) override;
    void PostContinue() override;
    void PostPause() override;
    bool IsRunning() override;

private:
    CGuardTour& m_tour;
    CThread& m_thread;
};
