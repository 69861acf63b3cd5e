/*
 * Builds the text replies of the administrator's user lists and applies talk changes, each only
 * after BeginGroupRequest has accepted the caller. Both lists walk every slot of the window's
 * online-user table in index order and skip slots not in use. The online list also skips viewers
 * whose last poll is older than kOnlinePollAge. Login times in both lists come from LoginTimeText.
 */
#include "remote/UserListCommands.h"

#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteCommandWindow.h"

#include <ctime>

// Returns empty when the time cannot be turned into local time or formatted. The 64-byte buffer is
// more than the fixed-width asctime text needs.
std::string LoginTimeText(std::int64_t loginTime) {
    const std::time_t t = static_cast<std::time_t>(loginTime);
    std::tm local{};
    char text[64] = {};
    if (!localtime_r(&t, &local) || !asctime_r(&local, text))
        return std::string();
    std::string result = text;
    // asctime ends its text with a newline. Stripping it keeps the time on one line inside the <R>
    // markup.
    if (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}

BOOL PHPGetUserList(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                    BOOL consoleChannel, std::string& reply) {
    if (!BeginGroupRequest(window, user, client, consoleChannel))
        return FALSE;
    const COnlineUserTable& users = window.GetOnlineUsers();
    reply = "&users=";
    for (int i = 0; i < COnlineUserTable::kSlots; ++i) {
        const OnlineUserSlot& s = users.GetSlot(i);
        if (!s.inUse)
            continue;
        reply += s.userName + ":" + s.address + ":" + s.group + "#<R>" + LoginTimeText(s.loginTime) + "</R>#";
    }
    return TRUE;
}

BOOL PHPGetOnlineUsers(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                       BOOL consoleChannel, std::string& reply) {
    if (!BeginGroupRequest(window, user, client, consoleChannel))
        return FALSE;
    reply = std::string("&talk=") + (window.GetTalkEnabled() ? "yes" : "no");
    const std::int64_t now = COnlineUserTable::Now();
    std::string names = "&users=";
    std::string times = "&logintimes=";
    const COnlineUserTable& users = window.GetOnlineUsers();
    for (int i = 0; i < COnlineUserTable::kSlots; ++i) {
        const OnlineUserSlot& s = users.GetSlot(i);
        // Example with kOnlinePollAge 10: a slot last polled 10 s ago is listed, and one polled 11
        // s ago is not.
        if (!s.inUse || now - s.lastPoll > kOnlinePollAge)
            continue;
        names += s.userName + "@" + s.address + ":";
        times += LoginTimeText(s.loginTime) + "!";
    }
    reply += names + times;
    return TRUE;
}

BOOL PHPSetUserTalk(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                    BOOL consoleChannel, const std::string& first, const std::string& second) {
    if (!BeginGroupRequest(window, user, client, consoleChannel))
        return FALSE;
    if (second == "talk")
        window.SetTalkEnabled(first == "yes" ? 1 : 0);
    else
        window.GetOnlineUsers().SetTalk(first, second, FALSE, 1);
    return TRUE;
}
