/*
 * Tests the start-up of the camera program, from the command line to the saved settings. Each test
 * sets a command line, builds a COcelApp and calls InitInstance, then ends it with ExitInstance,
 * or with Abandon after ExitNow. It then checks the message boxes seen by a CMessageBoxRecorder
 * and what was stored under the camera's registry key. Some tests run a head service, a simulated
 * clock or a second process holding the port mutex, to drive start-up down one path.
 */
#include "camera/OcelApp.h"

#include "camera/CommandLine.h"
#include "camera/SettingsTable.h"
#include "camera/TransparentWnd.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "head/DialogSelectVelk.h"
#include "head/TiltraxSvcSvrClient.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ServiceTable.h"
#include "scheduler/Schedule.h"
#include "scheduler/Scheduler.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

using namespace corvanta::test;

namespace {

// The camera's registry key: its presence shows that a start saved settings, and its values show
// what was written at exit.
const std::string kCamKey = "Software\\Corvanta\\Gridvue\\Lumivues\\cam1";

bool KeyExists(const std::string& path) {
    platform::CRegKey key;
    return key.Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
}

// A stored list holding one motion-detection schedule whose daily interval does not cover now.
void StoreMotionScheduleOffNow() {
    // Starts two hours after the current local hour: at 09:xx the interval is 11:00 to 12:00, so
    // it cannot cover now.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int from = (local.tm_hour + 2) % 24;
    int to = from + 1;
    CScheduler scheduler;
    auto s = std::make_unique<CSchedule>();
    s->SetName("SCHEDULE_MOTION_DETECTION");
    s->SetStartDate("01/01/2009");
    // The times are given on COleDateTime's zero day, 1899-12-30.
    s->AddInterval(COleDateTime(1899, 12, 30, from, 0, 0), COleDateTime(1899, 12, 30, to, 0, 0));
    s->SetEnabled(1);
    scheduler.AddSchedule(std::move(s));
    // Saved under the default key text for "\\cam1"; the test that reads it back uses the same key
    // text.
    std::string text = scheduler.SaveToString(CScheduler::DefaultKeyText("\\cam1"));
    ASSERT_FALSE(text.empty());
    // The key is loaded before the string is set and saved back, and each failure stops the helper
    // through its ASSERT.
    CSettings root;
    root.SetKey(HKEY_LOCAL_MACHINE, kCamKey);
    ASSERT_EQ(root.Load(), ERROR_SUCCESS);
    root.SetString("schedules", text, 0);
    ASSERT_EQ(root.Save(3), ERROR_SUCCESS);
}

} // namespace

TEST(OcelApp, FailuresBeforeTheSettingsTouchNothing) {
    RecordingWindow parent;
    std::string ph = "ph=" + std::to_string(parent.Id());
    // A null text with a non-empty caption expects one box whose text is not compared; null text
    // with an empty caption expects no box.
    struct Case {
        std::string line;
        COcelApp::StartResult result;
        const char* text; // nullptr: no box
        const char* caption;
        UINT type;
    } cases[] = {
        {"ini=cam1.ini", COcelApp::StartResult::Failed, nullptr, "", 0},
        {"ph=2147000000 ini=cam1.ini", COcelApp::StartResult::ExitNow,
         "The handle from the command line is not a HWND!", "Lumivue", MB_OK},
        {ph, COcelApp::StartResult::ExitNow, "No INI file name specified!", "Gridvue: Lumivue", MB_OK},
        {ph + " ini=../cam1.ini", COcelApp::StartResult::ExitNow, nullptr, "Gridvue: Lumivue", MB_OK},
        // No head service runs in this test.
        {ph + " ini=cam1.ini", COcelApp::StartResult::Failed,
         "Unable to register client- 'Corvanta Tiltrax Service' is not running? Try to run the setup again "
         "or "
         "restart the computer.",
         "ERROR", MB_OK | MB_ICONERROR},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case, so records never carry over from an earlier case.
        platform::CMessageBoxRecorder boxes;
        SetCommandLine(c.line);
        COcelApp app;
        COcelApp::StartResult result = app.InitInstance();
        EXPECT_EQ(result, c.result) << c.line;
        // A start that asked to exit now is abandoned; every other result goes through
        // ExitInstance.
        if (result == COcelApp::StartResult::ExitNow)
            app.Abandon();
        else
            app.ExitInstance();
        auto records = boxes.Records();
        if (!c.text && !*c.caption) {
            EXPECT_TRUE(records.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.line;
        if (c.text) {
            EXPECT_EQ(records[0].text, c.text);
        }
        EXPECT_EQ(records[0].caption, c.caption);
        EXPECT_EQ(records[0].type, c.type);
    }
    // Checked after every case, including the one that got as far as registering with the head
    // service.
    EXPECT_FALSE(KeyExists(kCamKey)); // nothing was saved on any of these paths
}

TEST(OcelApp, ProductRootThatCannotBeCreatedEndsTheStart) {
    HeadService service;
    RecordingWindow parent;
    // A store that is no database, where older versions kept it (it moves into its folder as it is).
    std::ofstream(DataRoot() + "/registry.db", std::ios::binary) << std::string(4096, 'X');
    platform::CMessageBoxRecorder boxes;
    SetCommandLine("ph=" + std::to_string(parent.Id()) + " ini=cam1.ini");
    COcelApp app;
    // The unusable store makes start-up fail before a window is made, with one error box.
    EXPECT_EQ(app.InitInstance(), COcelApp::StartResult::Failed);
    app.ExitInstance();
    auto records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "Could not create the root Gridvue directory");
    EXPECT_EQ(records[0].type, MB_OK | MB_ICONERROR);
}

TEST(OcelApp, StartsRegistersBindsSchedulesAndStoresAtExit) {
    HeadService service;
    RecordingWindow parent;
    StoreMotionScheduleOffNow();
    PrepareCamera("cam1", FreePorts(2));
    platform::CMessageBoxRecorder boxes;
    // The arguments are given in the other order from the first test, so their order does not
    // matter.
    SetCommandLine("ini=cam1.ini ph=" + std::to_string(parent.Id()));
    COcelApp app;
    ASSERT_EQ(app.InitInstance(), COcelApp::StartResult::Running);
    EXPECT_TRUE(boxes.Records().empty());

    CTransparentWnd* window = app.MainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Lumivue: cam1");
    EXPECT_FALSE(window->isVisible()); // no "-h"
    EXPECT_EQ(window->size(), QSize(2, 2));
    service.Idle();
    // The registration's parameter begins with the window title followed by a comma.
    EXPECT_EQ(service.Last("register_client").param.rfind("Lumivue: cam1,", 0), 0u);

    // The stored schedule, once bound, switches the motion detection gate off.
    WaitFor([&] { return window->MotionDetectionGate() == 0; });
    EXPECT_EQ(window->MotionDetectionGate(), 0u);
    EXPECT_EQ(window->SoundAlarmGate(), 1u);

    CSettings* settings = app.Settings();
    settings->FindOption("HttpSvr\\AllowGuests")->SetDWord(1);
    settings->FindOption("VideoDriver\\Update")->SetDWord(5); // scope 8: not written at exit
    // ExitInstance writes the settings back; the loads below read what it stored.
    EXPECT_EQ(app.ExitInstance(), 0);

    CSettings stored;
    stored.SetKey(HKEY_LOCAL_MACHINE, kCamKey);
    ASSERT_EQ(stored.Load(), ERROR_SUCCESS);
    EXPECT_EQ(stored.GetDWord("HttpSvr\\AllowGuests"), 1u);
    // The value set before exit is not read back, because that option is not written at exit.
    EXPECT_EQ(stored.GetDWord("VideoDriver\\Update"), 0u);
    CScheduler reloaded;
    // Reloaded with the same key text used to store it, so a count of 1 means the schedule
    // survived the exit.
    EXPECT_TRUE(reloaded.LoadFromString(stored.GetString("schedules"), CScheduler::DefaultKeyText("\\cam1")));
    EXPECT_EQ(reloaded.GetCount(), 1);
}

// The camera program installs the head chooser: choosing a head shows the dialog, and the head
// picked there is used.
TEST(OcelApp, ChoosingAHeadShowsTheChooserDialog) {
    HeadService service({"--handles", "0,3"});
    RecordingWindow parent;
    PrepareCamera("cam1", FreePorts(2));
    platform::CMessageBoxRecorder boxes;
    SetCommandLine("ini=cam1.ini ph=" + std::to_string(parent.Id()));
    COcelApp app;
    ASSERT_EQ(app.InitInstance(), COcelApp::StartResult::Running);
    service.Idle();
    bool shown = false;
    // use_device blocks in the dialog's own event loop, so this zero-delay timer fires while the
    // dialog is shown and chooses from inside it.
    QTimer pick;
    pick.setSingleShot(true);
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDialogSelectVelk*>(QApplication::activeModalWidget());
        // Without a modal dialog the pick does nothing, and the check on shown below fails.
        if (!dialog)
            return;
        shown = true;
        dialog->List()->setCurrentIndex(2);
        dialog->SelectButton()->click();
    });
    pick.start(0);
    EXPECT_TRUE(app.HeadClient()->use_device(kHeadChooseDevice, true));
    EXPECT_TRUE(shown);
    service.Idle();
    // The third list entry chosen above must show up as handle 3 in the new registration.
    EXPECT_NE(service.Last("register_client").param.find("&device_handle=3"), std::string::npos);
    app.ExitInstance();
}

// A head service that is installed but does not start ends the start with the registration box
// once the registration's bound has passed on the installed clock, not a minute later.
TEST(OcelApp, AHeadServiceThatDoesNotStartEndsTheStartWithinTheRegistrationBound) {
    CSimulatedClock clock;
    // With the clock installed, the registration bound is measured in simulated time, not wall
    // time.
    InstallClock(&clock);
    platform::CServiceRegistration stopped;
    ASSERT_EQ(stopped.Register(kHeadServiceName, SERVICE_STOPPED), ERROR_SUCCESS);
    RecordingWindow parent;
    platform::CMessageBoxRecorder boxes;
    SetCommandLine("ini=cam1.ini ph=" + std::to_string(parent.Id()));
    // Start-up runs on this thread; another one moves the clock on until it is over (at most 20 s).
    std::atomic<bool> over{false}, gaveUp{false};
    // The clock goes 100 ms ahead every 5 ms of real time, so start-up reaches a bound that is
    // much longer in simulated time within a few real seconds.
    std::thread driver([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!over) {
            if (std::chrono::steady_clock::now() >= until) {
                gaveUp = true;
                return;
            }
            clock.Advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // pacing; nothing to wait for
        }
    });
    COcelApp app;
    const COcelApp::StartResult result = app.InitInstance();
    // Set before the join so the driver's loop ends; otherwise the join would wait out the full 20
    // s.
    over = true;
    driver.join();
    EXPECT_EQ(result, COcelApp::StartResult::Failed);
    EXPECT_FALSE(gaveUp);
    // The failure came only after the simulated clock had passed the bound, not early.
    EXPECT_GE(clock.MonotonicMs(), kHeadRegistrationBoundMs);
    app.ExitInstance();
    // Removed after ExitInstance, so that shutdown still runs on the simulated clock.
    InstallClock(nullptr);
    auto records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "ERROR");
    EXPECT_EQ(records[0].text.rfind("Unable to register client- ", 0), 0u);
    EXPECT_FALSE(KeyExists(kCamKey));
}

// A port mutex that another process keeps ends the start with a box, and nothing is saved: the
// stored schedules stay as they were.
TEST(OcelApp, APortLockHeldTooLongEndsTheStartAndSavesNothing) {
    HeadService service;
    RecordingWindow parent;
    StoreMotionScheduleOffNow();
    // The stored schedules are read before the start so the test can check afterwards that nothing
    // was saved.
    CSettings before;
    before.SetKey(HKEY_LOCAL_MACHINE, kCamKey);
    ASSERT_EQ(before.Load(), ERROR_SUCCESS);
    const std::string schedules = before.GetString("schedules");
    // No port stored yet, so the port mutex is needed; another process keeps it.
    Probe holder;
    // The holder reports that it created the mutex, so no earlier process holds it.
    ASSERT_EQ(holder.Ask(std::string("mutex-create 0 ") + kPortMutexName), "ok existed=0");
    ASSERT_EQ(holder.Ask(std::string("mutex-lock 1000 ") + kPortMutexName), "lock 0");

    platform::CMessageBoxRecorder boxes;
    SetCommandLine("ini=cam1.ini ph=" + std::to_string(parent.Id()));
    COcelApp app;
    EXPECT_EQ(app.InitInstance(), COcelApp::StartResult::Failed);
    app.ExitInstance();
    auto records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "Lumivue");
    EXPECT_EQ(records[0].type, MB_OK | MB_ICONERROR);
    EXPECT_NE(records[0].text.find("port lock"), std::string::npos);

    CSettings after;
    after.SetKey(HKEY_LOCAL_MACHINE, kCamKey);
    ASSERT_EQ(after.Load(), ERROR_SUCCESS);
    // The failed start saved nothing, so the schedules text is unchanged.
    EXPECT_EQ(after.GetString("schedules"), schedules);
}
