// The remote camera cell against the scripted camera host: its login order, frames, failures with
// their texts and retry times, head moves and a teardown that never waits on a silent host.

#include "panel/BuddyWnd.h"
#include "common/Clock.h"
#include "platform/Registry.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <memory>

using corvanta::test::CamHostFake;
using corvanta::test::DataRoot;

namespace {

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// A frame of the subject's colour (hue 205).
std::string WriteFrame() {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(205, 200, 220));
    const std::string path = DataRoot() + "/frame.jpg";
    image.save(QString::fromStdString(path), "JPEG");
    return path;
}

void SetRemoteAccessHost(const std::string& value) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Maker"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("RemoteAccessHost", REG_SZ, value.c_str(), value.size() + 1), ERROR_SUCCESS);
}

bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class BuddyWnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_host.Started());
        ASSERT_TRUE(m_host.Command("set frame-file " + WriteFrame()));
        m_window.resize(400, 340);
        m_window.show();
    }
    std::unique_ptr<CBuddyWnd> Cell(const std::string& address = "127.0.0.1", const std::string& user = "",
                                    const std::string& password = "") {
        return std::make_unique<CBuddyWnd>(&m_window, QRect(0, 0, 400, 340), "Front", address, m_host.Port(),
                                           user, password, 7, false);
    }
    CamHostFake m_host;
    QWidget m_window;
};

} // namespace

TEST_F(BuddyWnd, RefusedGuestLogsInFullyAndPaintsFramesDecodedOnce) {
    ASSERT_TRUE(m_host.Command("set guests off"));
    ASSERT_TRUE(m_host.Command("account ann secret track"));
    auto cell = Cell("127.0.0.1", "ann", "secret");
    ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn() && cell->DecodeCount() > 0; }))
        << cell->StatusText().toStdString();
    EXPECT_EQ(cell->FramePeriod(), 200); // the fake's rate 5
    // The displays follow from the next status read on.
    ASSERT_TRUE(WaitUntil([&] { return !cell->PanText().isEmpty(); }));
    EXPECT_EQ(cell->PanText(), "0");
    EXPECT_EQ(cell->ZoomText(), "100%");
    const std::vector<std::string> requests = m_host.Requests();
    ASSERT_GE(requests.size(), 7u);
    EXPECT_EQ(requests[0], "GET //applet/applet/appletlogin.login.something");
    EXPECT_EQ(requests[1], "GET //applet/applet/appletlogin.md5var.html");
    EXPECT_EQ(requests[2].rfind("POST /login.php3 whichbutton=RemoteControl&userID=ann&password=", 0), 0u);
    EXPECT_EQ(requests[3], "GET /image/video/skeyravideo/viewpoints.lst?userID=ann");
    EXPECT_EQ(requests[4], "GET //image/video/skeyravideo/appletvideo.fru?userID=ann&voip_enabled=False");
    EXPECT_EQ(requests[5].rfind("POST /RemoteProcessN.skeyracontrol XPos=0&YPos=0&ZPos=100&UserID=ann&"
                                "RequestType=zoompos",
                                0),
              0u);
    EXPECT_TRUE(Has(requests, "GET //image/video/skeyravideo/appletvideo.jpg?userID=ann&session=77&ver=3.0"));

    // The picture fills the video area in its aspect; paints draw the decoded frame again.
    QCoreApplication::processEvents();
    const int decodes = cell->DecodeCount();
    const QImage grab = cell->grab().toImage();
    const QRect image = cell->ImageRect();
    EXPECT_EQ(image.width(), 396);
    const QColor centre = grab.pixelColor(image.center());
    EXPECT_NEAR(centre.hsvHue(), 205, 5);
    cell->repaint();
    cell->repaint();
    EXPECT_LE(cell->DecodeCount(), decodes + 1);

    // Left: a pan of -10 at the current zoom.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(cell.get(), &left);
    std::vector<std::string> seen;
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<std::string> more = m_host.Requests(std::chrono::milliseconds(100));
        seen.insert(seen.end(), more.begin(), more.end());
        return Has(seen,
                   "POST /RemoteProcessN.skeyracontrol XPos=-10&YPos=0&ZPos=100&UserID=ann&RequestType=move&"
                   "StepSize=5&WhereIsTheFunctions=unknown");
    })) << ::testing::PrintToString(seen);
}

TEST_F(BuddyWnd, FailuresShowTheirTextsAndRetryTimes) {
    // A frame past the cell's buffer.
    ASSERT_TRUE(m_host.Command("clear"));
    ASSERT_TRUE(m_host.Command("set frame 955501"));
    {
        auto cell = Cell();
        ASSERT_TRUE(
            WaitUntil([&] { return cell->StatusText() == "Communication error while getting a picture."; }));
        EXPECT_FALSE(cell->LoggedIn());
        EXPECT_GE(cell->RetryTime(), TheClock().NowSeconds() + 8);
    }
    // No frame rate: once a second.
    ASSERT_TRUE(m_host.Command("clear"));
    ASSERT_TRUE(m_host.Command("set rate 0"));
    {
        auto cell = Cell();
        ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn(); }));
        EXPECT_EQ(cell->FramePeriod(), 1000);
    }
    // The remote access service does not know the account.
    ASSERT_TRUE(m_host.Command("clear"));
    ASSERT_TRUE(m_host.Command("set checkip fail"));
    SetRemoteAccessHost("localhost:" + std::to_string(m_host.Port()));
    {
        auto cell = Cell("LocalHost/bob");
        ASSERT_TRUE(WaitUntil([&] { return cell->StatusText().startsWith("Could not obtain"); }));
        EXPECT_EQ(cell->StatusText(), "Could not obtain Navilo:\nno such user");
        EXPECT_GE(cell->RetryTime(), TheClock().NowSeconds() + 100);
    }
    SetRemoteAccessHost("");
    // No host at all.
    {
        auto cell = std::make_unique<CBuddyWnd>(&m_window, QRect(0, 0, 400, 340), "Front", "127.0.0.1", 65536,
                                                "", "", 7, false);
        ASSERT_TRUE(WaitUntil([&] { return !cell->StatusText().isEmpty(); }));
        EXPECT_EQ(cell->StatusText(),
                  "Could not connect to remote video at\n 127.0.0.1:65536\n\nConnection attempt: 1 of 3");
    }
}

TEST_F(BuddyWnd, TeardownClosesTheConnectionToASilentHost) {
    ASSERT_TRUE(m_host.Command("script / silent"));
    auto cell = Cell();
    EXPECT_EQ(m_host.NextLog(), "GET //applet/applet/appletlogin.login.something");
    cell.reset();
    EXPECT_EQ(m_host.NextLog(), "closed by client");
}
