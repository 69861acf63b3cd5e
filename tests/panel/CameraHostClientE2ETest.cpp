// The panel's camera host protocol against a real camera: lumivue on the synthetic camera at
// 640 x 480 under camera-host, beside the head service stand-in, with the camera site's login page.

#include "panel/BuddyWnd.h"
#include "panel/GridCellPassword.h"
#include "panel/MyGridCtrl.h"
#include "panel/RemoteAccountManagementPage.h"
#include "panel/Talk2Vrel.h"
#include "panel/ViewpointsDlg.h"
#include "remote/AccountStore.h"
#include "remote/HeadControl.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

using namespace corvanta::test;

namespace {

// The camera under camera-host starts and answers within this (a loaded machine included).
constexpr int kCameraWaitMs = 60000;

struct Camera {
    Camera(DWORD allowGuests) {
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 640);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 480);
        StoreDword(CameraKey("cam1") + "\\HttpSvr", "AllowGuests", allowGuests);
        StoreDword(CameraKey("cam1") + "\\HttpSvr", "AllowMove", 1);
        setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
        // The camera site's pages as scripts/run installs them.
        const std::filesystem::path root = DataRoot() + "/HTTPRoot";
        std::filesystem::create_directories(root / "temp");
        std::filesystem::copy_file(std::string(CORVANTA_SOURCE_DIR) + "/camera/webroot/login.php3",
                                   root / "login.php3", std::filesystem::copy_options::overwrite_existing);
    }
    int Port() {
        host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; });
        const int port = static_cast<int>(ReadDword(CameraKey("cam1") + "\\HttpSvr", "Port"));
        EXPECT_TRUE(WaitFor([&] { return Accepts(port) && Accepts(port + 1); }, kCameraWaitMs));
        return port;
    }
    HeadService service{{"--heads", "1", "--speed", "0"}};
    Host host{"cam1"};
};

std::map<QString, QAction*> MenuItems(QMenu& menu) {
    std::map<QString, QAction*> items;
    for (QAction* action : menu.actions())
        items[action->text()] = action;
    return items;
}

} // namespace

TEST(CameraHostClientE2E, GuestGetsStatusAndFrames) {
    Camera camera(1);
    CTalk2Vrel talk;
    talk.SetAddress("127.0.0.1", camera.Port());
    ASSERT_EQ(talk.GuestLogin(), 1);
    EXPECT_NE(std::string(talk.m_userId).find("guest"), std::string::npos);
    EXPECT_EQ(talk.GetStatus(nullptr, nullptr, false), 1);
    EXPECT_GE(talk.m_frameRate, 1);

    std::vector<char> frame(1 << 20);
    std::mutex lock;
    int length = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            length = talk.GetFrame(frame.data(), static_cast<int>(frame.size()), lock);
            return length > 0;
        },
        30000));
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(frame.data()), length, "JPEG"));
    EXPECT_EQ(image.size(), QSize(640, 480));
}

// Accounts log in through the camera site's login page with the digest of the camera's nonce; their
// groups set the panel's rights.
TEST(CameraHostClientE2E, AccountsLogInThroughTheLoginPage) {
    ASSERT_EQ(CreateAccountStore(), 1);
    struct Case {
        const char* user;
        const char* group;
        const char* reported;
        int admin;
        int track;
    };
    const Case cases[] = {
        {"see1", "see", "video", 0, 0},
        {"move1", "move", "remotecontrol", 0, 0},
        {"track1", "track", "track", 0, 1},
        {"tune1", "tune", "admin", 1, 1},
    };
    for (const Case& c : cases)
        ASSERT_EQ(AddAccount(c.user, "pw-1", "q", "a", c.group), 0);
    Camera camera(0);
    const int port = camera.Port();
    CTalk2Vrel talk;
    talk.SetAddress("127.0.0.1", port);
    EXPECT_EQ(talk.GuestLogin(), 0); // guests off
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        talk.m_userName = c.user;
        talk.m_password = "pw-1";
        ASSERT_EQ(talk.Login(), 1);
        EXPECT_STREQ(talk.m_userId, c.user);
        EXPECT_STREQ(talk.m_group, c.reported);
        EXPECT_EQ(talk.m_admin, c.admin);
        EXPECT_EQ(talk.m_track, c.track);
        EXPECT_GT(std::strlen(talk.m_session), 0u);
    }
    talk.m_password = "wrong";
    EXPECT_EQ(talk.Login(), 0);
}

// A cell shows the camera's frames at its rate and moves its head.
TEST(CameraHostClientE2E, CellShowsFramesAndMovesTheHead) {
    Camera camera(1);
    const int port = camera.Port();
    QWidget window;
    window.resize(660, 520);
    window.show();
    CBuddyWnd cell(&window, QRect(0, 0, 660, 520), "Lumivue", "127.0.0.1", port, "", "", 1, false);
    ASSERT_TRUE(WaitFor([&] { return cell.LoggedIn() && cell.DecodeCount() > 0; }, kCameraWaitMs))
        << cell.StatusText().toStdString();
    EXPECT_EQ(cell.FramePeriod(), 200); // "HttpSvr\RemoteFramerate" 5
    const QImage grab = cell.grab().toImage();
    const QRect image = cell.ImageRect();
    EXPECT_EQ(image.width(), 656);
    // The synthetic subject shows in the picture in its own colour.
    int subject = 0;
    for (int y = image.top(); y < image.bottom(); ++y)
        for (int x = image.left(); x < image.right(); ++x) {
            const QColor c = grab.pixelColor(x, y);
            if (c.hsvSaturation() > 100 && std::abs(c.hsvHue() - 205) <= 5)
                ++subject;
        }
    EXPECT_GT(subject, 200) << "no subject in the picture";

    // The arrows turn the view the way they point, as the camera's own arrow keys do: the head
    // takes a positive pan as a turn of the view to the left and a negative tilt as one up. The
    // camera drops a move that comes within its move interval of the last one (a held key's
    // repeats) and answers it as done, so a key is pressed again until its move reaches the head.
    const auto headMove = [&](int key, bool (*wanted)(double pan, double tilt)) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        std::string param;
        const bool moved = WaitFor(
            [&] {
                QCoreApplication::sendEvent(&cell, &press);
                camera.service.Idle();
                param = camera.service.Last("move_by").param;
                const auto comma = param.find(',');
                return comma != std::string::npos &&
                       wanted(std::atof(param.c_str()), std::atof(param.c_str() + comma + 1));
            },
            30000);
        EXPECT_TRUE(moved) << key << ": move_by " << param;
    };
    headMove(Qt::Key_Left, [](double pan, double tilt) { return pan > 0 && tilt == 0; });
    headMove(Qt::Key_Up, [](double pan, double tilt) { return pan == 0 && tilt < 0; });
    headMove(Qt::Key_Right, [](double pan, double tilt) { return pan < 0 && tilt == 0; });
    headMove(Qt::Key_Down, [](double pan, double tilt) { return pan == 0 && tilt > 0; });
    // The viewpoint is chosen after the move interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(CHeadControl::kMoveIntervalMs + 10));

    // The camera's six viewpoints; the row at pan 70, tilt 0 sends the head there.
    ASSERT_NE(cell.ViewpointsDialog(), nullptr);
    cell.GuardTour();
    CViewpointsList* list = cell.ViewpointsDialog()->List();
    ASSERT_EQ(list->rowCount(), 6);
    int row = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 1)->text() == "70" && list->item(r, 2)->text() == "0")
            row = r;
    ASSERT_GE(row, 0);
    cell.ViewpointsDialog()->Choose(row);
    EXPECT_TRUE(WaitFor(
        [&] {
            camera.service.Idle();
            // the camera goes through its pixel steps: near 70, not exactly
            const std::string param = camera.service.Last("move_to").param;
            return !param.empty() && std::fabs(std::atof(param.c_str()) - 70) < 1;
        },
        30000));

    // A silent head service: the position reads "N/A".
    ASSERT_TRUE(WaitFor([&] { return !cell.PanText().isEmpty() && cell.PanText() != "N/A"; }, kCameraWaitMs));
    ASSERT_EQ(camera.service.Ctl("silence on"), "ok");
    EXPECT_TRUE(WaitFor([&] { return cell.PanText() == "N/A" && cell.TiltText() == "N/A"; }, kCameraWaitMs))
        << cell.PanText().toStdString();
    camera.service.Ctl("silence off");
}

// Accounts through the login page: their groups decide the cell's menu.
TEST(CameraHostClientE2E, CellMenusFollowTheAccountsGroup) {
    ASSERT_EQ(CreateAccountStore(), 1);
    struct Case {
        const char* user;
        const char* group;
        bool track;
        bool settings;
    };
    const Case cases[] = {
        {"see1", "see", false, false},
        {"move1", "move", false, false},
        {"track1", "track", true, false},
        {"tune1", "tune", true, true},
    };
    for (const Case& c : cases)
        ASSERT_EQ(AddAccount(c.user, "pw-1", "q", "a", c.group), 0);
    Camera camera(0);
    const int port = camera.Port();
    QWidget window;
    window.resize(340, 280);
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        CBuddyWnd cell(&window, QRect(0, 0, 340, 280), "Lumivue", "127.0.0.1", port, c.user, "pw-1", 1,
                       false);
        ASSERT_TRUE(WaitFor([&] { return cell.LoggedIn(); }, kCameraWaitMs))
            << cell.StatusText().toStdString();
        const std::unique_ptr<QMenu> menu = cell.BuildMenu();
        auto items = MenuItems(*menu);
        EXPECT_EQ(items["Track Color"]->isEnabled(), c.track);
        EXPECT_EQ(items["Track Off"]->isEnabled(), c.track);
        EXPECT_EQ(items["Software Settings"]->isEnabled(), c.settings);
        if (std::string(c.user) == "track1") {
            // Colour tracking chosen stays checked once the camera's next status is in.
            cell.OnMenuCommand(32781);
            const int statuses = cell.StatusCount();
            ASSERT_TRUE(WaitFor([&] { return cell.StatusCount() >= statuses + 2; }, kCameraWaitMs));
            const std::unique_ptr<QMenu> next = cell.BuildMenu();
            auto after = MenuItems(*next);
            EXPECT_TRUE(after["Track Color"]->isChecked());
            EXPECT_FALSE(after["Track Off"]->isChecked());
        }
    }
}

// An account written by the settings sheet's account page logs in to the camera; once deleted there,
// it no longer does.
TEST(CameraHostClientE2E, AnAccountOfTheAccountPageLogsInUntilItIsDeleted) {
    ASSERT_EQ(CreateAccountStore(), 1);
    ASSERT_EQ(AddAccount("gridvue", "admin", "q", "a", "tune"), 0);
    {
        CRemoteAccountManagementPage page;
        ASSERT_TRUE(page.OnInitDialog());
        const int row = page.AddRow();
        page.Grid()->SetItemText(row, CRemoteAccountManagementPage::kUserId, "bob");
        static_cast<CGridCellPassword*>(page.Grid()->item(row, CRemoteAccountManagementPage::kPassword))
            ->SetPassword("pw-b");
        page.Grid()->SetItemText(row, CRemoteAccountManagementPage::kGroup, "track");
        ASSERT_TRUE(page.OnApply());
    }
    Camera camera(0);
    CTalk2Vrel talk;
    talk.SetAddress("127.0.0.1", camera.Port());
    talk.m_userName = "bob";
    talk.m_password = "pw-b";
    ASSERT_EQ(talk.Login(), 1);
    EXPECT_STREQ(talk.m_userId, "bob");
    EXPECT_STREQ(talk.m_group, "track");
    {
        CRemoteAccountManagementPage page;
        ASSERT_TRUE(page.OnInitDialog());
        ASSERT_EQ(page.Grid()->rowCount(), 1);
        page.BuildMenu(0, 0);
        page.OnCommand(CRemoteAccountManagementPage::kDelete);
        ASSERT_TRUE(page.OnApply());
    }
    EXPECT_EQ(talk.Login(), 0);
}
