/*
 * Each channel has one server thread, started by Open and joined by Close. The thread waits on
 * Exec in 100 ms slices and reads the NUL-terminated request from the start of the mapped block.
 * It then asks the handler for an Answer, waits out any delay, writes the answer into the same
 * block and sets Done. Finished follows every request, answered or not. Stopping is a flag under
 * m_lock with a condition variable, so Close also cuts a delay short.
 */
#include "outside/headservice/ServiceChannel.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace headservice {

namespace {
// Requests are read from, and answers written to, the first 4096 bytes of the block.
constexpr std::size_t kTextBytes = 4096;
constexpr std::size_t kBlockBytes = 4104;
// How often the serving thread looks whether it should stop.
constexpr unsigned kLookMs = 100;
} // namespace

CServiceChannel::~CServiceChannel() {
    Close();
}

bool CServiceChannel::Open(const std::string& base, Handler handler, Finished finished) {
    // Reopening closes the old channel first, and a failure to create any object closes everything
    // already made.
    Close();
    if (m_exec.Create("Global\\Exec" + base, false, false) != ERROR_SUCCESS ||
        m_done.Create("Global\\Done" + base, false, false) != ERROR_SUCCESS ||
        m_free.Create("Global\\Free" + base, false) != ERROR_SUCCESS ||
        m_map.Create("Global\\Map" + base, kBlockBytes) != ERROR_SUCCESS) {
        Close();
        return false;
    }
    m_handler = std::move(handler);
    m_finished = std::move(finished);
    m_stopping = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CServiceChannel::Close() {
    if (m_thread.joinable()) {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_stopped.notify_all();
        m_thread.join();
    }
    m_map.Close();
    m_free.Close();
    m_exec.Close();
    m_done.Close();
}

bool CServiceChannel::Pause(unsigned ms) {
    std::unique_lock guard(m_lock);
    return !m_stopped.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void CServiceChannel::Serve() {
    char* text = static_cast<char*>(m_map.Data());
    // Pause(0) only checks the stop flag.
    while (Pause(0)) {
        if (m_exec.Wait(kLookMs) != WAIT_OBJECT_0)
            continue;
        std::string request(text, strnlen(text, kTextBytes));
        Answer answer = m_handler(request);
        // If Close ends the delay, the answer is dropped and Done is never set.
        if (answer.send && (answer.delayMs == 0 || Pause(answer.delayMs))) {
            // Example: a 5000-character answer keeps its first 4095 characters, and byte 4095
            // becomes the terminator.
            std::size_t size = std::min(answer.text.size(), kTextBytes - 1);
            std::memcpy(text, answer.text.data(), size);
            text[size] = '\0';
            m_done.Set();
        }
        m_finished();
    }
}

} // namespace headservice
