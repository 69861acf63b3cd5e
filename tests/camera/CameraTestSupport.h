#pragma once
// Helpers of the camera tests: a parent window of our own (the panel's cell stand-in) that records
// what it receives, and waiting for posted messages while the event loop runs.

#include "platform/MessageWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace corvanta::test {

struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingWindow {
public:
    RecordingWindow() {
        m_window.Attach(&m_widget, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            received.push_back({message, wParam, lParam});
            return 0;
        });
    }
    HWND Id() const { return m_window.Id(); }
    std::vector<ReceivedMessage> received;

private:
    QWidget m_widget;
    platform::CMessageWindow m_window;
};

// Runs the event loop until the condition holds or the time is up.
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
