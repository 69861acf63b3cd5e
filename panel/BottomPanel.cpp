/*
 * Builds the control strip along the bottom of the main window and turns each click into a message
 * posted to the main window. Create adds every button once and records it in m_buttons by control
 * id; Open and Collapse then only move the strip and switch which buttons show, and Relayout
 * repeats whichever of the two m_open names. Clicks reach OnButton through the message window
 * attached in Create, while the System menu is built anew each time it opens. Open and Collapse
 * both store the state in "BottomPanelOpen" and read "FullScreenMode" to decide whether the two
 * window buttons show.
 */
#include "panel/BottomPanel.h"

#include "common/Settings.h"
#include "panel/MyButton.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// ShowGroup shows and hides these eight together and dereferences Button(id) unchecked, so every
// id listed here must have been added by Create.
constexpr int kLayoutButtons[] = {IDC_1_VIDEO,    IDC_4_VIDEOS, IDC_9_VIDEOS, IDC_NXN_VIDEOS,
                                  IDC_1_3_VIDEOS, IDC_6_VIDEOS, IDC_8_VIDEOS, IDC_1_N_VIDEOS};

struct MenuItem {
    UINT id;
    const char* text;
};

// Menu order follows this table; BuildSystemMenu adds a separator after the voice call settings
// item and may swap the voice switch's text.
constexpr MenuItem kSystemMenu[] = {
    {ID_SELECT_CAMERA, "Select &Camera"},
    {ID_CHANGE_PASSWORD, "Set / &Change Password"},
    {ID_SETTINGS, "&Settings"},
    {ID_ENABLE_VOICE_CALL, "Enable Voice Call"},
    {ID_VOICE_CALL_SETTINGS, "Voice Call Settings..."},
    {ID_USER_GUIDE, "&User guide"},
    {ID_APP_ABOUT, "&About"},
    {ID_APP_EXIT, "&Exit"},
};

} // namespace

CBottomPanel::CBottomPanel(CSettings* settings, HWND mainWindow)
    : m_settings(settings), m_mainWindow(mainWindow) {}

CBottomPanel::~CBottomPanel() = default;

BOOL CBottomPanel::Create(QWidget* parent, const QRect& rect) {
    setParent(parent);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(68, 68, 68));
    setPalette(palette);
    setCursor(Qt::ArrowCursor);
    setGeometry(rect);
    m_rect = rect;
    // Buttons report through this message window, so without it no click would reach OnButton;
    // Create fails before adding any button. Every message other than WM_APP_BUTTON is answered
    // with 0.
    if (!m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return message == WM_APP_BUTTON ? OnButton(wParam, lParam) : 0;
        }))
        return FALSE;

    // The right-hand group is laid out from the right edge, each button one width left of its
    // neighbour: with a width of 800, minimize and restore share x 760 (only one of them shows),
    // and a 20-pixel restore puts minimize window at 740.
    const int right = rect.width();
    CMyButton* minimize =
        Add(IDC_MINIMIZE_CONTROL, "Minimize Control Window", 157, 155, 158, 156, right - 40, 1, true);
    CMyButton* restore =
        Add(IDC_RESTORE_CONTROL, "Restore Control Window", 161, 159, 162, 160, right - 40, 1, false);
    CMyButton* minimizeWindow = Add(IDC_MINIMIZE_WINDOW, "Minimize Window", 247, 246, 248, 249,
                                    restore->x() - restore->width(), 1, true);
    Add(IDC_WINDOWIZE, "Windowize", 312, 311, 310, 249, minimizeWindow->x() - minimizeWindow->width(), 1,
        true);
    (void)minimize;
    const int top = 0;
    const int left = 0;
    Add(IDC_SYSTEM, "System", 182, 181, 183, 184, left + 12, top + 10, true);
    int x = left + 120;
    CMyButton* last = nullptr;
    const struct {
        int id;
        const char* tip;
        UINT faces[4];
    } firstRow[] = {{IDC_1_VIDEO, "1 Video", {164, 163, 165, 164}},
                    {IDC_4_VIDEOS, "4 Videos", {167, 166, 168, 167}},
                    {IDC_9_VIDEOS, "9 Videos", {170, 169, 171, 170}},
                    {IDC_NXN_VIDEOS, "n Videos", {188, 187, 189, 188}}},
      secondRow[] = {{IDC_1_3_VIDEOS, "4 Videos", {173, 172, 174, 173}},
                     {IDC_6_VIDEOS, "6 Videos", {176, 175, 177, 176}},
                     {IDC_8_VIDEOS, "8 Videos", {179, 178, 180, 179}},
                     {IDC_1_N_VIDEOS, "n Videos", {191, 190, 192, 191}}};
    // Each button advances x by its own width plus a 10-pixel gap, so after this row x is where
    // Add Camera starts, 30 pixels lower.
    for (const auto& b : firstRow) {
        last = Add(b.id, b.tip, b.faces[0], b.faces[1], b.faces[2], b.faces[3], x, top + 7, true);
        x = last->x() + last->width() + 10;
    }
    CMyButton* add = Add(IDC_ADD_CAMERA, "Add Camera", 243, 242, 244, 243, x, top + 37, true);
    Add(IDC_RESUME_PASSWORD, "Resume Password", 272, 273, 273, 273, add->x() + add->width() + 10, top + 37,
        false);
    x = left + 120;
    // The second row starts again at x 120 and sits 12 pixels below the first, measured by the 1
    // Video button's height.
    const int secondY = top + 7 + Button(IDC_1_VIDEO)->height() + 12;
    for (const auto& b : secondRow) {
        last = Add(b.id, b.tip, b.faces[0], b.faces[1], b.faces[2], b.faces[3], x, secondY, true);
        x = last->x() + last->width() + 10;
    }
    show();
    return TRUE;
}

// The map keeps one pointer per id; adding an id a second time replaces the earlier entry.
CMyButton* CBottomPanel::Add(int id, const char* tooltip, UINT normal, UINT pressed, UINT hover, UINT mask,
                             int x, int y, bool shown) {
    auto* button = new CMyButton(tooltip);
    button->Create(this, normal, pressed, hover, mask, x, y, id, FALSE);
    button->setVisible(shown);
    m_buttons[id] = button;
    return button;
}

CMyButton* CBottomPanel::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

bool CBottomPanel::IsFullScreen() const {
    return m_settings && IsFullScreenMode(m_settings->GetDWord("FullScreenMode"));
}

void CBottomPanel::ShowGroup(bool shown) {
    Button(IDC_SYSTEM)->setVisible(shown);
    for (int id : kLayoutButtons)
        Button(id)->setVisible(shown);
    Button(IDC_ADD_CAMERA)->setVisible(shown);
}

// The strip shrinks to a 20-pixel box in the parent's bottom-right corner. Its width is restore's
// width, plus both window buttons in full screen, plus 5: three 20-pixel buttons give 65, placed
// at client.right() + 1 - 65.
void CBottomPanel::Collapse() {
    QWidget* parent = parentWidget();
    if (!parent || m_buttons.empty())
        return;
    const bool full = IsFullScreen();
    int width = Button(IDC_RESTORE_CONTROL)->width();
    if (full)
        width += Button(IDC_MINIMIZE_WINDOW)->width() + Button(IDC_WINDOWIZE)->width();
    Button(IDC_MINIMIZE_WINDOW)->setVisible(full);
    Button(IDC_WINDOWIZE)->setVisible(full);
    width += 5;
    const QRect client = parent->contentsRect();
    setGeometry(client.right() + 1 - width, client.bottom() + 1 - 20, width, 20);
    Button(IDC_RESTORE_CONTROL)->show();
    Button(IDC_MINIMIZE_CONTROL)->hide();
    ShowGroup(false);
    Button(IDC_RESUME_PASSWORD)->hide();
    m_open = false;
    if (m_settings)
        m_settings->SetDWord("BottomPanelOpen", 0, 0);
}

// Open spans the parent's full contents width at the height Create was given, flush with the
// bottom.
void CBottomPanel::Open() {
    QWidget* parent = parentWidget();
    if (!parent || m_buttons.empty())
        return;
    const QRect client = parent->contentsRect();
    setGeometry(client.left(), client.bottom() + 1 - m_rect.height(), client.width(), m_rect.height());
    Button(IDC_RESTORE_CONTROL)->hide();
    Button(IDC_MINIMIZE_CONTROL)->show();
    ShowGroup(true);
    // Only a user who chose not to be asked again has a password to resume.
    Button(IDC_RESUME_PASSWORD)->setVisible(m_settings && m_settings->GetDWord("DontBotherMe") == 1);
    const bool full = IsFullScreen();
    Button(IDC_MINIMIZE_WINDOW)->setVisible(full);
    Button(IDC_WINDOWIZE)->setVisible(full);
    m_open = true;
    if (m_settings)
        m_settings->SetDWord("BottomPanelOpen", 1, 0);
}

// Both branches recompute the geometry from the parent's current contents rect, so this re-fits
// the strip without changing its state.
void CBottomPanel::Relayout() {
    if (m_open)
        Open();
    else
        Collapse();
}

// The guard matters because Create's setGeometry fires a resize before any button exists. Resizes
// keep the group anchored to the strip's current width: in a 65-pixel collapsed box restore lands
// at x 25.
void CBottomPanel::PlaceRightButtons() {
    CMyButton* minimize = Button(IDC_MINIMIZE_CONTROL);
    CMyButton* restore = Button(IDC_RESTORE_CONTROL);
    CMyButton* minimizeWindow = Button(IDC_MINIMIZE_WINDOW);
    CMyButton* windowize = Button(IDC_WINDOWIZE);
    if (!minimize || !restore || !minimizeWindow || !windowize)
        return;
    minimize->move(width() - 40, 1);
    restore->setGeometry(minimize->x(), 1, minimize->width(), minimize->height());
    minimizeWindow->move(restore->x() - restore->width(), 1);
    windowize->move(minimizeWindow->x() - minimizeWindow->width(), 1);
}

void CBottomPanel::resizeEvent(QResizeEvent*) {
    PlaceRightButtons();
}

// This draws a 2-pixel bevel, light on the top and left and dark on the bottom and right. Starting
// at bottom() - 1 and right() - 1 covers the last two rows and columns.
void CBottomPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 2), QColor(120, 120, 120));
    painter.fillRect(QRect(r.left(), r.top(), 2, r.height()), QColor(120, 120, 120));
    painter.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), QColor(20, 20, 20));
    painter.fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), QColor(20, 20, 20));
}

void CBottomPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        ShowSystemMenu();
}

// This is a synchronous query, WM_APP_PANEL with 6; a nonzero answer means voice is on and the
// item reads "Disable Voice Call". Each action carries its command id in its data.
std::unique_ptr<QMenu> CBottomPanel::BuildSystemMenu() {
    auto menu = std::make_unique<QMenu>("System");
    const bool voice = platform::SendMessage(m_mainWindow, WM_APP_PANEL, 6, 0) != 0;
    for (const auto& item : kSystemMenu) {
        const char* text = item.id == ID_ENABLE_VOICE_CALL && voice ? "Disable Voice Call" : item.text;
        QAction* action = menu->addAction(text);
        action->setData(item.id);
        if (item.id == ID_VOICE_CALL_SETTINGS)
            menu->addSeparator();
    }
    return menu;
}

// A dismissed menu posts nothing; the menu is deleted when the pointer leaves scope.
void CBottomPanel::ShowSystemMenu() {
    std::unique_ptr<QMenu> menu = BuildSystemMenu();
    if (QAction* chosen = menu->exec(QCursor::pos()))
        platform::PostMessage(m_mainWindow, WM_COMMAND, chosen->data().toUInt(), 0);
}

// Only notification code 2 acts. The six fixed layouts send their id's offset from IDC_1_VIDEO, so
// they rely on the order of those ids. The two n-layouts send 100 and 101, Add Camera 200 and
// Resume Password 201.
LRESULT CBottomPanel::OnButton(WPARAM what, LPARAM id) {
    if (what != 2)
        return 0;
    switch (id) {
    // After the strip changes size, the main window is told with WM_APP_PANEL code 4.
    case IDC_MINIMIZE_CONTROL:
        Collapse();
        platform::PostMessage(m_mainWindow, WM_APP_PANEL, 4, 0);
        break;
    case IDC_RESTORE_CONTROL:
        Open();
        platform::PostMessage(m_mainWindow, WM_APP_PANEL, 4, 0);
        break;
    case IDC_MINIMIZE_WINDOW:
        platform::PostMessage(m_mainWindow, WM_APP_PANEL, 7, 0);
        break;
    case IDC_WINDOWIZE:
        platform::PostMessage(m_mainWindow, WM_APP_PANEL, 9, 0);
        break;
    case IDC_1_VIDEO:
    case IDC_4_VIDEOS:
    case IDC_9_VIDEOS:
    case IDC_1_3_VIDEOS:
    case IDC_6_VIDEOS:
    case IDC_8_VIDEOS:
        platform::PostMessage(m_mainWindow, WM_APP_LAYOUT, static_cast<WPARAM>(id - IDC_1_VIDEO), 0);
        break;
    case IDC_NXN_VIDEOS:
        platform::PostMessage(m_mainWindow, WM_APP_LAYOUT, 100, 0);
        break;
    case IDC_1_N_VIDEOS:
        platform::PostMessage(m_mainWindow, WM_APP_LAYOUT, 101, 0);
        break;
    case IDC_ADD_CAMERA:
        platform::PostMessage(m_mainWindow, WM_APP_LAYOUT, 200, 0);
        break;
    // The button hides itself at once; the next Open shows it again only while "DontBotherMe" is
    // 1.
    case IDC_RESUME_PASSWORD:
        Button(IDC_RESUME_PASSWORD)->hide();
        platform::PostMessage(m_mainWindow, WM_APP_LAYOUT, 201, 0);
        break;
    case IDC_SYSTEM:
        ShowSystemMenu();
        break;
    default:
        break;
    }
    return 0;
}
