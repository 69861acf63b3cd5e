#include "head/TiltraxClientThread.h"

#include "common/Buffer.h"
#include "common/Helpers.h"
#include "head/HeadChannel.h"
#include "head/TiltraxSvcSvrClient.h"
#include "platform/Messages.h"

#include <cstring>

namespace {

bool GetNotificationValue(const char* buffer, const std::string& name, std::string& value) {
    CBuffer text;
    text.Append(buffer, static_cast<int>(strnlen(buffer, HeadChannelBlock::kTextBytes)));
    return text.GetValue(name, value) != FALSE;
}

// -1 for a word that is not a status.
int StatusValue(const std::string& word) {
    static const char* const kWords[] = {"arrived", "initializing", "initialized",
                                         "failed",  "resetting",    "removed"};
    for (int i = 0; i < static_cast<int>(std::size(kWords)); ++i)
        if (word == kWords[i])
            return i;
    return -1;
}

} // namespace

CTiltraxClientThread::CTiltraxClientThread(std::string pipeName, CTiltraxSvcSvrClient* client)
    : m_pipeName(std::move(pipeName)), m_client(client) {
    m_commandsEnabled = TRUE;
}

CTiltraxClientThread::~CTiltraxClientThread() {
    // Before the pipe name and the client pointer go.
    DWORD exitCode = 0;
    if (!Stop(exitCode))
        Kill();
}

DWORD CTiltraxClientThread::ThreadHandler() {
    bool stop = false;
    while (!stop) {
        UINT code = 0;
        void* param = nullptr;
        WaitCommandOrClient(code, param);
        switch (code) {
        case CMD_START:
            if (CreatePipe(m_pipeName, "Administrators")) {
                PostCommandFront(CMD_RUN);
            } else {
                Internal::HeadTrace("Unable to create named pipe!");
                PostCommand(CMD_STOP);
            }
            break;
        case CMD_RUN:
        case CMD_PAUSE:
        case CMD_CONTINUE:
            HandleRunPauseContinue(code);
            break;
        case CMD_STOP:
            stop = true;
            break;
        case CMD_CLIENT:
            ServeMessage();
            break;
        default:
            break;
        }
        if (m_open)
            m_pipe.Disconnect();
    }
    ClosePipe();
    return 0;
}

int CTiltraxClientThread::OnMessage(char* buffer) {
    Internal::HeadTrace("Received notification from Tiltrax Service\n");
    std::string prefix, handle, useHandle, version, status;
    if (!GetNotificationValue(buffer, "prefix", prefix) || prefix != kHeadProtocolTag) {
        AppendBounded(buffer, "result=error&reason=invalid_prefix");
        return -1;
    }
    if (!GetNotificationValue(buffer, "handle", handle)) {
        AppendBounded(buffer, "result=error&reason=no_handle");
        return -1;
    }
    GetNotificationValue(buffer, "use_handle", useHandle);
    GetNotificationValue(buffer, "version", version);
    GetNotificationValue(buffer, "status", status);
    int h = AtoiSigned(handle);
    if (status == "initialized" || status == "removed") {
        int inUse = m_client->get_device_handle();
        if (inUse == -2 || inUse == h || !useHandle.empty())
            m_client->MapDeviceChannel(h, status != "removed");
    }
    Internal::HeadTrace("Device ID: " + std::to_string(h) + " (used " +
                        std::to_string(m_client->get_device_handle()) + "), version: " + version +
                        ", status: " + status + "\n");
    int value = StatusValue(status);
    if (value < 0)
        return 0;
    auto slots = m_client->NotificationSlots();
    for (int i = 0; i < kHeadNotificationSlots; ++i) {
        if (slots[i].window == 0)
            continue;
        Internal::HeadTrace("Notifying client window " + std::to_string(i) + "\n");
        platform::PostMessage(slots[i].window, slots[i].message, static_cast<std::uintptr_t>(value),
                              static_cast<std::intptr_t>(h));
    }
    return 0;
}
