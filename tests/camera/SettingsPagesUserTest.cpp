// The hardware and remote access pages as a user meets them: the camera's own window under the
// panel's cell (code 16, or the zoom manager's choice request), the head service stand-in with its
// heads, the pages driven, OK, and the result read where a user would see it: the service's
// request log, corvanta-reg, the listening sockets (ss).
#include "camera/SettingsTable.h"
#include "head/PTZCrossbar.h"
#include "head/Tiltrax.h"
#include "platform/Registry.h"
#include "remote/AccountStore.h"
#include "settings/SettingsHardwareCamera.h"
#include "settings/SettingsHardwareTiltrax.h"
#include "settings/SettingsHardwareZoomsource.h"
#include "settings/SettingsRemoteAccess.h"
#include "settings/SettingsRemoteAccessLiveCams.h"
#include "settings/SettingsSurveillanceGuardTour.h"
#include "settings/SettingsSurveillanceMotion.h"
#include "tests/camera/MainWindowFixture.h"
#include "tests/camera/MakerWebFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

using namespace corvanta::test;

namespace {

std::string Query(const std::string& key, const std::string& name) {
    auto r = RunProgram({HelperPath("corvanta-reg"), "query", "HKLM\\" + key, name});
    return r.status == 0 ? r.out : "<missing>";
}

template <typename P> P* Select(CSettingsTreePropSheet& sheet, const char* item) {
    const auto found = sheet.Tree()->findItems(item, Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_EQ(found.size(), 1) << item;
    if (found.isEmpty())
        return nullptr;
    sheet.Tree()->setCurrentItem(found.front());
    return qobject_cast<P*>(sheet.GetActivePage());
}

std::vector<std::string> Entries(QComboBox* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->itemText(i).toStdString());
    return texts;
}

void Choose(QComboBox* list, const QString& prefix) {
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).startsWith(prefix)) {
            list->setCurrentIndex(i);
            emit list->activated(i);
            return;
        }
    ADD_FAILURE() << "no entry " << prefix.toStdString();
}

// The service's requests of a command on a channel ("_3", "main") from a line of its log on.
std::vector<std::string> Logged(const std::string& channel, const std::string& command,
                                std::size_t from = 0) {
    std::vector<std::string> params;
    const auto log = ServiceLog();
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].channel == channel && log[i].command == command)
            params.push_back(log[i].param);
    return params;
}

// Whether something listens on the TCP port, as `ss` lists it.
bool Listening(int port) {
    const RunResult r = RunProgram({"/usr/bin/ss", "-Hltn", "sport = :" + std::to_string(port)});
    return r.status == 0 && r.out.find(":" + std::to_string(port)) != std::string::npos;
}

// Pixels of the synthetic subject's hue (205 +- 5), saturated enough to be it.
int SubjectPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 100 && std::abs(c.hsvHue() - 205) <= 5)
                ++count;
        }
    return count;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsPagesUser : public MainWindowFixture {
protected:
    // The sheet is driven by the test's runner, not answered without showing it.
    void SetUp() override { CSettingsTreePropSheet::SetRecordedAnswer(0); }
    // The fixture's head service gives way to one with these heads.
    void Heads(std::vector<std::string> args) {
        service.Stop();
        heads.emplace(std::move(args));
    }
    std::optional<HeadService> heads;
};

} // namespace

// Two heads at handles 0 and 3 and one that does not tell its name: the list, the test's square on
// head 3 and its end by a selection change, an unplugged and replugged head, the nameless head, and
// head 3 applied.
TEST_F(SettingsPagesUser, TheHeadPageListsTestsAndAppliesTheServicesHeads) {
    Heads({"--handles", "0,3,5", "--unnamed", "5", "--speed", "0"});
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(WaitFor([&] { return app->HeadClient() && app->HeadClient()->get_device_handle() == 0; }));
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* page = Select<CSettingsHardwareTiltrax>(sheet, "Tiltrax");
        ASSERT_TRUE(page);
        auto* list = page->Control<QComboBox>(303);
        EXPECT_EQ(page->Control<QLineEdit>(300)->text().toStdString(), "Plug_0. Tiltrax Velk 0 (1.17)");
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"No Tiltrax", "Plug_0. Tiltrax Velk 0 (1.17) Ok",
                                                           "Plug_3. Tiltrax Velk 3 (1.17) Ok"}));
        // Test on head 3: four ticks go round the square, logged on its channel.
        const std::size_t from = ServiceLog().size();
        Choose(list, "Plug_3");
        QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Logged("_3", "move_by", from).size() >= 4, 60000);
        std::vector<std::string> moves = Logged("_3", "move_by", from);
        moves.resize(4);
        std::sort(moves.begin(), moves.end());
        EXPECT_EQ(moves, (std::vector<std::string>{"-1000.000000,-1000.000000", "-1000.000000,1000.000000",
                                                   "1000.000000,-1000.000000", "1000.000000,1000.000000"}));
        // Another selection ends it: head 3 home, head 0 in use again.
        Choose(list, "Plug_0");
        EXPECT_FALSE(page->IsTestRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!Logged("_3", "move_to", from).empty(), 30000);
        EXPECT_EQ(Logged("_3", "move_to", from).back(), "0.000000,0.000000");
        EXPECT_EQ(app->HeadClient()->get_device_handle(), 0);

        // The selected head unplugged: "No Tiltrax"; plugged again: listed without "Ok".
        Choose(list, "Plug_3");
        ASSERT_EQ(heads->Ctl("unplug 3"), "ok");
        QTRY_COMPARE_WITH_TIMEOUT(list->currentText(), QString("No Tiltrax"), 30000);
        ASSERT_EQ(heads->Ctl("replug 3"), "ok");
        QTRY_VERIFY_WITH_TIMEOUT(list->findText("Plug_3. Tiltrax Velk 3 (1.17)") >= 0, 30000);
        // The head without a name comes back as an empty first entry; "No Tiltrax" stays chosen.
        ASSERT_EQ(heads->Ctl("unplug 5"), "ok");
        ASSERT_EQ(heads->Ctl("replug 5"), "ok");
        QTRY_COMPARE_WITH_TIMEOUT(list->itemText(0), QString(""), 30000);
        EXPECT_EQ(list->currentText(), "No Tiltrax");

        Choose(list, "Plug_3");
        sheet.PressOk();
    });
    EXPECT_EQ(app->HeadClient()->get_device_handle(), 3);
    const std::size_t from = ServiceLog().size();
    ASSERT_TRUE(app->HeadClient()->move_by(1.0f, 0.0f));
    EXPECT_EQ(Logged("_3", "move_by", from), std::vector<std::string>{"1.000000,0.000000"});
}

// A new port applied: the servers listen on it and the next one, the old port is closed, and the
// store holds both after OK.
TEST_F(SettingsPagesUser, ANewPortAppliedMovesBothServers) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Listening(port); }));
    const int moved = FreePorts(2);
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* page = Select<CSettingsRemoteAccess>(sheet, "Remote Access");
        ASSERT_TRUE(page);
        page->Control<QComboBox>(1540)->setEditText(QString::number(moved));
        QTest::mouseClick(sheet.ApplyButton(), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return Listening(moved) && Listening(moved + 1); }));
        EXPECT_TRUE(WaitFor([&] { return !Listening(port); }));
        sheet.PressOk();
    });
    EXPECT_EQ(Query(CameraKey("cam1") + "\\HttpSvr", "Port"), std::to_string(moved) + "\n");
    EXPECT_EQ(Query(CameraKey("cam1") + "\\PHPSocket", "Port"), std::to_string(moved + 1) + "\n");
    const std::vector<int> listed = ParsePortList(Text("HttpSvr\\PortsUsed"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), moved), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), port), listed.end());
}

// The digital zoom and the head's 35x block both cover 110 % and no choice is stored: a zoom past
// 100 % opens the zoom device page, nothing moves. The 35x chosen and OK: the store holds it and
// the next zoom reaches the head.
TEST_F(SettingsPagesUser, AZoomPastOneHundredAsksForTheSourceAndTheChoiceReachesTheHead) {
    Heads({"--handles", "0", "--versions", "1.a", "--speed", "0"});
    PrepareCamera("cam1", port);
    Start();
    GrantRights();
    CPTZCrossbar* zoom = app->ZoomManager();
    ASSERT_TRUE(WaitFor([&] { return zoom->FindZoomByClass("CZoom35xOptical") != nullptr; }));
    bool asked = false;
    CSettingsTreePropSheet::SetRunner([&](CSettingsTreePropSheet& sheet) {
        asked = true;
        auto* page = qobject_cast<CSettingsHardwareZoomsource*>(sheet.GetActivePage());
        ASSERT_TRUE(page);
        auto* list = page->Control<QListWidget>(1394);
        const auto found = list->findItems("35x Optical Zoom", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.front());
        sheet.PressOk();
    });
    EXPECT_EQ(zoom->ZoomTo(110.0f), CPTZCrossbar::kChoiceNeeded);
    EXPECT_TRUE(WaitFor([&] { return asked; }));
    CSettingsTreePropSheet::SetRunner(nullptr);
    // The value is named by the MD5 of the two sources' identifiers; its data is the 35x block's.
    EXPECT_EQ(Query("Software\\PTZCrossbar", "4b1be72df638e30d0a16442c2fb01b7a"),
              "667b123fbb522c61688b8cdfdef01835\n");

    const std::size_t from = ServiceLog().size();
    EXPECT_EQ(zoom->ZoomTo(110.0f), 0);
    heads->Idle();
    const std::vector<std::string> words = Logged("_0", "zoom", from);
    EXPECT_NE(std::find(words.begin(), words.end(), "in"), words.end());
}

// The tour's local address goes to the browser; "home position" with a time-out of 3 s sends the
// head home no sooner than 3 s after the tour is armed, while tracking watches a still scene; the
// tour switched off stops its time-out timer.
TEST_F(SettingsPagesUser, TheGuardTourPageOpensTheTourPageAndArmsTheTimeOut) {
    const std::string opened = DataRoot() + "/opened.log";
    setenv("CORVANTA_XDG_OPEN_LOG", opened.c_str(), 1);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (std::string(CORVANTA_FIXTURES_DIR) + "/xdg-open:" + path).c_str(), 1);
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }, 30000));
    const UINT timer = platform::RegisterWindowMessage("TRACKINGTIMEOUT_TIMER");
    std::size_t from = 0;
    std::chrono::steady_clock::time_point armed;
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* motion = Select<CSettingsSurveillanceMotion>(sheet, "Motion");
        ASSERT_TRUE(motion);
        motion->Control<QRadioButton>(1552)->click(); // tracking
        auto* tour = Select<CSettingsSurveillanceGuardTour>(sheet, "Guard Tour");
        ASSERT_TRUE(tour);
        QTest::mouseClick(tour->Control<QPushButton>(1530), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !ReadAll(opened).empty(); }));
        EXPECT_EQ(ReadAll(opened), "http://127.0.0.1:" + std::to_string(port) +
                                       "/tunerLogin.php3?whichPage=/Tuner/TrkViewpoints.php3\n");
        tour->Control<QCheckBox>(1525)->click();
        tour->Control<QRadioButton>(1529)->click();
        tour->Control<QLineEdit>(1527)->setText("3");
        from = ServiceLog().size();
        armed = std::chrono::steady_clock::now();
        sheet.PressOk();
    });
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(Query(CameraKey("cam1") + "\\Surveillance\\GuardTour", "MotionType"), "home\n");
    EXPECT_EQ(Query(CameraKey("cam1") + "\\Surveillance\\GuardTour", "StillnessTimeout"), "3\n");
    EXPECT_NE(window->RunningTimerPeriod(timer), 0u);
    // Home is the head's pose 0, 0.
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto homes = Logged("_0", "move_to", from);
            return std::find(homes.begin(), homes.end(), "0.000000,0.000000") != homes.end();
        },
        60000));
    EXPECT_GE(std::chrono::steady_clock::now() - armed, std::chrono::seconds(3));

    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* tour = Select<CSettingsSurveillanceGuardTour>(sheet, "Guard Tour");
        ASSERT_TRUE(tour);
        tour->Control<QCheckBox>(1525)->click();
        sheet.PressOk();
    });
    EXPECT_EQ(Query(CameraKey("cam1") + "\\Surveillance\\GuardTour", "Enable"), "0\n");
    EXPECT_EQ(window->RunningTimerPeriod(timer), 0u);
}

// "Skeyra Capture 2" (the camera in use) is not offered; the other device's test shows its scene
// in the preview; chosen and OK, the camera shows it and the store holds it.
TEST_F(SettingsPagesUser, TheCameraPagePreviewsAndSwitchesTheDevice) {
    const std::string capturio = "Software\\Corvanta\\Capturio";
    StoreDword(capturio, "SyntheticCameras", 2);
    StoreString(capturio + "\\Synthetic\\0", "Name", "Skeyra Capture 2");
    StoreString(capturio + "\\Synthetic\\1", "Name", "Porch Camera");
    PrepareCamera("cam1", port, "synthetic:0", "Skeyra Capture 2");
    Start();
    ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }, 30000));
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* page = Select<CSettingsHardwareCamera>(sheet, "Camera");
        ASSERT_TRUE(page);
        auto* tree = page->Control<QTreeWidget>(305);
        const auto wdm = tree->findItems("WDM", Qt::MatchExactly);
        ASSERT_EQ(wdm.size(), 1);
        ASSERT_EQ(wdm.front()->childCount(), 1);
        EXPECT_EQ(wdm.front()->child(0)->text(0), "Porch Camera");
        EXPECT_EQ(page->Control<QLineEdit>(306)->text(), "Skeyra Capture 2");
        tree->setCurrentItem(wdm.front()->child(0));
        QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton);
        ASSERT_TRUE(page->IsTestRunning()) << page->LastBalloon().toStdString();
        int subject = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                subject = SubjectPixels(page->Control<QWidget>(309)->grab().toImage());
                return subject > 50;
            },
            30000))
            << subject;
        QTest::mouseClick(page->Control<QPushButton>(1047), Qt::LeftButton);
        sheet.PressOk();
    });
    const std::string video = CameraKey("cam1") + "\\VideoDriver";
    EXPECT_EQ(Query(video, "DevicePath"), "synthetic:1\n");
    EXPECT_EQ(Query(video, "DeviceName"), "Porch Camera\n");
    EXPECT_EQ(Query(video, "Update"), "1\n");
    ASSERT_TRUE(window->GetCapvid());
    EXPECT_STREQ(window->GetCapvid()->GetVideoDevicePath(window->GetCapvid()->GetVideoDriverIndex()),
                 "synthetic:1");
    EXPECT_TRUE(WaitFor([&] { return HasFrame(window); }, 30000));
}

// The listing switched on and filled, a thumbnail captured from the live video, OK: the maker's
// directory gets the listing with what was typed.
TEST_F(SettingsPagesUser, ALiveCamsListingReachesTheMakersDirectory) {
    MakerWeb maker;
    ASSERT_TRUE(maker.Started());
    ASSERT_EQ(CreateAccountStore(), 1);
    const char* kSavePath = "/Vrel/OnlineUsers/saveuserinfo5.12.php";
    maker.Script(
        QJsonObject{{kSavePath, QJsonArray{MakerWeb::Reply("SkeyraIP=203.0.113.7! RealIP=198.51.100.2!")}}});
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Maker"), 0);
    for (const char* name : {"DirectoryHost", "PreferredDirectoryHost"}) {
        const std::string host = maker.Host();
        key.SetValue(name, REG_SZ, host.c_str(), static_cast<DWORD>(host.size() + 1));
    }
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }, 30000));
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* page = Select<CSettingsRemoteAccessLiveCams>(sheet, "Skeyra Live Cams");
        ASSERT_TRUE(page);
        page->Control<QCheckBox>(1561)->click();
        const std::pair<int, const char*> texts[] = {
            {1562, "Front Door"}, {1563, "Lyon"}, {1564, "France"}, {1565, "door street"}};
        for (const auto& [id, text] : texts)
            page->Control<QLineEdit>(id)->setText(text);
        page->Control<QPlainTextEdit>(1572)->setPlainText("The street before the door");
        QTest::mouseClick(page->Control<QPushButton>(255), Qt::LeftButton);
        EXPECT_TRUE(page->Control<QWidget>(1569)->isEnabled()) << "no thumbnail captured";
        sheet.PressOk();
    });
    EXPECT_EQ(Query(CameraKey("cam1") + "\\LiveCams", "ListCamera"), "1\n");
    ASSERT_TRUE(maker.WaitForRequests(kSavePath, 1, 30000));
    const auto fields = Fields(maker.Requests(kSavePath).front());
    auto field = [&](const std::string& name) {
        for (const auto& [key, value] : fields)
            if (key == name)
                return value;
        return std::string("<none>");
    };
    EXPECT_EQ(field("listed"), "Y");
    EXPECT_EQ(field("UserName"), "Front Door");
    EXPECT_EQ(field("des"), "The street before the door");
}
