// CTransparentWnd: what the remote users' handlers ask of the main window (IRemoteCommandWindow).

#include "camera/TransparentWnd.h"

#include "camera/OcelApp.h"

BOOL CTransparentWnd::GuestsAllowed() {
    return GetDWord("HttpSvr\\AllowGuests") ? TRUE : FALSE;
}

DWORD CTransparentWnd::GetTalkEnabled() {
    return GetDWord("VOIP\\Enable");
}

void CTransparentWnd::SetTalkEnabled(DWORD value) {
    SetDWord("VOIP\\Enable", value);
}

std::string CTransparentWnd::GetWebRoot() {
    std::string folder = GetString("HttpSvr\\Home");
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string CTransparentWnd::GetInstanceName() {
    return CurrentInstanceName();
}
