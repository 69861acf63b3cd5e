#include "updater/Module.h"

namespace updivo {

CModule::CModule(QObject* parent) : QObject(parent) {
    m_monitor.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the 5 s are a promise to clients that come back.
    m_monitor.setTimerType(Qt::PreciseTimer);
    m_monitor.setInterval(kMonitorMs);
    connect(&m_monitor, &QTimer::timeout, this, [this] {
        if (m_locks == 0)
            emit Ended();
    });
}

void CModule::Lock() {
    ++m_locks;
    m_monitor.stop();
}

void CModule::Unlock() {
    if (m_locks > 0 && --m_locks == 0)
        m_monitor.start();
}

void CModule::EndWithWindow() {
    if (m_locks <= 1)
        m_pauseMs = 0; // the window was the last lock
    m_locks = m_locks > 0 ? m_locks - 1 : 0;
    m_monitor.stop();
    emit Ended();
}

void CModule::StartMonitor() {
    if (m_locks == 0)
        m_monitor.start();
}

} // namespace updivo
