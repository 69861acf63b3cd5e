#pragma once
// What the gridvue tests with real local cameras share: a local camera's record as the panel keeps
// it, and a wait that serves this thread's events.

#include "tests/camera/CameraTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <string>

namespace corvanta::test {

inline const std::string kLocalCameraRecords = "Software\\Corvanta\\Gridvue\\Lumivues\\";

// A local camera's record as the panel keeps it, on the synthetic camera at port (and the next).
inline void StoreLocalCamera(const std::string& name, DWORD index, int port) {
    PrepareCamera(name, port);
    StoreString(kLocalCameraRecords + name, "CameraName", name);
    StoreDword(kLocalCameraRecords + name, "CameraType", 1);
    StoreDword(kLocalCameraRecords + name, "LayoutIndex", index);
}

// Polls pred every 50 ms, this thread's events served meanwhile, for at most timeoutMs.
inline bool Eventually(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (pred())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return pred();
}

} // namespace corvanta::test
