/*
 * Keeps one timer for a kind of connection, made on first use and stopped or restarted as Running
 * reports.
 */
#include "webserver/ConnectionTicker.h"

#include <QCoreApplication>
#include <QThread>

void CConnectionTicker::Running(bool any) {
    if (!any) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    if (!m_timer) {
        QCoreApplication* app = QCoreApplication::instance();
        // On a thread other than the application's, the timer has no parent.
        m_timer = new QTimer(app && app->thread() == QThread::currentThread() ? app : nullptr);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { m_tick(); });
    }
    if (!m_timer->isActive())
        m_timer->start(m_periodMs);
}
