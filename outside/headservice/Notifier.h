#pragma once
// Sends notifications to the clients' pipes, one connection per message, in the order they were
// queued: connect, send the message, read the echo, disconnect.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace headservice {

class CNotifier {
public:
    // Told about each message that could not be delivered because its pipe is gone (the client
    // ended), and about each echo (which holds the client's error text when it refused the message).
    using Gone = std::function<void(const std::string& pipe)>;
    using Echo = std::function<void(const std::string& pipe, const std::string& echo)>;

    CNotifier(Gone gone, Echo echo);
    ~CNotifier();
    CNotifier(const CNotifier&) = delete;
    CNotifier& operator=(const CNotifier&) = delete;

    void Send(const std::string& pipe, const std::string& message);
    // Waits until every queued message went out (or up to timeoutMs); whether the queue is empty.
    bool WaitEmpty(unsigned timeoutMs);
    void Stop();

private:
    void Run();

    Gone m_gone;
    Echo m_echo;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::pair<std::string, std::string>> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace headservice
