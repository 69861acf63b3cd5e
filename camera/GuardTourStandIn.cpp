/*
 * Prints each tour code as a line on standard output; continue and pause also reach the thread,
 * and running is read from the thread's state.
 */
#include "camera/GuardTourStandIn.h"

#include "common/Thread.h"

#include <cstdio>

namespace {

void Say(const std::string& line) {
    // The flush after each line makes the output show up even when standard output is a buffered
    // pipe.
    std::printf("guard tour: %s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

void CGuardTourStandIn::Reset(bool test) {
    Say(std::string("reset ") + (test ? "1" : "0"));
}

void CGuardTourStandIn::Parse(const std::string& positions) {
    Say("parse " + positions);
}

void CGuardTourStandIn::SetSpeed(int speed) {
    Say("speed " + std::to_string(speed));
}

void CGuardTourStandIn::PostContinue() {
    Say("continue");
    m_thread.PostContinue();
}

void CGuardTourStandIn::PostPause() {
    Say("pause");
    m_thread.PostPause();
}

bool CGuardTourStandIn::IsRunning() {
    return m_thread.GetState() == CThread::STATE_RUNNING;
}
