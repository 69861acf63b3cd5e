// gridvue with a real local camera (lumivue on the synthetic camera) under a window manager
// (openbox), as on a desktop: the camera's video shows in its cell, seen in a grab of the screen.
#include "remote/AccountStore.h"
#include "tests/e2e/GridvueSupport.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <csignal>
#include <sstream>

using namespace corvanta::test;

namespace {

// The panel's window on the screen (its client area), as the X server lists it; empty while it is
// not there.
QRect PanelOnScreen() {
    const std::string tree = RunProgram({"/usr/bin/xwininfo", "-root", "-tree"}).out;
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"Gridvue") == std::string::npos || line.find("640x480") == std::string::npos)
            continue;
        // "... 640x480+10+20  +110+120": the last pair is the place on the screen.
        const auto at = line.rfind(" +");
        int x = 0, y = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at, " +%d+%d", &x, &y) == 2)
            return QRect(x, y, 640, 480);
    }
    return {};
}

// Pixels of the subject's colour (hue 205 +- 5, well saturated) in the rectangle of the grab.
int SubjectPixels(const QImage& grab, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom() && y < grab.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < grab.width(); ++x) {
            const QColor c = grab.pixelColor(x, y);
            count += std::abs(c.hsvHue() - 205) <= 5 && c.hsvSaturation() > 100 && c.value() > 60 ? 1 : 0;
        }
    return count;
}

} // namespace

TEST(GridvueWindowManagerE2E, TheLocalCamerasSubjectShowsInItsCell) {
    HeadService head({"--heads", "1"});
    const int port = FreePorts(2);
    StoreLocalCamera("front", 0, port);
    // The panel's own account, which a first start asks for in a dialog.
    ASSERT_EQ(CreateAccountStore(), 1);
    ASSERT_EQ(AddAccount("gridvue", "admin", "q", "a", "tune"), 0);
    ChildProcess panel;
    ASSERT_TRUE(panel.Start({HelperPath("gridvue")}));

    QRect window;
    ASSERT_TRUE(Eventually([&] { return !(window = PanelOnScreen()).isEmpty(); }, 60000));
    // The first cell of the 2 x 2 grid above the 100-pixel strip; its video area only (the frame's
    // gradients run towards a blue near the subject's hue).
    const int w = (640 - 2 - 1) / 2, h = (380 - 2 - 1) / 2;
    QImage grab;
    int seen = 0;
    Eventually(
        [&] {
            window = PanelOnScreen();
            const QRect cell = QRect(window.left() + 1, window.top() + 1, w, h).adjusted(4, 16, -4, -16);
            grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            seen = SubjectPixels(grab, cell);
            return seen >= 30;
        },
        120000);
    grab.save(QString::fromStdString(DataRoot() + "/screen.png"));
    EXPECT_GE(seen, 30) << "see " << DataRoot() << "/screen.png";

    panel.Kill(SIGTERM);
    EXPECT_TRUE(panel.Wait(std::chrono::seconds(90)).has_value());
}
