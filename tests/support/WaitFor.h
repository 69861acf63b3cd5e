#pragma once
// The tests' wait for something the event loop brings about: the calling thread's events run
// until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace corvanta::test {

// Runs the calling thread's events until condition holds; false once timeoutMs has passed without
// it. Waits at most timeoutMs (and the one round of events under way then, at most 20 ms).
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace corvanta::test
