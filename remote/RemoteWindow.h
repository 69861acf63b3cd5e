#pragma once
// What the login and the remote request handlers need of the camera's main window: its session
// table and the guest setting. The main window implements it.

#include "platform/WinTypes.h"

class COnlineUserTable;

class IRemoteWindow {
public:
    virtual ~IRemoteWindow() = default;

    virtual COnlineUserTable& GetOnlineUsers() = 0;
    // "HttpSvr\AllowGuests" is nonzero.
    virtual BOOL GuestsAllowed() = 0;
};
