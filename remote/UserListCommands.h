#pragma once
// The user lists and talk flags of the administrator's pages: who is logged in ("Gu"), who is
// watching now and whether voice talk is on ("Ga"), and switching talk on or off for everybody or
// allowing one viewer to talk ("Sa"). Each runs the common steps with the group "admin" first.
// On the UI thread.

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

class IRemoteCommandWindow;

// A viewer counts as online while its applet polled at most this many seconds ago (or later).
inline constexpr std::int64_t kOnlinePollAge = 10;

// "&users=" and, per session in use in index order, "name:address:group#<R>" login time "</R>#".
BOOL PHPGetUserList(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                    BOOL consoleChannel, std::string& reply);
// "&talk=yes|no&users=name@address:...&logintimes=time!...".
BOOL PHPGetOnlineUsers(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                       BOOL consoleChannel, std::string& reply);
// second == "talk": "VOIP\Enable" := 1 when first is exactly "yes", else 0. Otherwise the session
// of user first at address second gets its talk flag.
BOOL PHPSetUserTalk(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                    BOOL consoleChannel, const std::string& first, const std::string& second);

// The login time as lists show it: the C library's ctime text in local time without its line end.
std::string LoginTimeText(std::int64_t loginTime);
