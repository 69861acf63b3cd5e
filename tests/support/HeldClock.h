#pragma once
// A simulated clock that can keep one thread in the middle of its work: the next time that thread
// asks the time (local or monotonic), it stays inside the call until the test lets it go. Tests use it
// to end a worker's owner while the worker is busy, and to check that the end waits for the worker.
// Waits measured on the clock are those of the simulated clock inside, which only the test moves.

#include "common/Clock.h"
#include "platform/Threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace corvanta::test {

class CHeldClock final : public IClock {
public:
    explicit CHeldClock(const COleDateTime& now = COleDateTime(2009, 3, 5, 12, 0, 0)) : m_simulated(now) {}

    LocalTime NowLocal() const override {
        HoldHere();
        return m_simulated.NowLocal();
    }
    std::int64_t MonotonicMs() const override {
        HoldHere();
        return m_simulated.MonotonicMs();
    }
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t timeoutMs,
                 const std::function<bool()>& pred) const override {
        const bool done = m_simulated.WaitFor(lock, cv, timeoutMs, pred);
        std::lock_guard own(m_mutex);
        ++m_waitsEnded;
        m_changed.notify_all();
        return done;
    }

    CSimulatedClock& Simulated() { return m_simulated; }

    // The next clock call of that thread (its kernel id) stays inside until Release.
    void Hold(int threadId) {
        std::lock_guard lock(m_mutex);
        m_target = threadId;
        m_inside = false;
    }
    // The next clock call of any thread but the calling one stays inside until Release (for a worker
    // whose id the test cannot learn).
    void HoldAnyOtherThread() {
        std::lock_guard lock(m_mutex);
        m_target = kAnyOther;
        m_exempt = platform::CurrentThreadId();
        m_inside = false;
    }
    // Whether the thread is inside its held call now; waits at most realTimeoutMs of real time.
    bool WaitHeld(std::int64_t realTimeoutMs) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                                  [this] { return m_inside; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_target = 0;
        m_changed.notify_all();
    }

    // Moves the clock on in steps until the thread is held; false after 20 s of real time.
    bool AdvanceUntilHeld(std::int64_t stepMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!WaitHeld(10)) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            m_simulated.Advance(stepMs);
        }
        return true;
    }

    // Moves the clock on by stepMs, rounds times, each time once somebody waits on it, and lets a
    // waiter whose time came leave its wait before the next step; stops early when ended. A step
    // longer than every wait of the code under test ends each of them, so a bounded wait runs out
    // within a round and a wait without a bound is still waiting after the last one.
    void MoveOnWhileWaited(const std::atomic<bool>& ended, int rounds = 4, std::int64_t stepMs = 30000) {
        // An end that waits for nothing on the clock is let go after a while of real time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int round = 0; round < rounds && !ended.load();) {
            if (!m_simulated.WaitForWaiters(1, 100)) {
                if (std::chrono::steady_clock::now() >= until)
                    return;
                continue;
            }
            std::unique_lock lock(m_mutex);
            const int before = m_waitsEnded;
            m_simulated.Advance(stepMs);
            ++round;
            const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (m_waitsEnded == before && !ended.load() && std::chrono::steady_clock::now() < settle)
                m_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    // With the thread held: runs end() on the calling thread while another one moves the clock on
    // (MoveOnWhileWaited) far beyond every bound of the end's own waits; then the held thread goes
    // on. True when end() was still waiting then, as an end that waits for its thread must; false
    // when it had returned with its thread still held.
    bool EndWaitsForTheHeldThread(const std::function<void()>& end) {
        std::atomic<bool> ended{false};
        bool waited = false;
        std::thread mover([&] {
            MoveOnWhileWaited(ended);
            waited = !ended.load();
            Release();
        });
        end();
        ended = true;
        mover.join();
        return waited;
    }

private:
    static constexpr int kAnyOther = -1;

    void HoldHere() const {
        std::unique_lock lock(m_mutex);
        const int self = platform::CurrentThreadId();
        if (m_target == 0 || m_inside || (m_target == kAnyOther ? self == m_exempt : self != m_target))
            return;
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_target == 0; });
        m_inside = false;
    }

    CSimulatedClock m_simulated;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_target = 0; // a kernel thread id, kAnyOther or 0 for none
    int m_exempt = 0;
    mutable bool m_inside = false;
    mutable int m_waitsEnded = 0;
};

// Installs the clock for the life of the scope; declare it before the objects whose threads use it.
struct HeldClockScope {
    CHeldClock clock;
    HeldClockScope() { InstallClock(&clock); }
    ~HeldClockScope() { InstallClock(nullptr); }
    HeldClockScope(const HeldClockScope&) = delete;
    HeldClockScope& operator=(const HeldClockScope&) = delete;
};

} // namespace corvanta::test
