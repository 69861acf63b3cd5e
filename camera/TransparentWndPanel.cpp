// The panel link of the main window: the records it sends to the panel's cell that started it, the
// records it takes from that cell, and the rights request.
#include "camera/TransparentWnd.h"

#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "camera/PanelCommandBlock.h"
#include "camera/RegisteredMessages.h"
#include "camera/WDMVideo.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kGrantedEvent = "F58F50E1-76DA-4b0b-9FE7-8E235AA287EE";
constexpr const char* kRefusedEvent = "F58F50E1-76DA-4b0b-8FE7-8E235AA287EE";
// Held while one request waits for the panel's answer: the two events carry no request of their
// own, so only one request of all the panel's programs may wait at a time.
constexpr const char* kRightsRequestMutex = "Corvanta Rights Request";

} // namespace

LRESULT CTransparentWnd::SendPanelCommand(int code, const std::string& text) {
    PanelCommandBlock block;
    InitPanelCommandBlock(block);
    block.code = code;
    SetPanelText(block, text);
    // Bounded: a cell that hangs must not hold the camera's user interface.
    return SendPanelCommandBlock(m_parentWindow, GetSafeHwnd(), block, kPanelReplyWaitMs);
}

BOOL CTransparentWnd::SendPortToParent() {
    if (SendPanelCommand(kPanelPort, std::to_string(static_cast<int>(GetDWord("HttpSvr\\Port")))) != 0)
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
    if (SendPanelCommand(kPanelFullScreen, std::string(1, m_fullScreen ? '\1' : '\0')) != 0)
        return TRUE;
    platform::MessageBox(0, "Cannot communicate with the parent window (5)!", kLumivueTitle, MB_OK);
    return FALSE;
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
        if (m_video)
            m_video->setFocus(Qt::OtherFocusReason);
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

void CTransparentWnd::PutDisplayIntoParent() {
    // The cell took the display window into itself when it was greeted; the camera can only show
    // it there again.
    if (IsVideoReady() && m_display)
        m_display->Show(1);
}

BOOL CTransparentWnd::RequestRights() {
    // A request while one waits (a command run during the wait, another camera, the player) is
    // refused at once and not sent: the panel's answer could not be told apart.
    if (m_rightsPending)
        return FALSE;
    platform::CNamedMutex request;
    if (request.Create(kRightsRequestMutex) != ERROR_SUCCESS)
        return FALSE;
    const DWORD taken = request.Lock(0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED)
        return FALSE;
    m_rightsPending = true;
    struct Pending {
        CTransparentWnd& window;
        platform::CNamedMutex& request;
        ~Pending() {
            window.m_rightsPending = false;
            request.Unlock();
        }
    } pending{*this, request};

    platform::CNamedEvent granted, refused;
    if (granted.Create(kGrantedEvent, true, false) != ERROR_SUCCESS ||
        refused.Create(kRefusedEvent, true, false) != ERROR_SUCCESS) {
        platform::MessageBox(0, "Cannot create event!", kLumivueTitle, MB_OK);
        return FALSE;
    }
    // An answer left set from an earlier request must not decide this one.
    granted.Reset();
    refused.Reset();
    if (SendPanelCommand(kPanelRights, std::to_string(m_display ? m_display->GetSafeHwnd() : 0)) !=
        kRightsAccepted)
        return FALSE;
    return WaitForEvents(granted, refused) == kRightsGranted ? TRUE : FALSE;
}

int CTransparentWnd::WaitForEvents(platform::CNamedEvent& granted, platform::CNamedEvent& refused) {
    platform::CNamedEvent* events[] = {&granted, &refused};
    switch (platform::CNamedEvent::WaitAnyPumping(events, INFINITE)) {
    case WAIT_OBJECT_0:
        granted.Reset();
        return kRightsGranted;
    case WAIT_OBJECT_0 + 1:
        refused.Reset();
        return kRightsRefused;
    default:
        // The program quits (its cell went, or asked it to stop): no answer will be taken.
        return kRightsRefused;
    }
}
