/*
 * Builds and arranges the main window: the menus, the play panel, the video view bound to that
 * panel, and the search bar when the parts supply one. These sit in fixed bands that follow the
 * dialog's size. The panel's frameSizeChanged signal drives OnFrameSize, which grows the window
 * beyond its starting size by as much as the frame exceeds 320 by 240. A message window is
 * attached at construction and detached in the destructor, and it routes messages to WindowProc.
 */
#include "player/ScrubviewDlg.h"

#include "platform/Messages.h"
#include "player/AboutDlg.h"
#include "player/MySliderCtrl.h"
#include "player/PlayPanel.h"
#include "player/SurVideo2.h"

#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>

namespace {

constexpr int kMargin = 10;
constexpr int kPanelHeight = 75;
constexpr int kSearchBarHeight = 55;

} // namespace

CScrubviewDlg::CScrubviewDlg(const std::string& instance, PlayerParts parts) : m_parts(std::move(parts)) {
    setObjectName("Replayo");
    setWindowTitle("Replayo");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setSizeGripEnabled(true);
    resize(kMinWidth, 520);
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    // Without an instance name no message is registered, so WindowProc answers 0 to everything.
    if (!instance.empty())
        m_instanceMessage = platform::RegisterWindowMessage(instance);

    m_menu = new QMenuBar(this);
    QMenu* file = m_menu->addMenu("&File");
    file->addAction("&Save as AVI", this, &CScrubviewDlg::OnExportAvi);
    file->addSeparator();
    file->addAction("E&xit", this, &QDialog::reject);
    QMenu* help = m_menu->addMenu("&Help");
    help->addAction("&About Replayo", this, &CScrubviewDlg::OnAbout);

    m_panel = new CPlayPanel(this);
    m_panel->SetPrinter(m_parts.printer);
    m_view = new CSurVideo2(this, m_panel);
    if (m_parts.searchBar) {
        // The factory may return null, in which case the band for the search bar stays empty.
        m_searchBar = m_parts.searchBar(this, *m_panel);
        m_searchBarWidget = m_searchBar ? m_searchBar->Widget() : nullptr;
    }
    // The base size is taken after the initial resize, so it is 482 by 520, before any frame has
    // been drawn.
    m_base = size();
    setMinimumSize(kMinWidth, kMinHeight);
    LayOut();
    m_panel->SetView(m_view);
    connect(m_panel, &CPlayPanel::frameSizeChanged, this, &CScrubviewDlg::OnFrameSize);
    m_panel->Slider()->setFocus();
}

CScrubviewDlg::~CScrubviewDlg() {
    m_window.Detach();
}

LRESULT CScrubviewDlg::WindowProc(UINT message, WPARAM, LPARAM) {
    // The instance's message: the answer tells the asker that this player is the instance.
    if (m_instanceMessage != 0 && message == m_instanceMessage)
        return static_cast<LRESULT>(m_instanceMessage);
    return 0;
}

// With a 20-pixel menu and a 520-pixel window, 500 pixels remain: the panel sits at y=435, the
// search bar at y=30, and the view at y=87 with a height of 348.
void CScrubviewDlg::LayOut() {
    const int top = m_menu ? m_menu->sizeHint().height() : 0;
    const int width = this->width();
    const int height = this->height() - top;
    m_menu->setGeometry(0, 0, width, top);
    m_panel->setGeometry(kMargin, top + height - 85, width - 2 * kMargin, kPanelHeight);
    if (m_searchBarWidget)
        m_searchBarWidget->setGeometry(kMargin, top + kMargin, width - 2 * kMargin, kSearchBarHeight);
    m_view->setGeometry(kMargin, top + 67, width - 2 * kMargin, std::max(0, height - 152));
}

void CScrubviewDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!isMinimized())
        LayOut();
}

void CScrubviewDlg::OnFrameSize(int width, int height) {
    // Growth is added only for a dimension at or above the base frame size. A 640x480 frame gives
    // 482+320 = 802 by 520+240 = 760.
    const int newWidth = m_base.width() + (width >= kBaseFrameWidth ? width - kBaseFrameWidth : 0);
    const int newHeight = m_base.height() + (height >= kBaseFrameHeight ? height - kBaseFrameHeight : 0);
    // Returns when either new side is smaller than the current one, so a smaller frame never
    // shrinks the window.
    if (newWidth < this->width() || newHeight < this->height())
        return;
    if (newWidth == this->width() && newHeight == this->height())
        return; // already that size, where it is
    // Centred on the old centre: half the growth to each side (QRect::center() lies half a pixel
    // up and left of it for an even size, which would creep the window that way).
    const QRect old = geometry();
    // The corner is clamped at 0. A 482-wide window at x=100 growing to 802 would move to -60, so
    // it is placed at 0.
    const int x = std::max(0, old.x() - (newWidth - old.width()) / 2);
    const int y = std::max(0, old.y() - (newHeight - old.height()) / 2);
    setGeometry(x, y, newWidth, newHeight);
}

void CScrubviewDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CScrubviewDlg::OnExportAvi() {
    if (m_parts.aviExport)
        m_parts.aviExport->Run(this, *m_panel);
}
