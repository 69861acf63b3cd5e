/*
 * Runs the notification thread's loop: a start command creates the client's named pipe, and each
 * client message on it is parsed and handled before the pipe is disconnected for the next one.
 * Each parsed notification first keeps the owning client's device channel in step, through
 * MapDeviceChannel, and then is posted to every registered window from a copy of the client's
 * slots. The only state shared with the client is the client pointer, which the destructor
 * outlives by stopping and waiting for the thread.
 */
#include "head/TiltraxClientThread.h"

#include "head/HeadChannel.h"
#include "head/HeadNotification.h"
#include "head/TiltraxSvcSvrClient.h"
#include "platform/Messages.h"

CTiltraxClientThread::CTiltraxClientThread(std::string pipeName, CTiltraxSvcSvrClient* client)
    : m_pipeName(std::move(pipeName)), m_client(client) {
    m_commandsEnabled = TRUE;
}

CTiltraxClientThread::~CTiltraxClientThread() {
    // Before the pipe name and the client pointer go; a slow end is waited for and reported.
    m_stop.Set();
    StopAndWaitForEnd();
}

DWORD CTiltraxClientThread::ThreadHandler() {
    const auto wait = [this](UINT& code, void*& param) { WaitCommandOrClient(code, param); };
    // Only the start and client-message codes are handled here; every other code is answered
    // Default and left to the base loop.
    RunCommandLoop(wait, {}, [this](UINT code, void*) {
        LoopReply reply = LoopReply::Handled;
        switch (code) {
        case CMD_START:
            // On success CMD_RUN is queued at the front, ahead of anything already waiting; on
            // failure the thread posts itself CMD_STOP.
            if (CreatePipe(m_pipeName, "Administrators")) {
                PostCommandFront(CMD_RUN);
            } else {
                Internal::HeadTrace("Unable to create named pipe!");
                PostCommand(CMD_STOP);
            }
            break;
        case CMD_CLIENT:
            ServeMessage();
            break;
        default:
            reply = LoopReply::Default;
            break;
        }
        // One message a client: the next wait is for a new one.
        if (m_open)
            m_pipe.Disconnect();
        return reply;
    });
    // Reached once the loop ends, so the pipe outlives every message served.
    ClosePipe();
    return 0;
}

int CTiltraxClientThread::OnMessage(char* buffer) {
    Internal::HeadTrace("Received notification from Tiltrax Service\n");
    HeadNotification notification;
    std::string refusal;
    // A rejected message gets the refusal reason appended to its own buffer and is neither mapped
    // nor posted.
    if (!ParseHeadNotification(buffer, notification, refusal)) {
        AppendBounded(buffer, refusal);
        return -1;
    }
    const int h = notification.handle;
    const std::string& status = notification.status;
    // Only these two statuses touch the device channel. Example: device 3 in use and "removed" for
    // handle 3 gives MapDeviceChannel(3, false), which closes the channel; "initialized" would
    // reopen it.
    if (status == "initialized" || status == "removed") {
        int inUse = m_client->get_device_handle();
        if (inUse == -2 || inUse == h || notification.useHandle)
            m_client->MapDeviceChannel(h, status != "removed");
    }
    Internal::HeadTrace("Device ID: " + std::to_string(h) + " (used " +
                        std::to_string(m_client->get_device_handle()) +
                        "), version: " + notification.version + ", status: " + status + "\n");
    // A negative status value is posted to no window, though the channel step above has already
    // run.
    if (notification.statusValue < 0)
        return 0;
    // The copy is taken under the client's slot lock, so posting below holds no lock.
    auto entries = m_client->NotificationSlots();
    for (int i = 0; i < kHeadNotificationSlots; ++i) {
        if (entries[i].window == 0)
            continue;
        Internal::HeadTrace("Notifying client window " + std::to_string(i) + "\n");
        platform::PostMessage(entries[i].window, entries[i].message,
                              static_cast<std::uintptr_t>(notification.statusValue),
                              static_cast<std::intptr_t>(h));
    }
    return 0;
}
