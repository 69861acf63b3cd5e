/*
 * A single worker thread delivers the queued messages one at a time. Send appends a (pipe,
 * message) pair under m_lock and wakes the worker, which takes the front pair, connects, writes,
 * reads the echo and reports through the Gone or Echo callback. m_busy marks the message in hand,
 * so WaitEmpty succeeds only after the last message is fully handled, not just dequeued. Callbacks
 * run on the worker thread without m_lock held.
 */
#include "outside/headservice/Notifier.h"

#include "platform/MessagePipe.h"

#include <chrono>

namespace headservice {

namespace {
// Each delivery may take up to 2 s to connect and 2 s each to write and read, and a slow client
// holds up every message behind it.
constexpr unsigned kConnectMs = 2000;
constexpr unsigned kEchoMs = 2000;
} // namespace

CNotifier::CNotifier(Gone gone, Echo echo) : m_gone(std::move(gone)), m_echo(std::move(echo)) {
    m_thread = std::thread([this] { Run(); });
}

CNotifier::~CNotifier() {
    Stop();
}

void CNotifier::Send(const std::string& pipe, const std::string& message) {
    {
        std::lock_guard guard(m_lock);
        m_queue.emplace_back(pipe, message);
    }
    m_changed.notify_all();
}

bool CNotifier::WaitEmpty(unsigned timeoutMs) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_queue.empty() && !m_busy; });
}

void CNotifier::Stop() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    // The join can wait for a delivery in progress, up to those pipe timeouts.
    if (m_thread.joinable())
        m_thread.join();
}

void CNotifier::Run() {
    for (;;) {
        std::pair<std::string, std::string> next;
        {
            std::unique_lock guard(m_lock);
            // This is cleared and announced before waiting, so WaitEmpty sees the previous message
            // as finished.
            m_busy = false;
            m_changed.notify_all();
            m_changed.wait(guard, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping wins over a non-empty queue, so the messages still queued are discarded.
            if (m_stopping)
                return;
            next = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        platform::CMessagePipe pipe;
        LONG error = pipe.Connect(next.first, kConnectMs);
        // Only a missing pipe reports the client as gone; any other failure drops the message
        // without a callback.
        if (error == ERROR_FILE_NOT_FOUND) {
            m_gone(next.first);
            continue;
        }
        // Only a pipe served by this user's process is a client of ours.
        if (error != ERROR_SUCCESS || !pipe.PeerIsSameUser() ||
            pipe.Write(next.second, kEchoMs) != ERROR_SUCCESS)
            continue;
        std::string echo;
        if (pipe.Read(echo, kEchoMs) == ERROR_SUCCESS)
            m_echo(next.first, echo);
    }
}

} // namespace headservice
