#pragma once
// What a timed wait needs from a clock: its monotonic milliseconds and a wait on a condition variable
// measured in its time. The suite's clock (common/Clock.h) implements it, so code above the platform
// hands its clock to the platform's timers and tests drive them with a simulated clock.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class IWaitClock {
public:
    virtual ~IWaitClock() = default;

    // Milliseconds since an arbitrary start; never goes back.
    virtual std::int64_t MonotonicMs() const = 0;
    // Waits on cv (with lock held, as std::condition_variable::wait_for) until pred() holds or
    // timeoutMs of this clock's time have passed; whoever makes pred true notifies cv. A negative
    // time-out waits without a bound. Returns pred() at the end.
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         std::int64_t timeoutMs, const std::function<bool()>& pred) const = 0;
};

} // namespace platform
