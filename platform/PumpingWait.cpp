/*
 * Waits for a condition without blocking the Qt event loop when called on the application's
 * thread. Each pass first checks the deadline, then processes events for up to 20 ms with the lock
 * released, then waits up to 5 ms for a notify. Off that thread it waits in 20 ms slices, so a
 * wait can end up to one slice past timeoutMs.
 */
#include "platform/PumpingWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>

namespace platform::Internal {

bool WaitPumping(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, DWORD timeoutMs,
                 const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QCoreApplication* app = QCoreApplication::instance();
    const bool pump = app && QThread::currentThread() == app->thread();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (pump) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            lock.lock();
        }
        changed.wait_for(lock, std::chrono::milliseconds(pump ? 5 : 20));
    }
    return true;
}

} // namespace platform::Internal
