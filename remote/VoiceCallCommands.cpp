#include "remote/VoiceCallCommands.h"

#include "common/Clock.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteCommandWindow.h"
#include "remote/VocalixThread.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

BOOL PHPVoiceCall(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                  BOOL consoleChannel, const std::string& udpPort, BOOL start) {
    if (!BeginGroupRequest(window, user, client, consoleChannel, kGroupAdmin | kGroupTrack))
        return FALSE;
    CVocalixThread& thread = window.GetVocalixThread();
    // Started unless alive: a thread that is alive but not running yet is still looking for the
    // service and gets the commands below when it runs (a second start would be refused).
    if (!thread.IsAlive()) {
        thread.SetOwner(&window, 0);
        try {
            thread.Start();
        } catch (const CThreadException&) {
            return FALSE; // no thread could be made: nothing will answer the call
        }
    }
    thread.PostCommand(CVocalixThread::CMD_HANGUP);
    if (start) {
        // No digits read as port 0; a number out of range is cut to the int range.
        const long long port = std::strtoll(udpPort.c_str(), nullptr, 10);
        thread.SetPeer(
            client, static_cast<int>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, port))));
        thread.PostCommand(CVocalixThread::CMD_CALL);
    }
    return TRUE;
}

BOOL PHPSetTalkButton(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                      BOOL consoleChannel, BOOL on) {
    std::string group;
    if (window.GetOnlineUsers().Find(user, client, consoleChannel, group) < 0)
        return FALSE;
    if (!IsAccessAllowed(window, group, ""))
        return FALSE;
    window.SetTalkButtonRequest(on ? 1 : 2);
    return TRUE;
}

int WaitForVoicePort(IRemoteCommandWindow& window) {
    const CVocalixThread& thread = window.GetVocalixThread();
    for (int i = 0; i < kVoicePortPolls && thread.GetVoicePort() == 0; ++i)
        TheClock().Sleep(kVoicePortPollMs);
    return thread.GetVoicePort();
}
