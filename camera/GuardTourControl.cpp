/*
 * Forwards each command-socket tour code to the guard tour or its thread: Reset passes the test
 * flag as 1 or 0, SetSpeed passes the speed as text, and running means the thread's state is
 * STATE_RUNNING.
 */
#include "camera/GuardTourControl.h"

#include "common/Thread.h"
#include "head/GuardTour.h"

void CGuardTourControl::Reset(bool test) {
    m_tour.Reset(test ? 1 : 0);
}

void CGuardTourControl::Parse(const std::string& positions) {
    m_tour.Parse(positions);
}

void CGuardTourControl::SetSpeed(int speed) {
    m_tour.SetSpeed(std::to_string(speed));
}

void CGuardTourControl::PostContinue() {
    m_thread.PostContinue();
}

void CGuardTourControl::PostPause() {
    m_thread.PostPause();
}

bool CGuardTourControl::IsRunning() {
    return m_thread.GetState() == CThread::STATE_RUNNING;
}
