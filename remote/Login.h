#pragma once
// Login and access rights of remote viewers, and the steps every remote request handler runs before
// its action. The login proves an account's password with a digest bound to a nonce issued to the
// client's address (webserver/LoginNonceTable.h); guests and the console log in without one.
//
// Session groups and the login results that name them: "admin" 0, "track" 1, "remotecontrol" 2,
// "video" 3, "guest" 4. Account groups map onto them, ignoring case: "tune" "admin", "track"
// "track", "move" "remotecontrol", "see" "video", anything else empty.
//
// consoleChannel: the request came on a channel proven to be the camera user's own (in-process, the
// command socket, an HTTP peer found to be the camera's user). Only then is "console" the console.
// Everything runs on the UI thread. Waits: those of the account store (remote/AccountStore.h).

#include "platform/WinTypes.h"

#include <string>

class IRemoteWindow;

// The session group of an account group; empty when it has none.
std::string MapAccountGroup(const std::string& accountGroup);

// CTransparentWnd::PHPLogin: 0 to 4 (the session group), -2 refused, -5 no entry free. A guest's
// user name gets its entry's index ("%02d"); session receives the entry's session id (not for the
// console); consoleSize "ConsoleSize=Small&". A user name holding "&", "=", 0x01 or another control
// character is refused: it would forge pairs of the reply. A guest's name keeps to letters, digits,
// blank, "_", "-" and ".", and a guest takes only its own guest entry (COnlineUserTable::FindGuest),
// else a new one, never another user's session of that name and address.
int PHPLogin(IRemoteWindow& window, std::string& user, const std::string& password, const std::string& client,
             const std::string& group, BOOL consoleChannel, std::string& session, std::string& consoleSize);

// 0 when an account of the user has a password whose login digest with a live nonce of the client
// matches (the nonce is spent; the account's group is then the account store's message), else the
// store's error code with its message. Digest and password never reach a trace or the log.
int CheckAccountLogin(const char* user, const char* digest, const char* client);

// CTransparentWnd::IsAccessAllowed: FALSE only for the group "guest" while guests are not allowed,
// unless user is "console" (a constant of the HTTP routes, never a request's text).
BOOL IsAccessAllowed(IRemoteWindow& window, const std::string& group, const std::string& user);

// CTransparentWnd::PHPGetGroup: 0 with the session's group written (the session is touched), -1
// without a session or access.
int PHPGetGroup(IRemoteWindow& window, const std::string& user, const std::string& client,
                BOOL consoleChannel, std::string& group);

// Session groups as a set, for the group a handler requires.
inline constexpr unsigned kGroupAdmin = 1;
inline constexpr unsigned kGroupTrack = 2;
inline constexpr unsigned kGroupRemoteControl = 4;
inline constexpr unsigned kGroupVideo = 8;
inline constexpr unsigned kGroupGuest = 16;
inline constexpr unsigned kAnyGroup = ~0u; // no group test (an empty group passes too)

struct RemoteRequest {
    std::string user;
    std::string client;
    BOOL consoleChannel = FALSE;
    // The applet's session id: the lookup falls back to it when user and address find nothing.
    const std::string* session = nullptr;
    // "console" for the HTTP control, viewpoint, live image and applet frame requests (a guest
    // session always passes there); empty for every other request.
    const char* accessUser = "";
    unsigned groups = kGroupAdmin; // the groups that may make the request
    BOOL poll = FALSE;             // the applet's status request
};

// The common steps: find the session, check access, check the group, touch the session. The
// session's index (0 for the console) with its group written, or -1 when the request fails.
int BeginRemoteRequest(IRemoteWindow& window, const RemoteRequest& request, std::string& group);
// The same for a request by user and address alone (no session id) that one of the groups may
// make: true when it may go on; group, when given, gets the session's group.
bool BeginGroupRequest(IRemoteWindow& window, const std::string& user, const std::string& client,
                       BOOL consoleChannel, unsigned groups = kGroupAdmin, std::string* group = nullptr);
