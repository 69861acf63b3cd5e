/*
 * Builds the window's layout pop-up menus and sends every command id to its handler. Layout ids
 * are looked up in two constant tables, and their rows, columns and type reach the layout through
 * OnLayoutCommand, which always ends in Relayout. Other ids go through a switch, several of them
 * behind a rights check. The voice-call object is made on first use by either voice handler and
 * kept in m_voiceCall for later commands.
 */
#include "common/Settings.h"
#include "panel/AboutDlg.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/UserGuide.h"
#include "platform/DataRoot.h"
#include "platform/MessageBox.h"

#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace {

// One menu entry: the command id, the menu text, and the rows, columns and type handed to the
// layout when the entry is chosen.
struct LayoutCommand {
    UINT id;
    const char* text;
    int rows;
    int cols;
    int type;
};

// Ids after ID_LAYOUT_4X4 are taken as consecutive offsets from it. The ROWS x COLUMNS entry
// carries zeros because its size is asked for when it is chosen.
constexpr LayoutCommand kNxNMenu[] = {
    {ID_LAYOUT_1X2, "1 x 2", 1, 2, 0},
    {ID_LAYOUT_2X3, "2 x 3", 2, 3, 0},
    {ID_LAYOUT_3X4, "3 x 4", 3, 4, 0},
    {ID_LAYOUT_4X4, "4 x 4", 4, 4, 0},
    {ID_LAYOUT_4X4 + 1, "5 x 5", 5, 5, 0},
    {ID_LAYOUT_4X4 + 2, "6 x 6", 6, 6, 0},
    {ID_LAYOUT_4X4 + 3, "7 x 7", 7, 7, 0},
    {ID_LAYOUT_4X4 + 4, "8 x 8", 8, 8, 0},
    {ID_LAYOUT_ROWS_COLS, "ROWS x COLUMNS", 0, 0, 0},
};

// Every entry here uses type 2 with a square grid; for example, ID_LAYOUT_1_13 sets 7 rows and 7
// columns.
constexpr LayoutCommand kBigSmallMenu[] = {
    {ID_LAYOUT_1_9, "1 big 09 small", 5, 5, 2},  {ID_LAYOUT_1_11, "1 big 11 small", 6, 6, 2},
    {ID_LAYOUT_1_13, "1 big 13 small", 7, 7, 2}, {ID_LAYOUT_1_15, "1 big 15 small", 8, 8, 2},
    {ID_LAYOUT_1_17, "1 big 17 small", 9, 9, 2},
};

// Searches both tables in turn, NxN first. A nullptr result means the id is not a layout command,
// and OnCommand falls through to its switch.
const LayoutCommand* FindLayoutCommand(UINT id) {
    for (const auto& c : kNxNMenu)
        if (c.id == id)
            return &c;
    for (const auto& c : kBigSmallMenu)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

// The value 266 selects the NxN table and its title; any other value gives the big-and-small
// table. Each action's data holds the command id that PopupLayoutMenu reads back.
std::unique_ptr<QMenu> CMyFullScreenWindow::BuildLayoutMenu(int menu) {
    auto popup = std::make_unique<QMenu>(menu == 266 ? "NxN Layout" : "1 + N + N-1 Layout");
    auto add = [&](const auto& table) {
        for (const auto& c : table)
            popup->addAction(c.text)->setData(c.id);
    };
    if (menu == 266)
        add(kNxNMenu);
    else
        add(kBigSmallMenu);
    return popup;
}

void CMyFullScreenWindow::PopupLayoutMenu(int menu) {
    std::unique_ptr<QMenu> popup = BuildLayoutMenu(menu);
    // Right-aligned at the cursor.
    const QPoint at = QCursor::pos() - QPoint(popup->sizeHint().width(), 0);
    // A dismissed menu returns no action and nothing runs. A chosen action is dispatched exactly
    // like any other command.
    if (QAction* chosen = popup->exec(at))
        OnCommand(chosen->data().toUInt());
}

void CMyFullScreenWindow::OnLayoutCommand(int rows, int cols, int type) {
    m_parts.layout->SetRowsCols(rows, cols);
    m_parts.layout->SetType(type);
    Relayout();
}

void CMyFullScreenWindow::OnCommand(UINT id) {
    if (const LayoutCommand* layout = FindLayoutCommand(id)) {
        if (id != ID_LAYOUT_ROWS_COLS) {
            OnLayoutCommand(layout->rows, layout->cols, layout->type);
            return;
        }
        // SelectRowsCols fills these only when it returns true, so a cancelled choice leaves the
        // layout as it was. The chosen size always uses type 0.
        int rows = 0;
        int cols = 0;
        if (m_parts.layout->SelectRowsCols(rows, cols))
            OnLayoutCommand(rows, cols, 0);
        return;
    }
    switch (id) {
    case ID_SELECT_CAMERA:
        OnChooseCamera();
        break;
    case ID_CHANGE_PASSWORD:
        // The gate asks for the login itself: a login that reset the password shows no second dialog.
        m_parts.gate->OnChangePassword();
        ShowResumePassword();
        break;
    case ID_SETTINGS:
        if (CheckRights(IRightsGate::kNoGroup))
            OpenSettingsSheet(0);
        break;
    case ID_ENABLE_VOICE_CALL:
        if (CheckRights(IRightsGate::kNoGroup))
            OnEnableVoiceCall();
        break;
    case ID_VOICE_CALL_SETTINGS:
        if (CheckRights(IRightsGate::kNoGroup))
            OnVoiceCallSettings();
        break;
    case ID_USER_GUIDE:
        OnUserGuide();
        break;
    case ID_APP_ABOUT:
        OnAbout();
        break;
    case ID_APP_EXIT:
        if (!CheckRights(IRightsGate::kNoGroup))
            break;
        // Exit also needs a Yes in the confirmation box before GotoCaribbean starts the shutdown.
        if (platform::MessageBox(GetSafeHwnd(), "Are you sure you want to quit?", "Question",
                                 MB_YESNO | MB_ICONQUESTION) == IDYES)
            GotoCaribbean();
        break;
    default:
        break;
    }
}

void CMyFullScreenWindow::OnChooseCamera() {
    m_parts.layout->ChooseCamera();
}

void CMyFullScreenWindow::OnUserGuide() {
    // Only the desktop's opener: no command line is ever built from stored text.
    const std::string guide = FindUserGuide(platform::DataRoot());
    if (!guide.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(guide)));
}

void CMyFullScreenWindow::OnAbout() {
    CAboutDlg about(QString::fromStdString(m_title), this);
    about.exec();
}

void CMyFullScreenWindow::OnEnableVoiceCall() {
    // The object is created once, on first use, and shared with OnVoiceCallSettings. With no
    // factory, or when Create gives nothing, the error box is shown and the method returns.
    if (!m_voiceCall && m_parts.voiceFactory)
        m_voiceCall = m_parts.voiceFactory->Create();
    if (!m_voiceCall) {
        platform::MessageBox(GetSafeHwnd(), "Cannot enable Voice Call!", "Gridvue", MB_OK);
        return;
    }
    // Works as a toggle: when VoIP reports enabled it is disabled, otherwise it is enabled. The
    // layout's voice buttons follow only when EnableVoIp returns S_OK.
    if (m_voiceCall->IsVoIpEnabled() == S_OK) {
        if (m_voiceCall->EnableVoIp(0) == S_OK)
            m_parts.layout->EnableVoiceButtons(FALSE);
    } else if (m_voiceCall->EnableVoIp(1) == S_OK) {
        m_parts.layout->EnableVoiceButtons(TRUE);
    }
}

void CMyFullScreenWindow::OnVoiceCallSettings() {
    if (!m_voiceCall && m_parts.voiceFactory)
        m_voiceCall = m_parts.voiceFactory->Create();
    if (!m_voiceCall) {
        platform::MessageBox(GetSafeHwnd(), "Cannot get Voice Settings!", "Gridvue", MB_OK);
        return;
    }
    m_voiceCall->ShowSettings(GetSafeHwnd());
}
