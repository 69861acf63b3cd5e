#pragma once
// The server end of a message pipe that serves one message per client: a client connects, sends a
// message, gets the handled buffer back and goes. A subclass handles the message in OnMessage.

#include "platform/MessagePipe.h"
#include "platform/PollEvent.h"

#include <cstddef>
#include <string>

class CPipeCommunicator {
public:
    static constexpr std::size_t kMessageBytes = 4104;
    // How long a connected client may take to send its message.
    static constexpr DWORD kReadTimeoutMs = 2000;
    static constexpr DWORD kWriteTimeoutMs = 2000;

    CPipeCommunicator() = default;
    virtual ~CPipeCommunicator();
    CPipeCommunicator(const CPipeCommunicator&) = delete;
    CPipeCommunicator& operator=(const CPipeCommunicator&) = delete;

    // Makes the pipe. When that fails and the group is "Administrators", the error box
    // (ReportPipeError) is shown.
    bool CreatePipe(const std::string& name, const std::string& group);
    // With a client connected: reads its message (bounded, and ended by the stop event), hands it to
    // OnMessage and writes the whole buffer back. Only a client of this process's user is served.
    bool ServeMessage();
    bool IsOpen() const { return m_open; }

    // Handles the message in place (kMessageBytes bytes, NUL-terminated text); whatever the buffer
    // then holds is the answer.
    virtual int OnMessage(char* buffer) = 0;

protected:
    void ClosePipe();

    bool m_open = false;
    platform::CMessagePipe m_pipe;
    // Set when the owner stops the thread that serves the pipe: ends its waits on the pipe.
    platform::CPollEvent m_stop;
};

// The error box of a failed pipe creation, with the errno of the call that failed.
void ReportPipeError(int error);
