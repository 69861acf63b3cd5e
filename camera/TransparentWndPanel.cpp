// The records the main window sends to the panel's cell that started it.
#include "camera/TransparentWnd.h"

#include "camera/OcelApp.h"
#include "camera/PanelCommandBlock.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"

LRESULT CTransparentWnd::SendPanelCommand(int code, const std::string& text) {
    PanelCommandBlock block;
    InitPanelCommandBlock(block);
    block.code = code;
    SetPanelText(block, text);
    COPYDATASTRUCT data{kPanelCommandData, sizeof block, &block};
    DWORD_PTR result = 0;
    // Bounded: a cell that hangs must not hold the camera's user interface.
    if (!platform::SendMessageTimeout(m_parentWindow, WM_COPYDATA, static_cast<WPARAM>(GetSafeHwnd()),
                                      reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, kPanelReplyWaitMs,
                                      &result))
        return 0;
    return static_cast<LRESULT>(result);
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
