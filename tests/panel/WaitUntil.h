#pragma once
// The panel tests' wait: this thread's events run until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Runs events until pred holds or timeoutMs passed; returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}
