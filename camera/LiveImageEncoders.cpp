/*
 * A fixed-size pool that runs posted tasks, taken in order of posting, on threads made at the
 * first Post. The threads share one state block held by shared_ptr, so a thread let go by Stop
 * keeps the queue, lock and counters alive until it exits. Stop runs once: it drops queued tasks,
 * wakes every thread and waits for the count of live threads to reach zero.
 */
#include "camera/LiveImageEncoders.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace {

std::atomic<int> g_runningTasks{0};

} // namespace

CLiveImageEncoders::CLiveImageEncoders(int threads)
    : m_threadCount(std::clamp(threads > 0 ? threads : UsableCores(), 1, kMaxThreads)) {}

CLiveImageEncoders::~CLiveImageEncoders() {
    Stop(kStopWaitMs);
}

int CLiveImageEncoders::UsableCores() {
    // Qt counts the cores of the process's affinity, not the machine's.
    return std::max(1, QThread::idealThreadCount());
}

int CLiveImageEncoders::RunningTasks() {
    return g_runningTasks.load();
}

bool CLiveImageEncoders::Post(std::function<void()> task) {
    if (m_stopped)
        return false;
    if (m_threads.empty()) {
        for (int i = 0; i < m_threadCount; ++i) {
            {
                const std::lock_guard<std::mutex> hold(m_shared->lock);
                // The count rises before each thread is made and falls again if making it fails,
                // so it matches the threads that reach Run. With none made, Post fails and the
                // next Post tries again.
                ++m_shared->threads;
            }
            try {
                m_threads.emplace_back(&CLiveImageEncoders::Run, m_shared);
            } catch (const std::system_error&) {
                const std::lock_guard<std::mutex> hold(m_shared->lock);
                --m_shared->threads;
                break;
            }
        }
        if (m_threads.empty())
            return false;
    }
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->tasks.push_back(std::move(task));
    }
    m_shared->wake.notify_one();
    return true;
}

void CLiveImageEncoders::Run(std::shared_ptr<Shared> shared) {
    std::unique_lock<std::mutex> hold(shared->lock);
    for (;;) {
        shared->wake.wait(hold, [&] { return shared->stop || !shared->tasks.empty(); });
        // Stop is checked before the queue, so a woken thread leaves even while tasks remain.
        if (shared->stop)
            break;
        std::function<void()> task = std::move(shared->tasks.front());
        shared->tasks.pop_front();
        hold.unlock();
        ++g_runningTasks;
        task();
        task = nullptr; // what it held goes before the count does
        --g_runningTasks;
        hold.lock();
    }
    --shared->threads;
    shared->ended.notify_all();
}

bool CLiveImageEncoders::Stop(int waitMs) {
    if (m_stopped)
        return true;
    m_stopped = true;
    std::deque<std::function<void()>> dropped;
    bool ended = false;
    {
        std::unique_lock<std::mutex> hold(m_shared->lock);
        m_shared->stop = true;
        dropped.swap(m_shared->tasks);
        m_shared->wake.notify_all();
        ended = m_shared->ended.wait_for(hold, std::chrono::milliseconds(waitMs),
                                         [&] { return m_shared->threads == 0; });
    }
    for (std::thread& thread : m_threads) {
        if (ended)
            thread.join(); // past its last touch of the shared state
        else
            thread.detach(); // it holds the shared state itself
    }
    m_threads.clear();
    if (!ended)
        std::fprintf(stderr, "live image encodes still running after %d ms; let go\n", waitMs);
    return ended;
}
