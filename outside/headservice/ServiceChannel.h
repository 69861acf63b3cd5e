#pragma once
// The service's end of one channel: it creates the four named objects (events Exec and Done, mutex
// Free, the 4104-byte block) and serves requests on a thread of its own: wait for Exec, read the
// request, answer in the block, set Done.

#include "platform/NamedEvent.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace headservice {

struct Answer {
    bool send = true; // false: the request goes unanswered
    std::string text; // at most 4095 characters reach the block
    unsigned delayMs = 0;
};

class CServiceChannel {
public:
    // Called on the channel's thread for every request; finished after its answer went out (or was
    // dropped).
    using Handler = std::function<Answer(const std::string& request)>;
    using Finished = std::function<void()>;

    CServiceChannel() = default;
    ~CServiceChannel();
    CServiceChannel(const CServiceChannel&) = delete;
    CServiceChannel& operator=(const CServiceChannel&) = delete;

    // Creates the objects of the channel with that base name and starts serving.
    bool Open(const std::string& base, Handler handler, Finished finished);
    // Stops serving (an answer being delayed is dropped) and closes the objects.
    void Close();
    bool IsOpen() const { return m_thread.joinable(); }

private:
    void Serve();
    // Waits up to ms unless the channel closes first; false when it closes.
    bool Pause(unsigned ms);

    platform::CNamedEvent m_exec, m_done;
    platform::CNamedMutex m_free;
    platform::CNamedMapping m_map;
    Handler m_handler;
    Finished m_finished;
    std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace headservice
