// The remote camera cell against the scripted camera host: its login order, frames, failures with
// their texts and retry times, head moves and a teardown that never waits on a silent host.

#include "panel/BuddyWnd.h"
#include "common/Clock.h"
#include "panel/RemoteConnInfosDlg.h"
#include "panel/TextWnd.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"
#include "tests/panel/ClockScope.h"
#include "tests/panel/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>

using corvanta::test::CamHostFake;
using corvanta::test::DataRoot;

namespace {

void SetRemoteAccessHost(const std::string& value) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Maker"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("RemoteAccessHost", REG_SZ, value.c_str(), value.size() + 1), ERROR_SUCCESS);
}

bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The host's log lines as they come, this thread's events running (the cell goes on meanwhile), up
// to the first that begins with prefix; the request lines before it in requests. False when it does
// not come.
bool RequestsBefore(CamHostFake& host, const std::string& prefix, std::vector<std::string>& requests) {
    requests.clear();
    return WaitUntil([&] {
        for (std::string line = host.NextLog(std::chrono::milliseconds(5)); !line.empty();
             line = host.NextLog(std::chrono::milliseconds(5))) {
            if (line.rfind(prefix, 0) == 0)
                return true;
            if (line.rfind("GET ", 0) == 0 || line.rfind("POST ", 0) == 0)
                requests.push_back(line);
        }
        return false;
    });
}

class BuddyWnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_host.Started());
        ASSERT_TRUE(m_host.ServeSubjectFrame());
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

    // The caption's displays and the menu as an account of the track group sees it.
    auto* pan = dynamic_cast<CTextWnd*>(cell->Control(2044));
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->Text(), "0");
    ASSERT_NE(cell->Control(2002), nullptr);
    {
        const std::unique_ptr<QMenu> menu = cell->BuildMenu();
        std::map<QString, QAction*> items;
        for (QAction* action : menu->actions())
            items[action->text()] = action;
        EXPECT_TRUE(items["Track Color"]->isEnabled());
        EXPECT_TRUE(items["Track Off"]->isChecked());
        EXPECT_FALSE(items["Software Settings"]->isEnabled());
        EXPECT_TRUE(items["Guard Tour"]->isEnabled()); // three viewpoints
        EXPECT_TRUE(items["Connection"]->isEnabled());
    }

    // The picture fills the video area in its aspect; paints draw the decoded frame again. While
    // the test holds the GUI thread no timer asks for another frame: of the five paints, at most two
    // show a new one (one decoded and not yet shown, one already on its way).
    QCoreApplication::processEvents();
    const int decodes = cell->DecodeCount();
    const QImage grab = cell->grab().toImage();
    const QRect image = cell->ImageRect();
    EXPECT_EQ(image.width(), 396);
    const QColor centre = grab.pixelColor(image.center());
    EXPECT_NEAR(centre.hsvHue(), 205, 5);
    for (int i = 0; i < 4; ++i)
        cell->repaint();
    EXPECT_LE(cell->DecodeCount(), decodes + 2);

    // Left turns the view left: a pan of +10 at the current zoom (the camera's sign).
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(cell.get(), &left);
    std::vector<std::string> seen;
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<std::string> more = m_host.Requests(std::chrono::milliseconds(100));
        seen.insert(seen.end(), more.begin(), more.end());
        return Has(seen,
                   "POST /RemoteProcessN.skeyracontrol XPos=10&YPos=0&ZPos=100&UserID=ann&RequestType=move&"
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

// A host that logs the cell in and then resets every frame fetch, or every status read (its position
// query), is there but sends nothing: the cell says so rather than that it could not connect, and
// counts its connections until the host sends (a login alone does not reset the count), so the fourth
// in a row waits the long time. A shown cell's host sends frames; a hidden cell fetches none, and
// there a status reply counts. Each series here follows one failed connection and the host sending.
TEST_F(BuddyWnd, AHostThatStopsSendingIsCountedUntilItSends) {
    CSimulatedClock clock;
    ClockScope scope(&clock);
    const QString stopped =
        QString("Remote video at\n 127.0.0.1:%1\nstopped sending.\n\n").arg(m_host.Port());
    const QString texts[] = {stopped + "Connection attempt: 1 of 3", stopped + "Connection attempt: 2 of 3",
                             stopped + "Connection attempt: 3 of 3",
                             stopped + "All 3 connection attempts failed."};
    const std::int64_t waits[] = {5, 5, 5, 60};
    struct Case {
        const char* reset;
        bool hidden;
    };
    const Case cases[] = {
        {"/image/video/skeyravideo/appletvideo.jpg", false},
        {"/RemoteProcessN.skeyracontrol", false},
        {"/RemoteProcessN.skeyracontrol", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reset) + (c.hidden ? ", hidden" : ", shown"));
        ASSERT_TRUE(m_host.Command("clear"));
        ASSERT_TRUE(m_host.ServeSubjectFrame());
        ASSERT_TRUE(m_host.Command(std::string("script ") + c.reset + " reset"));
        auto cell = Cell();
        if (c.hidden)
            cell->hide();
        ASSERT_TRUE(WaitUntil([&] { return cell->StatusText() == texts[0]; }))
            << cell->StatusText().toStdString();
        ASSERT_TRUE(m_host.Command("clear"));
        ASSERT_TRUE(m_host.ServeSubjectFrame());
        clock.Advance((waits[0] + 1) * 1000);
        const int decodes = cell->DecodeCount();
        ASSERT_TRUE(WaitUntil([&] {
            return cell->LoggedIn() && (c.hidden || cell->DecodeCount() > decodes);
        })) << cell->StatusText().toStdString();
        ASSERT_TRUE(m_host.Command(std::string("script ") + c.reset + " reset"));
        for (int i = 0; i < 4; ++i) {
            // Each text differs from the one before: waiting for it waits for the next connection's end.
            ASSERT_TRUE(WaitUntil([&] { return cell->StatusText() == texts[i]; }))
                << i << ": " << cell->StatusText().toStdString();
            EXPECT_FALSE(cell->LoggedIn());
            EXPECT_GE(cell->RetryTime(), TheClock().NowSeconds() + waits[i]);
            clock.Advance((waits[i] + 1) * 1000);
        }
    }
}

// The user's Connect (the connection dialog's OK with the same connection) does not wait out the
// cell's retry: with the host back, it logs in at once, its countdown gone, though the cell had 60 s
// to wait. A second Connect while that login is under way (its reply still coming) asks nothing more.
TEST_F(BuddyWnd, AUsersConnectLogsInAtOnceWhileTheCellWaitsForItsRetry) {
    CSimulatedClock clock;
    ClockScope scope(&clock);
    const std::string login = "/applet/applet/appletlogin.login.something";
    ASSERT_TRUE(m_host.Command("script " + login + " reset"));
    auto cell = Cell();
    const QString unreachable =
        QString("Could not connect to remote video at\n 127.0.0.1:%1\n\n").arg(m_host.Port());
    for (const char* attempt :
         {"Connection attempt: 1 of 3", "Connection attempt: 2 of 3", "Connection attempt: 3 of 3"}) {
        ASSERT_TRUE(WaitUntil([&] { return cell->StatusText() == unreachable + attempt; }))
            << cell->StatusText().toStdString();
        clock.Advance(6000);
    }
    ASSERT_TRUE(WaitUntil([&] {
        return cell->StatusText() == unreachable + "All 3 connection attempts failed.";
    })) << cell->StatusText().toStdString();
    ASSERT_GE(cell->RetryTime(), TheClock().NowSeconds() + 60);
    ASSERT_TRUE(m_host.Command("clear"));
    ASSERT_TRUE(m_host.ServeSubjectFrame());
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 38\r\n\r\n"
                              "userID=guest17&session=77&Group=guest&";
    ASSERT_TRUE(m_host.Command("once " + login + " raw " + CamHostFake::Hex(reply) + " 8,8,8,8,8,8,8,8,8,8"));
    m_host.Requests(); // what the host heard before
    EXPECT_EQ(cell->UpdateConnection("Front", "127.0.0.1", m_host.Port(), "", ""), 0);
    EXPECT_EQ(cell->RetryTime(), 0);
    std::vector<std::string> before;
    ASSERT_TRUE(RequestsBefore(m_host, "used once " + login, before));
    EXPECT_EQ(before, std::vector<std::string>{"GET /" + login});
    EXPECT_EQ(cell->UpdateConnection("Front", "127.0.0.1", m_host.Port(), "", ""), 0);
    const int decodes = cell->DecodeCount();
    ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn() && cell->DecodeCount() > decodes; }))
        << cell->StatusText().toStdString();
    EXPECT_TRUE(cell->StatusText().isEmpty());
    const std::vector<std::string> after = m_host.Requests();
    EXPECT_FALSE(Has(after, "GET /" + login)) << ::testing::PrintToString(after);
}

// Nothing asked for before a logout is sent after it. A click in the picture or a zoom that waits
// for a frame fetch (the host stalls it until the receive time-out) goes with the logout, so the next
// login does not move the head to a place clicked in a picture up to a minute old. A frame or status
// tick that reaches the logged-out cell (a timer's message queued before the timer stopped) asks
// nothing either: the retry's login is the next request after the stalled frame.
TEST_F(BuddyWnd, NothingAskedForBeforeALogoutIsSentAfterIt) {
    CSimulatedClock clock;
    ClockScope scope(&clock);
    const std::string frame = "/image/video/skeyravideo/appletvideo.jpg";
    const std::string login = "GET //applet/applet/appletlogin.login.something";
    struct Case {
        const char* name;
        std::function<void(CBuddyWnd&)> act;
    };
    const Case cases[] = {
        {"a click in the picture",
         [](CBuddyWnd& cell) {
             const QPoint at = cell.ImageRect().center() + QPoint(40, 20);
             QMouseEvent press(QEvent::MouseButtonPress, at, cell.mapToGlobal(at), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&cell, &press);
         }},
        {"zoom in", [](CBuddyWnd& cell) { cell.ZoomIn(); }},
    };
    auto cell = Cell();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int decodes = cell->DecodeCount();
        ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn() && cell->DecodeCount() > decodes; }))
            << cell->StatusText().toStdString();
        ASSERT_TRUE(m_host.Command("once " + frame + " silent"));
        std::vector<std::string> requests;
        ASSERT_TRUE(RequestsBefore(m_host, "used once " + frame, requests));
        ASSERT_TRUE(cell->LoggedIn());
        c.act(*cell);
        ASSERT_TRUE(WaitUntil([&] { return !cell->StatusText().isEmpty(); }));
        EXPECT_FALSE(cell->LoggedIn());
        for (const UINT_PTR timer : {CBuddyWnd::kFrameTimer, CBuddyWnd::kStatusTimer})
            platform::SendMessage(cell->Id(), WM_TIMER, timer, 0);
        clock.Advance((cell->RetryTime() - TheClock().NowSeconds() + 1) * 1000);
        ASSERT_TRUE(RequestsBefore(m_host, login, requests));
        EXPECT_TRUE(requests.empty()) << ::testing::PrintToString(requests);
        // The login, viewpoints and status, then the first frame: no move or zoom in between.
        ASSERT_TRUE(RequestsBefore(m_host, "GET /" + frame, requests));
        for (const std::string& request : requests)
            EXPECT_EQ(request.find("RequestType=move"), std::string::npos) << request;
    }
}

TEST_F(BuddyWnd, TeardownClosesTheConnectionToASilentHost) {
    ASSERT_TRUE(m_host.Command("script / silent"));
    auto cell = Cell();
    EXPECT_EQ(m_host.NextLog(), "GET //applet/applet/appletlogin.login.something");
    cell.reset();
    EXPECT_EQ(m_host.NextLog(), "closed by client");
}

TEST_F(BuddyWnd, ViewpointsMoveTheCameraAndTheDialogOnlyHides) {
    auto cell = Cell();
    ASSERT_TRUE(WaitUntil([&] { return cell->LoggedIn(); }));
    cell->GuardTour();
    CViewpointsDlg* dialog = cell->ViewpointsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Guard Tour : Front");
    CViewpointsList* list = dialog->List();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(1, 0)->text(), "Door");

    // Hovering selects the row under the pointer; below the last row nothing is selected.
    const auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
    };
    hover(list->visualItemRect(list->item(2, 1)).center());
    EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 2);
    hover(QPoint(5, list->visualItemRect(list->item(2, 0)).bottom() + 10));
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());

    m_host.Requests();
    emit list->cellClicked(1, 0);
    std::vector<std::string> seen;
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<std::string> more = m_host.Requests(std::chrono::milliseconds(100));
        seen.insert(seen.end(), more.begin(), more.end());
        return Has(seen, "POST /RemoteProcessN.skeyracontrol XPos=70&YPos=0&ZPos=100&UserID=guest17&"
                         "RequestType=move&StepSize=5&WhereIsTheFunctions=unknown&PixelMove=Absolute");
    })) << ::testing::PrintToString(seen);

    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    cell->GuardTour();
    EXPECT_EQ(cell->ViewpointsDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());

    const QUrl url = cell->SoftwareSettingsUrl();
    EXPECT_EQ(url.toString(),
              QString("http://127.0.0.1:%1/tuner/TunerGuide.php3?userID=guest17").arg(m_host.Port()));
}

TEST_F(BuddyWnd, ConnectionDialogChecksAddressAndPortAndTheCellSaysWhenToRebuild) {
    struct Case {
        const char* address;
        const char* port;
        bool accepted;
        const char* balloon;
    };
    const Case cases[] = {
        {"host", "8O", false, "This is not a valid port number."},
        {"host", "", false, "This is not a valid port number."},
        {"   ", "80", false, "IP Address should not be left blank"},
        {" host ", " 65536 ", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "|" + c.port);
        CRemoteConnInfosDlg dialog;
        dialog.m_address = c.address;
        dialog.m_port = c.port;
        dialog.Load();
        dialog.show();
        dialog.OnConnect();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(dialog.LastHelpTip().isEmpty());
        } else {
            EXPECT_TRUE(dialog.LastHelpTip().endsWith(c.balloon)) << dialog.LastHelpTip().toStdString();
        }
        if (c.accepted) {
            EXPECT_EQ(dialog.m_address, "host");
            EXPECT_EQ(dialog.m_port, "65536");
        }
    }

    ASSERT_TRUE(m_host.Command("account ann secret see"));
    auto cell = Cell("127.0.0.1", "ann", "secret");
    const int port = m_host.Port();
    EXPECT_EQ(cell->UpdateConnection("Back", "127.0.0.1", port, "ann", "secret"), 0);
    EXPECT_EQ(cell->DisplayName(), "Back");
    EXPECT_EQ(cell->UpdateConnection("Back", "127.0.0.1", port + 1, "ann", "secret"), 1);
    EXPECT_EQ(cell->UpdateConnection("Back", "127.0.0.1", port, "bob", "secret"), 1);
    EXPECT_EQ(cell->UpdateConnection("Back", "127.0.0.1", port, "ann", "other"), 1);
    EXPECT_EQ(cell->UpdateConnection("Back", "127.0.0.2", port, "ann", "secret"), 1);
}

namespace {

class PlainCell : public CRLBaseWnd {
public:
    using CRLBaseWnd::AddPositionTexts;
    using CRLBaseWnd::CRLBaseWnd;
    void SetFrameHidden(BOOL hidden) override { m_frameHidden = hidden; }
    void EnableVoiceButton(BOOL) override {}
    void SetTalking(BOOL) override {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::darkGreen);
        DrawFrame(painter, m_displayName, m_frameColor, kSelectedColor, 227);
    }
};

} // namespace

TEST(CellBase, VideoAreaFrameAndBalloons) {
    QWidget window;
    window.resize(300, 300);
    PlainCell cell(&window);
    cell.setGeometry(0, 0, 100, 100);
    EXPECT_EQ(cell.GetVideoRect(), QRect(QPoint(2, 14), QPoint(97, 85)));
    cell.SetFrameHidden(TRUE);
    EXPECT_EQ(cell.GetVideoRect(), QRect(0, 0, 100, 100));
    QImage grab = cell.grab().toImage();
    EXPECT_EQ(grab.pixelColor(50, 5), QColor(Qt::darkGreen)); // nothing of the frame
    cell.SetFrameHidden(FALSE);

    // The caption strip in the selection colour, the name in white; black when not selected.
    cell.setGeometry(0, 0, 300, 100);
    cell.SetDisplayName("Gate");
    cell.SetFrameColor(CRLBaseWnd::kSelectedColor);
    grab = cell.grab().toImage();
    EXPECT_EQ(grab.pixelColor(80, 1), CRLBaseWnd::kSelectedColor);
    EXPECT_EQ(grab.pixelColor(0, 50), CRLBaseWnd::kSelectedColor);
    bool white = false;
    for (int x = 54; x < 246 && !white; ++x)
        for (int y = 0; y < 14 && !white; ++y)
            white = grab.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(white);
    cell.SetFrameColor(Qt::black);
    grab = cell.grab().toImage();
    EXPECT_EQ(grab.pixelColor(80, 1), QColor(Qt::black));
    EXPECT_EQ(grab.pixelColor(50, 50), QColor(Qt::darkGreen));

    // A cell that is not shown gets no balloon.
    cell.ShowBalloon("<b>hello</b>");
    EXPECT_FALSE(QToolTip::isVisible());
}

// The bottom strip's "P", "T", "Z" and the pan, tilt and zoom values stand in the middle of their
// boxes.
TEST(CellBase, PositionTextsAreCentredInTheirBoxes) {
    QWidget window;
    window.resize(300, 100);
    PlainCell cell(&window);
    cell.setGeometry(0, 0, 300, 100);
    cell.AddPositionTexts(QColor(200, 200, 200), QColor(0, 255, 0));
    struct Case {
        int id;
        int width;
        const char* text;
    };
    const Case cases[] = {{2041, 15, "P"}, {2042, 15, "T"},   {2043, 15, "Z"},
                          {2044, 30, "0"}, {2045, 30, "-12"}, {2046, 35, "100%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* text = dynamic_cast<CTextWnd*>(cell.Control(c.id));
        ASSERT_NE(text, nullptr);
        text->resize(c.width, CRLBaseWnd::kBottomHeight);
        text->SetText(c.text);
        const QImage grab = text->grab().toImage();
        int left = grab.width(), right = -1;
        for (int x = 0; x < grab.width(); ++x)
            for (int y = 0; y < grab.height(); ++y)
                if (grab.pixelColor(x, y).value() > 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left);
        EXPECT_NEAR((left + right) / 2.0, (c.width - 1) / 2.0, 1.0) << left << ".." << right;
    }
}

// A cell posts its next command as soon as it hears that the last one ended: the worker must show
// busy from that post until it takes the command, or a second post (the frame timer's) would replace
// it unseen.
TEST(CellWorker, ACommandPostedOnHearingTheEndKeepsTheWorkerBusy) {
    struct Probe : CellWorkerShared {
        std::vector<bool> idleWhenTaken; // the worker's own, read after it ended
        int ends = 0;
        std::promise<void> secondEnd;
        void Taken() override { idleWhenTaken.push_back(idle); }
        int FetchFrame() override { return kCellOk; }
        void Tell(CellCommand, int) override {
            if (++ends == 1)
                Post(CellCommand::Frame, {}, false);
            else if (ends == 2)
                secondEnd.set_value();
        }
    };
    auto probe = std::make_shared<Probe>();
    probe->talk = std::make_shared<CTalk2Vrel>();
    std::future<void> ended = probe->secondEnd.get_future();
    std::thread worker(CellWorkerShared::Work, probe);
    probe->Post(CellCommand::Frame, {}, false);
    const bool both = ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    probe->Stop(worker);
    ASSERT_TRUE(both);
    EXPECT_EQ(probe->idleWhenTaken, (std::vector<bool>{false, false}));
}
