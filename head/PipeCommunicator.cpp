#include "head/PipeCommunicator.h"

#include "head/HeadChannel.h"
#include "head/HeadWindowLink.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstring>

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
        ReportPipeError(error);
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
    HeadMessageBox(FormatHeadServiceError("CreateNamedPipe", error), "Error", MB_OK | MB_ICONERROR);
}
