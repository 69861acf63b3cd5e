// The panel link of the main window: the records it sends to the panel's cell that started it, the
// records it takes from that cell, and the rights request.
#include "camera/TransparentWnd.h"

#include "camera/CommandLine.h"
#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/WDMVideo.h"
#include "common/Helpers.h"
#include "common/PanelCommandBlock.h"
#include "common/RightsRequest.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include <cstdio>
#include <cstring>

LRESULT CTransparentWnd::SendPanelCommand(int code, const std::string& text) {
    PanelCommandBlock block;
    InitPanelCommandBlock(block);
    block.code = code;
    SetPanelText(block, text);
    // Bounded: a cell that hangs must not hold the camera's user interface.
    return SendPanelCommandBlock(m_parentWindow, GetSafeHwnd(), block, kPanelReplyWaitMs);
}

BOOL CTransparentWnd::SendPortToParent() {
    // The cell logs in on the port it is told: a port the web server does not listen on (another
    // program holds it) is not told.
    const int port = static_cast<int>(GetDWord("HttpSvr\\Port"));
    if (!m_servers->IsHttpListeningOn(port))
        return FALSE;
    if (SendPanelCommand(kPanelPort, std::to_string(port)) != 0)
        return TRUE;
    platform::MessageBox(0, "Cannot communicate with the parent window (3)!", kLumivueTitle, MB_OK);
    return FALSE;
}

BOOL CTransparentWnd::SendEnableZoomToParent() {
    const bool usable = GetDWord("Zoom\\DigitalEnabled") != 0 || GetZoomCount() != 1;
    if (SendPanelCommand(kPanelZoomUsable, std::string(1, usable ? '\1' : '\0')) != 0)
        return TRUE;
    platform::MessageBox(0, "Cannot communicate with the parent window (4)!", kLumivueTitle, MB_OK);
    return FALSE;
}

BOOL CTransparentWnd::SendFullScreenStatusToParent() {
    if (SendPanelCommand(kPanelFullScreen, std::string(1, IsFullScreen() ? '\1' : '\0')) != 0)
        return TRUE;
    platform::MessageBox(0, "Cannot communicate with the parent window (5)!", kLumivueTitle, MB_OK);
    return FALSE;
}

void CTransparentWnd::TellCellOfUserQuit() {
    // No answer changes anything: the quit goes on.
    SendPanelCommand(PanelCodeValue(PanelCode::UserQuit), "");
}

LRESULT CTransparentWnd::OnSetKillFocus(WPARAM wParam, LPARAM) {
    if (SendPanelCommand(kPanelFocus, wParam ? "set_focus" : "kill_focus") == 0)
        platform::MessageBox(0, "Cannot communicate with the parent window (1)!", kLumivueTitle, MB_OK);
    return 0;
}

LRESULT CTransparentWnd::OnCopyData(WPARAM wParam, LPARAM lParam) {
    if (!m_ready)
        return 0;
    const PanelCommandBlock* block = ReadPanelCommandBlock(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    if (!block)
        return 0;
    // wParam is only what the sender says it is: the process that really sent the record must own
    // the parent window it names.
    const HWND sender = static_cast<HWND>(wParam);
    const std::int32_t senderPid = platform::MessageSenderPid();
    if (sender == 0 || sender != m_parentWindow || senderPid == 0 ||
        platform::GetWindowProcessId(sender) != senderPid)
        return 0;

    switch (block->code) {
    case kPanelGreeting:
        // The parent stays what it is (the sender is the parent).
        PutDisplayIntoParent();
        return 1;
    case kPanelNothing:
        return 1;
    case kPanelMenu:
        platform::PostMessage(GetSafeHwnd(), RegMsg("LOGOBUTTON_CLICKED"), 0, 0);
        return 1;
    case kPanelStop:
        OnClose(0, 0);
        return 1;
    case kPanelActivate:
        if (CWDMVideo* video = GetVideoWindow())
            video->setFocus(Qt::OtherFocusReason);
        return 1;
    case kPanelSettings: {
        std::int32_t owner = 0;
        std::memcpy(&owner, block->text, sizeof owner);
        // Without an owner the sheet asks for the rights first.
        OpenSettings(nullptr, static_cast<HWND>(owner));
        return 1;
    }
    case kPanelResetFullScreen:
        std::fputs("p2c_reset_fullscreen_flag\n", stdout);
        std::fflush(stdout);
        SetDWord("VideoDriver\\FullScreen", 0);
        return 0;
    case kPanelToggleFullScreen:
        ToggleFullScreen();
        return 0;
    default:
        return 0;
    }
}

BOOL CTransparentWnd::RequestRights() {
    RightsRequest request;
    request.to = m_parentWindow;
    request.from = GetSafeHwnd();
    request.text = std::to_string(GetDisplayWindow() ? GetDisplayWindow()->GetSafeHwnd() : 0);
    request.caption = kLumivueTitle;
    request.replyWaitMs = kPanelReplyWaitMs;
    return ::RequestRights(request);
}

int CTransparentWnd::WaitForEvents(platform::CNamedEvent& granted, platform::CNamedEvent& refused) {
    return WaitForRights(granted, refused, m_parentWindow);
}

BOOL CTransparentWnd::ReadParentHandle() {
    std::string value;
    if (!GetCommandLineValue("ph=", value))
        return FALSE;
    m_parentWindow = AtoiSigned(value);
    return TRUE;
}
