#pragma once
// Helpers of the schedule editor tests: a main window that really receives the schedules' posts,
// the host the button asks for it, a scheduler ticked only by the test, and waits for a modal
// sheet.

#include "platform/MessageWindow.h"
#include "scheduler/ScheduleHost.h"
#include "scheduler/Scheduler.h"
#include "scheduler/SchedulerThread.h"
#include "tests/scheduler/SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace corvanta::test {

// A window of this process whose procedure records every message it receives.
class MainWindowProbe {
public:
    static constexpr UINT kMarker = 0x7FFF;

    MainWindowProbe() {
        EXPECT_TRUE(m_window.Attach(&m_owner, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message != kMarker)
                m_received.push_back({m_window.Id(), message, wParam, lParam});
            else
                ++m_markers;
            return 0;
        }));
    }
    HWND Id() const { return m_window.Id(); }

    // Everything posted to the window before this call has arrived when it returns true. Runs the
    // GUI thread's events for at most 10 s (posts to one window arrive in order).
    bool Sync() {
        const int wanted = m_markers + 1;
        if (!platform::PostMessage(Id(), kMarker, 0, 0))
            return false;
        return QTest::qWaitFor([&] { return m_markers >= wanted; }, 10000);
    }
    // The messages received since the last Take (after a Sync).
    std::vector<Post> Take() {
        EXPECT_TRUE(Sync());
        return std::exchange(m_received, {});
    }

private:
    QObject m_owner;
    platform::CMessageWindow m_window;
    std::vector<Post> m_received;
    int m_markers = 0;
};

class TestScheduleHost final : public IScheduleHost {
public:
    TestScheduleHost(CScheduler* scheduler, HWND window) : m_scheduler(scheduler), m_window(window) {}
    CScheduler* GetScheduler() const override { return m_scheduler; }
    HWND GetMainWindow() const override { return m_window; }

private:
    CScheduler* m_scheduler;
    HWND m_window;
};

// A scheduler whose thread is paused (waiting at most 20 s for it), so only the test ticks it.
inline std::unique_ptr<CScheduler> PausedScheduler() {
    auto scheduler = std::make_unique<CScheduler>();
    scheduler->GetThread()->PostPause();
    EXPECT_TRUE(scheduler->GetThread()->WaitForState(CThread::STATE_PAUSED, 200));
    return scheduler;
}

// Runs act on the modal dialog once one is up, looking every 10 ms for at most 20 s (then the test
// fails). A dialog that act left open is rejected, so the caller's modal loop always ends.
inline void WhenModal(std::function<void(QDialog*)> act) {
    auto* poll = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, elapsed, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog && elapsed->elapsed() < 20000)
            return;
        poll->stop();
        poll->deleteLater();
        delete elapsed;
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        QPointer<QDialog> open = dialog;
        act(dialog);
        if (open && open->isVisible())
            open->reject();
    });
    poll->start();
}

} // namespace corvanta::test
