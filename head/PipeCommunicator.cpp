#include "head/PipeCommunicator.h"

#include "head/HeadChannel.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The platform answers with result codes made from the errno of the call that failed; the error
// text names that errno again.
int ErrnoOf(LONG result) {
    switch (result) {
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
        return ENOMEM;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_INVALID_NAME:
        return ENAMETOOLONG;
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_BROKEN_PIPE:
        return EPIPE;
    case ERROR_PIPE_BUSY:
        return EADDRINUSE; // another live server holds the name
    default:
        return EIO;
    }
}

} // namespace

CPipeCommunicator::~CPipeCommunicator() {
    ClosePipe();
}

void CPipeCommunicator::ClosePipe() {
    m_pipe.Close();
    m_open = false;
}

bool CPipeCommunicator::CreatePipe(const std::string& name, const std::string& group) {
    ClosePipe();
    LONG error = m_pipe.Create(name);
    if (error != ERROR_SUCCESS && group == "Administrators")
        ReportPipeError(ErrnoOf(error));
    m_open = error == ERROR_SUCCESS;
    return m_open;
}

bool CPipeCommunicator::ServeMessage() {
    if (!m_open || !m_pipe.IsConnected())
        return false;
    // Only the service may drive the device channel; anyone else's message goes unread.
    if (!m_pipe.PeerIsSameUser()) {
        Internal::HeadTrace("Notification from another user refused\n");
        return false;
    }
    std::string message;
    if (m_pipe.Read(message, kReadTimeoutMs, m_stop.Fd()) != ERROR_SUCCESS)
        return false;
    char buffer[kMessageBytes] = {};
    std::memcpy(buffer, message.data(), std::min(message.size(), kMessageBytes));
    OnMessage(buffer);
    return m_pipe.Write(std::string_view(buffer, kMessageBytes), kWriteTimeoutMs) == ERROR_SUCCESS;
}

void ReportPipeError(int error) {
    // No owner window; from the notification thread the box is shown on the GUI thread.
    platform::MessageBox(0, FormatHeadServiceError("CreateNamedPipe", error), "Error", MB_OK | MB_ICONERROR);
}
