/*
 * Carries out login, group lookup and the shared gate that remote requests pass before their
 * action, all against the window's COnlineUserTable. PHPLogin checks the name first. It then
 * answers the console at once, or gives a guest its own entry. Otherwise it proves the account
 * through CheckAccountLogin, maps the group that CheckAccountLogin leaves as the account store's
 * message, and finds or adds the session entry. BeginRemoteRequest finds the session by user and
 * address, or by session id, then applies the access test and the group bit test, and only then
 * touches the session through whichever lookup found it.
 */
#include "remote/Login.h"

#include "common/Helpers.h"
#include "common/SkeyraLog.h"
#include "remote/AccountStore.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteWindow.h"
#include "webserver/LoginNonceTable.h"

#include <QLoggingCategory>

#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcLogin, "corvanta.remote.login", QtWarningMsg)

// A name that could end a pair of the "&"-joined replies or forge a field of the command socket.
bool IsUnsafeName(const std::string& user) {
    // Bytes are taken as unsigned, so bytes 0x80 and above pass while 0x00 to 0x1F and 0x7F fail;
    // an empty name passes.
    for (unsigned char c : user)
        if (c == '&' || c == '=' || c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Guest names are free text that the administrator's user lists show: letters, digits, blank, "_",
// "-" and "." only, nothing of the lists' separators or markup.
bool IsGuestName(const std::string& user) {
    for (unsigned char c : user)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
              c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// An unknown or empty group gives 0, which fails every group test except kAnyGroup, since that
// value skips the test entirely.
unsigned GroupBit(const std::string& group) {
    if (group == "admin")
        return kGroupAdmin;
    if (group == "track")
        return kGroupTrack;
    if (group == "remotecontrol")
        return kGroupRemoteControl;
    if (group == "video")
        return kGroupVideo;
    if (group == "guest")
        return kGroupGuest;
    return 0;
}

} // namespace

std::string MapAccountGroup(const std::string& accountGroup) {
    // Case is folded first, so "TUNE" maps like "tune"; anything unmapped becomes empty.
    const std::string group = AsciiLower(accountGroup);
    if (group == "tune")
        return "admin";
    if (group == "track")
        return "track";
    if (group == "move")
        return "remotecontrol";
    if (group == "see")
        return "video";
    return "";
}

int PHPLogin(IRemoteWindow& window, std::string& user, const std::string& password, const std::string& client,
             const std::string& group, BOOL consoleChannel, std::string& session, std::string& consoleSize) {
    COnlineUserTable& users = window.GetOnlineUsers();
    // The name test comes before the console and guest paths, so it holds for all of them.
    if (IsUnsafeName(user))
        return -2;
    const bool console = consoleChannel && user == "console";
    // A password is needed only for an account login; an empty user, the console on its channel
    // and the literal "guest" pass this check without one.
    if (!user.empty() && !console && user != "guest" && password.empty())
        return -2;
    // Set before the console test, so every result from here on carries it.
    consoleSize = "ConsoleSize=Small&";
    // The console is answered 2 here, without an entry or session text.
    if (users.IsConsole(user, client, consoleChannel))
        return 2;

    // The guest path needs a name holding "guest" (such as "guest" or "myguest"), a requested
    // group "guest" and guests allowed; otherwise the name goes through the account login.
    if (user.find("guest") != std::string::npos && group == "guest" && window.GuestsAllowed()) {
        if (!IsGuestName(user))
            return -2;
        // Only the guest's own entry, never another user's session of that name and address (every
        // local user shares 127.0.0.1, every host behind a NAT its address).
        int index = users.FindGuest(user, client);
        if (index < 0)
            index = users.AddGuest(user, client);
        if (index < 0)
            return -5;
        // The caller's name becomes the entry's name, e.g. "guest" placed in entry 3 becomes
        // "guest03".
        user = users.GetSlot(index).userName;
        session = users.GetSessionText(index);
        return 4;
    }

    // Must run before GetAccountStoreMessage: on success it leaves the account's group as the
    // store message.
    if (CheckAccountLogin(user.c_str(), password.c_str(), client.c_str()) != 0)
        return -2;
    std::string accountGroup;
    GetAccountStoreMessage(accountGroup);
    const std::string mapped = MapAccountGroup(accountGroup);
    std::string found;
    // An existing entry is reused with its stored group; mapped is written only into a new entry.
    int index = users.Find(user, client, consoleChannel, found);
    if (index < 0)
        index = users.Add(user, client, consoleChannel, mapped);
    if (index < 0)
        return -5;
    session = users.GetSessionText(index);
    // The requested group can lower the answer, never raise it: mapped "track" with requested
    // "admin" falls through to 3, and so does any mapping other than admin, track or
    // remotecontrol.
    if (mapped == "admin")
        return 0;
    if (mapped == "track" && group != "admin")
        return 1;
    if (mapped == "remotecontrol" && group != "admin" && group != "track")
        return 2;
    return 3;
}

int CheckAccountLogin(const char* user, const char* digest, const char* client) {
    // Only the escaped user and address are traced, and only at debug level.
    qCDebug(lcLogin, "Login: %s, IP: %s", CSkeyraLog::Escape(user ? user : "").c_str(),
            CSkeyraLog::Escape(client ? client : "").c_str());
    if (int rc = CheckAccountArguments({user, digest}); rc != 0)
        return rc;
    std::vector<AccountRecord> records(kMaxAccounts);
    const int accounts = ParseAccountList(records.data());
    // A negative parse result is returned unchanged as the error code.
    if (accounts < 0)
        return accounts;
    const std::string address = client ? client : "";
    for (int i = 0; i < accounts; ++i) {
        const AccountRecord& r = records[static_cast<std::size_t>(i)];
        // When the digest does not match, the loop goes on to later records with the same ID; the
        // first record that matches wins.
        if (r.UserID == user && TheLoginNonceTable().CheckDigest(address, user, r.Password, digest))
            return SetAccountStoreMessage(0, r.Group.c_str());
    }
    return SetAccountStoreMessage(1, "Wrong user ID or password.");
}

BOOL IsAccessAllowed(IRemoteWindow& window, const std::string& group, const std::string& user) {
    // Example: group "guest" with guests off gives FALSE for user "" and TRUE for "console"; every
    // other group gives TRUE.
    return group == "guest" && !window.GuestsAllowed() && user != "console" ? FALSE : TRUE;
}

int PHPGetGroup(IRemoteWindow& window, const std::string& user, const std::string& client,
                BOOL consoleChannel, std::string& group) {
    COnlineUserTable& users = window.GetOnlineUsers();
    if (users.Find(user, client, consoleChannel, group) < 0)
        return -1;
    // The empty user means a guest session is refused while guests are off.
    if (!IsAccessAllowed(window, group, ""))
        return -1;
    // With poll FALSE, only the last access time moves.
    users.Touch(user, client, consoleChannel, FALSE);
    return 0;
}

int BeginRemoteRequest(IRemoteWindow& window, const RemoteRequest& request, std::string& group) {
    COnlineUserTable& users = window.GetOnlineUsers();
    std::string found;
    bool bySession = false;
    int index = users.Find(request.user, request.client, request.consoleChannel, found);
    // The fallback runs only when a session id was given; bySession then makes the touch use the
    // same lookup that found the entry.
    if (index < 0 && request.session) {
        index = users.FindBySession(request.user, *request.session, found);
        bySession = true;
    }
    if (index < 0)
        return -1;
    if (!IsAccessAllowed(window, found, request.accessUser ? request.accessUser : ""))
        return -1;
    // Example: found "video" (bit 8) against groups kGroupAdmin|kGroupTrack (3) gives 0, so the
    // request is refused.
    if (request.groups != kAnyGroup && (GroupBit(found) & request.groups) == 0)
        return -1;
    // The touch comes after every check, so a refused request never keeps a session alive.
    if (bySession)
        users.TouchBySession(request.user, *request.session, request.poll);
    else
        users.Touch(request.user, request.client, request.consoleChannel, request.poll);
    group = found;
    return index;
}

bool BeginGroupRequest(IRemoteWindow& window, const std::string& user, const std::string& client,
                       BOOL consoleChannel, unsigned groups, std::string* group) {
    // The other fields keep their defaults: no session id, accessUser "" and poll FALSE.
    RemoteRequest request;
    request.user = user;
    request.client = client;
    request.consoleChannel = consoleChannel;
    request.groups = groups;
    std::string found;
    if (BeginRemoteRequest(window, request, found) < 0)
        return false;
    if (group)
        *group = found;
    return true;
}
