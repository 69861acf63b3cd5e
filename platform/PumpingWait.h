#pragma once
// Waits of the test recorders (posts, message boxes): on the GUI thread they keep the Qt event loop
// running, so what they wait for can be delivered there. Not for use outside platform/.

#include "platform/WinTypes.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform::Internal {

// Waits until done() holds (read under lock) or timeoutMs of real time have passed; on the
// application's thread it processes events meanwhile, releasing lock while it does. Whoever makes
// done() true notifies changed. Returns done().
bool WaitPumping(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, DWORD timeoutMs,
                 const std::function<bool()>& done);

} // namespace platform::Internal
