#pragma once
// CModule: how long an update checker process lives. It counts locks: the COM object's (held while
// it has clients) and the tray window's (held while it is open). When the count falls to zero the monitor
// waits kMonitorMs for a new lock and then ends the event loop; the process then waits PauseMs before it
// ends. A server process starts without a lock, so it ends 5 s after its start when no client comes. A tray
// process ends when its window closes: at once when the window was its last lock, else after the pause. Runs
// on the main thread; waits nothing itself.

#include <QObject>
#include <QTimer>

namespace updivo {

class CModule : public QObject {
    Q_OBJECT
public:
    static constexpr int kMonitorMs = 5000;
    static constexpr int kPauseMs = 1000;

    explicit CModule(QObject* parent = nullptr);

    void Lock();
    void Unlock();
    // The tray window, which held a lock, closed: the loop ends now, with no pause when that was the
    // last lock.
    void EndWithWindow();
    int Locks() const { return m_locks; }
    int PauseMs() const { return m_pauseMs; }
    // Arms the monitor when nothing holds a lock (a server's start).
    void StartMonitor();

signals:
    void Ended();

private:
    int m_locks = 0;
    int m_pauseMs = kPauseMs;
    QTimer m_monitor;
};

} // namespace updivo
