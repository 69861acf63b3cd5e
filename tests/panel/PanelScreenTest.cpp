// The panel on a real X server as a person meets it: the pointer's clicks go to the window through
// the server (XTest), and what is drawn is looked at on the screen. The grid's scroll bar, the grid
// above the bottom strip from the start, the strip's buttons clicked where their labels are, and the
// remote cell's frame and viewpoint list.
#include "panel/BottomPanel.h"
#include "panel/BuddyWnd.h"
#include "panel/MyButton.h"
#include "panel/SelectPrimaryVideo.h"
#include "panel/TimePanel.h"
#include "panel/ViewpointsDlg.h"
#include "platform/MessageRecorder.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"
#include "tests/panel/PanelScreenSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using corvanta::test::CamHostFake;
using corvanta::test::DataRoot;

namespace {

class PanelScreen : public PanelUnderPointer {
protected:
    CRLBaseWnd* CellNamed(const QString& name) {
        for (int i = 0; i < m_layout->GetCellCount(); ++i)
            if (m_layout->GetCell(i)->DisplayName() == name)
                return m_layout->GetCell(i);
        return nullptr;
    }
    // Clicks the middle of a widget.
    void ClickOn(const QWidget* widget) { m_input.Click(OnScreen(widget).center()); }
    // Clicks the item of that command in the next popup menu: a menu runs an event loop of its own
    // until it closes, so the click is given from a timer that runs in that loop.
    void ChooseFromPopup(UINT command) {
        m_popupTimer.setInterval(50);
        m_popupTimer.callOnTimeout([this, command] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            for (QAction* action : menu->actions())
                if (action->data().toUInt() == command) {
                    m_popupTimer.stop();
                    m_input.Click(menu->mapToGlobal(menu->actionGeometry(action).center()));
                }
        });
        m_popupTimer.start();
    }

    QTimer m_popupTimer;
};

// A loopback port nothing listens on: the remote cameras there stay unreachable.
DWORD ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return 9;
    }
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace

// Five cameras in 2 x 2: the fifth lies beyond the grid, and the bar along the window's right edge
// brings it in with its down arrow.
TEST_F(PanelScreen, TheScrollBarLiesAlongTheRightEdgeAndItsArrowBringsTheLastCamera) {
    const DWORD closed = ClosedPort();
    for (int i = 0; i < 5; ++i)
        StoreCamera("Cam " + std::to_string(i + 1), 0, static_cast<DWORD>(i), closed, "127.0.0.1");
    Start();
    QScrollBar* bar = Main()->ScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    const QRect place = bar->geometry();
    EXPECT_EQ(place.right(), Main()->width() - 1);
    EXPECT_EQ(place.top(), 0);
    EXPECT_EQ(place.height(), Main()->height());
    EXPECT_GE(place.width(), 8);
    // Nothing of the panel lies over it.
    for (int i = 0; i < m_layout->GetCellCount(); ++i)
        EXPECT_FALSE(m_layout->GetCell(i)->geometry().intersects(place)) << i;
    EXPECT_FALSE(Main()->BottomPanel()->geometry().intersects(place));
    EXPECT_FALSE(Main()->TimePanel()->geometry().intersects(place));
    CRLBaseWnd* last = CellNamed("Cam 5");
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->isVisible());

    // The down arrow at the bar's foot.
    const QRect onScreen = OnScreen(bar);
    m_input.Click(QPoint(onScreen.center().x(), onScreen.bottom() - place.width() / 2));
    EXPECT_TRUE(WaitUntil([&] { return last->isVisible(); }));
    EXPECT_FALSE(last->geometry().intersects(place));
}

// Four cameras in 2 x 2: the lower row ends above the bottom strip from the first layout on.
TEST_F(PanelScreen, FourCamerasInTwoByTwoLieAboveTheBottomStripFromTheStart) {
    const DWORD closed = ClosedPort();
    for (int i = 0; i < 4; ++i)
        StoreCamera("Cam " + std::to_string(i + 1), 0, static_cast<DWORD>(i), closed, "127.0.0.1");
    Start();
    const QRect strip = Main()->BottomPanel()->geometry();
    ASSERT_EQ(strip.height(), 100);
    ASSERT_EQ(m_layout->GetCellCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const QRect cell = m_layout->GetCell(i)->geometry();
        EXPECT_LE(cell.bottom(), strip.top() - 1) << i;
        EXPECT_TRUE(m_layout->GetCell(i)->isVisible()) << i;
    }
    // The lower row's cells keep their full height: half the grid above the strip.
    EXPECT_GE(m_layout->GetCell(2)->height(), (strip.top() - 3) / 2);
}

// Each button of the strip takes a click in its middle, where its label is, and its label is drawn
// light on the dark face.
TEST_F(PanelScreen, TheStripsButtonsTakeAClickOnTheirLabelAndShowItLight) {
    StorePanelSetting("RememberDontBother", 1);
    StorePanelSetting("DontBotherMe", 1);
    Start();
    CBottomPanel* strip = Main()->BottomPanel();
    ASSERT_TRUE(strip->Button(IDC_RESUME_PASSWORD)->isVisible());
    const struct {
        int id;
        WPARAM message;
    } buttons[] = {{IDC_1_VIDEO, 0},      {IDC_4_VIDEOS, 1},         {IDC_9_VIDEOS, 2}, {IDC_NXN_VIDEOS, 100},
                   {IDC_1_3_VIDEOS, 3},   {IDC_6_VIDEOS, 4},         {IDC_8_VIDEOS, 5}, {IDC_1_N_VIDEOS, 101},
                   {IDC_ADD_CAMERA, 200}, {IDC_RESUME_PASSWORD, 201}};
    // What the strip asks of the main window is taken here, not carried out.
    platform::CMessageRecorder posts({Main()->GetSafeHwnd()});
    for (const auto& b : buttons) {
        CMyButton* button = strip->Button(b.id);
        ASSERT_NE(button, nullptr);
        const QImage face = GrabScreen(OnScreen(button));
        int light = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                light += face.pixelColor(x, y).lightness() >= 160 ? 1 : 0;
        EXPECT_GE(light, 8) << b.id;
        face.save(QString::fromStdString(DataRoot() + "/button-" + std::to_string(b.id) + ".png"));

        posts.Clear();
        ClickOn(button);
        EXPECT_TRUE(posts.WaitFor({Main()->GetSafeHwnd(), WM_APP_LAYOUT, b.message, 0}, 10000)) << b.id;
    }
}

// A remote camera made while frames are off: its picture reaches the cell's top edge, where the
// caption strip would lie.
TEST_F(PanelScreen, ARemoteCellMadeWithoutFramesShowsItsPictureOverItsWholeArea) {
    CamHostFake host;
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.ServeSubjectFrame());
    StorePanelSetting("ShowFrame", 0);
    StoreCamera("Far Gate", 0, 0, static_cast<DWORD>(host.Port()), "127.0.0.1");
    Start();
    auto* cell = dynamic_cast<CBuddyWnd*>(CellNamed("Far Gate"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetVideoRect(), cell->rect());
    ASSERT_TRUE(WaitUntil([&] { return cell->DecodeCount() > 0; })) << cell->StatusText().toStdString();
    // The caption strip's rows in the middle of the cell, and its menu button at the left.
    const QRect top(cell->mapToGlobal(QPoint(cell->width() / 2 - 20, 1)), QSize(40, 12));
    QImage seen;
    EXPECT_TRUE(WaitUntil([&] {
        seen = GrabScreen(top);
        return SubjectPixels(seen) == seen.width() * seen.height();
    }));
    seen.save(QString::fromStdString(DataRoot() + "/top.png"));
    EXPECT_FALSE(cell->Control(2005)->isVisible());
}

// The remote cell's "Guard Tour" button opens the viewpoint list with its headings and numbers
// whole; the select-camera window shows the remote camera's icon.
TEST_F(PanelScreen, TheViewpointListShowsItsTextsWholeAndTheRemoteCameraHasItsIcon) {
    CamHostFake host;
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.ServeSubjectFrame());
    StoreCamera("Far Gate", 0, 0, static_cast<DWORD>(host.Port()), "127.0.0.1");
    Start();
    auto* cell = dynamic_cast<CBuddyWnd*>(CellNamed("Far Gate"));
    ASSERT_NE(cell, nullptr);
    // The cell's controls come with its first status, after the viewpoints.
    ASSERT_TRUE(WaitUntil([&] { return cell->Control(2004) && cell->Control(2004)->isVisible(); }))
        << cell->StatusText().toStdString();
    ASSERT_EQ(cell->Control(2004)->toolTip(), "Guard Tour");
    auto* dialog = cell->findChild<CViewpointsDlg*>();
    ASSERT_NE(dialog, nullptr);
    ClickOn(cell->Control(2004));
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible() && dialog->windowHandle()->isExposed(); }));
    CViewpointsList* list = dialog->List();
    ASSERT_EQ(list->rowCount(), 3);
    const QFontMetrics headFont(list->horizontalHeader()->font());
    const QFontMetrics rowFont(list->font());
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list);
    for (int column = 0; column < 3; ++column) {
        const int width = list->horizontalHeader()->sectionSize(column);
        EXPECT_GE(width, headFont.horizontalAdvance(list->horizontalHeaderItem(column)->text()) + margin)
            << column;
        for (int row = 0; row < 3; ++row)
            EXPECT_GE(width, rowFont.horizontalAdvance(list->item(row, column)->text()) + margin)
                << list->item(row, column)->text().toStdString();
    }
    EXPECT_EQ(list->item(2, 1)->text(), "-30");
    GrabScreen(OnScreen(dialog)).save(QString::fromStdString(DataRoot() + "/viewpoints.png"));

    // System, then "Select Camera".
    ChooseFromPopup(ID_SELECT_CAMERA);
    ClickOn(Main()->BottomPanel()->Button(IDC_SYSTEM));
    ASSERT_TRUE(WaitUntil([&] { return m_layout->SelectWindow() && m_layout->SelectWindow()->isVisible(); }));
    QTableWidget* cameras = m_layout->SelectWindow()->List();
    ASSERT_EQ(cameras->rowCount(), 1);
    const QIcon icon = cameras->item(0, 0)->icon();
    ASSERT_FALSE(icon.isNull());
    const QImage drawn = icon.pixmap(14, 14).toImage();
    int lit = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            lit += drawn.pixelColor(x, y).lightness() > 60 ? 1 : 0;
    EXPECT_GE(lit, 10);
}
