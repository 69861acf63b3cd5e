// The main window's commands on the synthetic camera: snapshots, the settings sheet, the tracking
// mode commands, the zoom keys, the player started by Backspace and from the menu, the screenshot
// block read by another program, help and the software settings pages, the camera's properties.
#include "tests/camera/MainWindowFixture.h"
#include "tests/camera/ProgramFolderStandIn.h"

#include "camera/AboutDlg.h"
#include "camera/HelpDlg.h"
#include "camera/LumivueWnd.h"
#include "camera/RegisteredMessages.h"
#include "camera/Relations.h"
#include "common/JpegFile.h"
#include "head/PTZCrossbar.h"
#include "head/ZoomLogitech3000.h"
#include "outside/capturio/SyntheticSource.h"
#include "platform/Messages.h"
#include "platform/NamedMapping.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "recording/CapSetupDlg.h"
#include "recording/RecDlg.h"
#include "settings/SettingsTreePropSheet.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvanta::test;

namespace {

// Registry key of the synthetic source's scene. Tests store Family, Shapes, Drift or Name under it
// before starting the window, so the camera opens with those values.
const std::string kScene = "Software\\Corvanta\\Capturio\\Synthetic\\0";

// Reads the whole file as bytes. A file that is missing or cannot be opened gives an empty string,
// which the polling waits below count as "not written yet".
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads straight from the registry, not from the app's settings object, so a test sees what was
// really stored. A missing key or value yields 0, because value starts at 0 and the query's result
// is not checked.
DWORD StoredDword(const std::string& key, const std::string& name) {
    platform::CRegKey k;
    DWORD value = 0, type = 0, size = sizeof value;
    if (k.Open(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS)
        k.QueryValue(name, &type, &value, &size);
    return value;
}

// The item of that text anywhere in the menu (null: none).
QAction* FindItem(QMenu* menu, const QString& text) {
    // Depth-first search: each item's own text is compared before its submenu is searched, so the
    // first match in menu order wins. The text must match exactly, including any '&' shortcut
    // markers.
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* found = FindItem(action->menu(), text))
                return found;
    }
    return nullptr;
}

// Head features that record only ZoomSteps and ResetZoom calls, as text. Every other member does
// nothing or gives a fixed answer: a zoom manager, no continuous zoom, no camera properties and 30
// frames per second.
class HeadFeatureCalls : public IHeadFeatures {
public:
    // One entry per call. For example, ZoomSteps(0.1) records "zoom steps 0.100000", because
    // std::to_string prints six decimals.
    std::vector<std::string> calls;
    BOOL HasZoomManager() override { return TRUE; }
    void OnHeadVersion(int, const std::string&, int) override {}
    void SetZoomLimits(DWORD, DWORD, DWORD, BOOL) override {}
    BOOL CanZoomContinuously(double) override { return FALSE; }
    void StopZoom(double) override {}
    void ZoomSteps(double steps) override { calls.push_back("zoom steps " + std::to_string(steps)); }
    void ResetZoom() override { calls.push_back("reset zoom"); }
    void ZoomIn() override {}
    void ZoomOut() override {}
    void FocusFar() override {}
    void FocusNear() override {}
    void FocusStop() override {}
    void ArmGuardTourTimeout() override {}
    BOOL HasCameraProps() override { return FALSE; }
    void SFCSetFrameRate(int) override {}
    int SFCGetFrameRate() override { return 30; }
    void ShowPanoramaDialog(HWND) override {}
    void ShowMainMenu(QPoint) override {}
};

// Fixture for these tests: SetUp prepares cam1 on the fixture's port at 320 by 240, each test
// calls Start itself, and TearDown stops the window.
class MainWindowCommands : public MainWindowFixture {
protected:
    // Runs before a test's own Start, so these values are defaults that a test may overwrite
    // before it starts the window.
    void SetUp() override {
        PrepareCamera("cam1", port);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 320);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 240);
    }
    // Puts the settings sheet's recorded answer back to Cancel after stopping. Otherwise a test
    // that chose OK would make later sheet runs save the whole tree.
    void TearDown() override {
        Stop();
        CSettingsTreePropSheet::SetRecordedAnswer(IDCANCEL);
    }
    // Sends WM_COMMAND synchronously, with the id in wParam and 0 in lParam, and returns the
    // handler's result.
    LRESULT Command(UINT id) { return platform::SendMessage(window->GetSafeHwnd(), WM_COMMAND, id, 0); }
    // Looks up the registered message's number by name and sends it with the given parameters.
    LRESULT Registered(const char* name, WPARAM wParam = 0, LPARAM lParam = 0) {
        return platform::SendMessage(window->GetSafeHwnd(), RegMsg(name), wParam, lParam);
    }
    // A failed ASSERT here returns only from this helper, so the calling test goes on with its
    // next line.
    void WaitForFrames() {
        ASSERT_TRUE(window->IsVideoReady());
        ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }));
    }
    // The number that the next snapshot will take, as stored in the registry.
    DWORD StoredCounter() {
        return StoredDword(CameraKey("cam1") + "\\Capture\\Snapshots", "CapturedFrames");
    }
};

} // namespace

TEST_F(MainWindowCommands, ASnapshotIsANumberedJpegOnTheClipboardAndTheNextNumberIsStoredAtOnce) {
    // A nested folder under the data root. The snapshot is expected as 0007.jpg inside it.
    const std::string folder = DataRoot() + "/snaps/a/b";
    StoreString(CameraKey("cam1") + "\\Capture\\Snapshots", "Directory", folder);
    // A stored counter of 7 names the file 0007.jpg, padded to four digits, and the counter then
    // moves to 8.
    StoreDword(CameraKey("cam1") + "\\Capture\\Snapshots", "CapturedFrames", 7);
    Start();
    WaitForFrames();
    // Cleared first, so the 320 by 240 image read below can only have come from this snapshot.
    QApplication::clipboard()->clear();
    // The file is read right after this returns, so the command must have written it before
    // returning 0.
    EXPECT_EQ(Command(32799), 0);
    const std::string file = folder + "/0007.jpg";
    UINT width = 0, height = 0;
    ASSERT_TRUE(JpegFile::GetJPGDimensions(file, width, height)) << file;
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    // Both the registry and the running settings hold 8, so the next number is stored at once and
    // a crash loses nothing.
    EXPECT_EQ(StoredCounter(), 8u);
    EXPECT_EQ(Number("Capture\\Snapshots\\CapturedFrames"), 8u);
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.width(), 320);
    EXPECT_EQ(copied.height(), 240);

    // The picture is upright with its true colours: the synthetic scene's background is the same
    // at both ends of a column only by chance, so compare the file against the clipboard's copy.
    std::vector<BYTE> rgb(320 * 240 * 3);
    // Decodes the file into a 320-wide RGB buffer: three bytes per pixel, rows from top to bottom.
    ASSERT_TRUE(JpegFile::JpegFileToRGB(file, rgb.data(), rgb.size(), 320));
    const QColor top = copied.pixelColor(160, 20);
    // Byte offset of pixel (160, 20): (20 * 320 + 160) * 3 = 19680.
    const BYTE* filed = &rgb[(20 * 320 + 160) * 3];
    // A tolerance of 40 levels allows for JPEG loss. A flipped picture or swapped channels would
    // show as a difference larger than this.
    EXPECT_NEAR(filed[0], top.red(), 40);
    EXPECT_NEAR(filed[1], top.green(), 40);
    EXPECT_NEAR(filed[2], top.blue(), 40);

    // A five-digit number keeps its digits; a new process takes the stored number (a crash loses
    // nothing).
    Stop();
    // Stored while the window is stopped, so the next process reads 12345 when it starts.
    StoreDword(CameraKey("cam1") + "\\Capture\\Snapshots", "CapturedFrames", 12345);
    Start();
    WaitForFrames();
    Command(32799);
    // Five digits are kept as they are, with no cut to four digits.
    EXPECT_TRUE(std::filesystem::exists(folder + "/12345.jpg"));
    EXPECT_EQ(StoredCounter(), 12346u);
}

TEST_F(MainWindowCommands, WithoutACameraNothingIsTakenAndNothingCounted) {
    // NO_CAMERA prepares cam1 without a camera. The extra start argument " -h" is the same one the
    // menu test uses for its no-camera case.
    PrepareCamera("cam1", port, "NO_CAMERA");
    StoreString(CameraKey("cam1") + "\\Capture\\Snapshots", "Directory", DataRoot() + "/none");
    StoreDword(CameraKey("cam1") + "\\Capture\\Snapshots", "CapturedFrames", 3);
    Start(" -h");
    // Without a camera, the command must neither write 0003.jpg nor move the counter past 3.
    Command(32799);
    EXPECT_FALSE(std::filesystem::exists(DataRoot() + "/none/0003.jpg"));
    EXPECT_EQ(Number("Capture\\Snapshots\\CapturedFrames"), 3u);
    // Both codes answer 0 here. With a camera, code 0 answers 1, as the screenshot block test
    // shows.
    EXPECT_EQ(Registered("WM_SCREENSHOT_TAKER", 0), 0);
    EXPECT_EQ(Registered("WM_SCREENSHOT_TAKER", 1), 0);
}

TEST_F(MainWindowCommands, TheSettingsSheetOpensOnItsPageAfterTheRightsAndOkSavesEverything) {
    Start();
    // Refused rights: nothing opens.
    const std::size_t before = CSettingsTreePropSheet::Requests().size();
    Registered("CHANGE_CAMERA");
    EXPECT_EQ(CSettingsTreePropSheet::Requests().size(), before);

    GrantRights();
    // Each case names a trigger and the page the sheet must open on. Every trigger must add
    // exactly one request with the same caption, owner and page list.
    struct Case {
        const char* what;
        std::function<void()> send;
        const CRuntimeClass* page;
    } cases[] = {
        {"settings command", [&] { Command(59395); }, RUNTIME_CLASS(CSettingsSurveillanceMotion)},
        {"zoom settings command", [&] { Command(59408); }, RUNTIME_CLASS(CSettingsHardwareZoomsource)},
        {"zoom manager's choice", [&] { platform::SendMessage(window->GetSafeHwnd(), WM_USER + 9, 0, 0); },
         RUNTIME_CLASS(CSettingsHardwareZoomsource)},
        {"camera change", [&] { Registered("CHANGE_CAMERA"); }, RUNTIME_CLASS(CSettingsHardwareCamera)},
        {"head change", [&] { Registered("CHANGE_VELK"); }, RUNTIME_CLASS(CSettingsHardwareTiltrax)},
    };
    // The count is taken before each trigger, so a trigger that opens nothing, or opens the sheet
    // twice, fails its own assertion.
    for (const auto& c : cases) {
        const std::size_t runs = CSettingsTreePropSheet::Requests().size();
        c.send();
        ASSERT_EQ(CSettingsTreePropSheet::Requests().size(), runs + 1) << c.what;
        const auto request = CSettingsTreePropSheet::Requests().back();
        EXPECT_EQ(request.activePage, c.page) << c.what;
        EXPECT_EQ(request.caption, "Lumivue: cam1 - Settings") << c.what;
        EXPECT_EQ(request.owner, cell.Id()) << c.what;
        // The sheet always gets the full page list in kSettingsPageClasses order. Only the active
        // page differs between triggers.
        EXPECT_EQ(request.pages, std::vector<const CRuntimeClass*>(std::begin(kSettingsPageClasses),
                                                                   std::end(kSettingsPageClasses)))
            << c.what;
    }
    // The zoom manager posts its choice to this window: two sources cover 110 % and none is stored.
    CPTZCrossbar* zoom = app->ZoomManager();
    ASSERT_NE(zoom, nullptr);
    // With a second zoom source added, ZoomSteps(1) cannot settle the source itself and asks this
    // window to choose one.
    ASSERT_TRUE(zoom->AddZoom(new CZoomLogitech3000()));
    const std::size_t runs = CSettingsTreePropSheet::Requests().size();
    EXPECT_EQ(zoom->ZoomSteps(1), 1);
    // The request comes later, through the event loop, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(WaitFor([&] { return CSettingsTreePropSheet::Requests().size() == runs + 1; }));
    EXPECT_EQ(CSettingsTreePropSheet::Requests().back().activePage,
              RUNTIME_CLASS(CSettingsHardwareZoomsource));

    // DRIVERS_INFO asks twice.
    const std::size_t asked = cell.Of(CTransparentWnd::kPanelRights).size();
    // Sent as a WM_COMMAND whose id is the registered message's number. The cell is expected to be
    // asked for panel rights twice.
    Command(RegMsg("DRIVERS_INFO"));
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelRights).size(), asked + 2);

    // OK writes the whole tree.
    CSettingsTreePropSheet::SetRecordedAnswer(IDOK);
    // Set in memory only; the registry still holds the old value until the sheet's OK saves it.
    app->Settings()->SetDWord("Capture\\Video\\Time", 77, 0);
    Command(59395);
    EXPECT_EQ(StoredDword(CameraKey("cam1") + "\\Capture\\Video", "Time"), 77u);
}

TEST_F(MainWindowCommands, TrackingModeCommandsStoreTheirModes) {
    Start();
    GrantRights();
    // Each pair is a command id and the mode it stores under Tracking\TrackingMode. Only mode 0
    // means tracking is off, and the last pair switches back to 0.
    for (const auto& [command, mode] :
         std::vector<std::pair<UINT, DWORD>>{{32821, 14}, {32838, 6}, {32817, 2}, {32831, 0}}) {
        Command(command);
        EXPECT_EQ(Number("Tracking\\TrackingMode"), mode) << command;
        // IsTracking must agree with the stored mode after every command, not only after the
        // first.
        EXPECT_EQ(window->IsTracking() != FALSE, mode != 0) << command;
    }
}

TEST_F(MainWindowCommands, ZoomKeysMenusAndTheDigitalZoomFactor) {
    Start();
    HeadFeatureCalls calls;
    // Lets the test see what key handling calls. The features are unset again before the zoom
    // factor check, so the window does not keep this stack object.
    window->SetHeadFeatures(&calls);
    struct Key {
        WPARAM code;
        bool shift;
        const char* call; // null: none
    } keys[] = {
        {0x6B, false, "zoom steps 0.100000"},  // the pad's plus
        {0xBB, true, "zoom steps 0.100000"},   // "+" ("=" with Shift)
        {0xBB, false, nullptr},                // "=" alone
        {0x6D, false, "zoom steps -0.100000"}, // the pad's minus
        {0xBD, false, "zoom steps -0.100000"}, // "-"
        {0xBD, true, nullptr},                 // "_"
        {0x23, false, "reset zoom"},           // End
        {'1', false, "reset zoom"},
    };
    // Calls are cleared before each key, so every expectation sees only the calls made by that one
    // key.
    for (const auto& k : keys) {
        calls.calls.clear();
        // 0x0100 is the key-down message. The last flag is Shift, as the table's comments show.
        window->PreTranslateMessage(0x0100, k.code, false, k.shift);
        if (k.call)
            EXPECT_EQ(calls.calls, std::vector<std::string>{k.call}) << k.code;
        else
            EXPECT_TRUE(calls.calls.empty()) << k.code;
    }
    // A key message sent to the window (as another program posts one) meets the same handling.
    calls.calls.clear();
    // Sending a key message runs the same path as PreTranslateMessage: the pad's plus gives one
    // 0.1 step.
    platform::SendMessage(window->GetSafeHwnd(), 0x0100, 0x6B, 0);
    EXPECT_EQ(calls.calls, std::vector<std::string>{"zoom steps 0.100000"});
    window->SetHeadFeatures(nullptr);

    // WM_USER + 11 with 11000 sets the display's digital zoom, so the value is in ten-thousandths:
    // 11000 / 10000 = 1.10.
    platform::SendMessage(window->GetSafeHwnd(), WM_USER + 11, 11000, 0);
    EXPECT_FLOAT_EQ(window->GetDisplayWindow()->GetZoomFactor(), 1.10f);

    // The main menu: one size item per size up to ten, then full screen.
    auto menu = window->BuildMainMenu();
    QMenu* sizes = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == "&Video Size")
            sizes = action->menu();
    ASSERT_NE(sizes, nullptr);
    // At most ten video sizes are listed. For example, 12 sizes give 10 items plus Full Screen, 11
    // in all.
    const std::size_t count = std::min<std::size_t>(window->GetVideoSizes().size(), 10);
    ASSERT_EQ(sizes->actions().size(), static_cast<qsizetype>(count + 1));
    EXPECT_EQ(sizes->actions().back()->text(), "&Full Screen");
    // Nothing shows for (-1, -1).
    EXPECT_EQ(Registered("TRACKBUTTON_CLICKED", WPARAM(-1), LPARAM(-1)), 0);
    // After that message, no popup menu may be open.
    EXPECT_EQ(window->OpenPopupMenu(), nullptr);
}

TEST_F(MainWindowCommands, TheMainMenuFollowsTheVideoTheModeTheRelationsAndTheCamerasProperties) {
    // The mapping lives for the whole test, so the table written in the slave case stays visible
    // to the window started after it.
    platform::CNamedMapping relations;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<const char*> enabled, disabled, checked;
    } cases[] = {
        {"no camera",
         [&] { PrepareCamera("cam1", port, "NO_CAMERA"); },
         {"Settings", "&About"},
         {"&Video Size", "Trac&king && Detection", "Immediate &Recording"},
         {}},
        {"tracking off, no properties",
         [&] {
             // Prepared again, because the previous case left cam1 without a camera.
             PrepareCamera("cam1", port);
             StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 0);
         },
         {"&Video Size", "&None", "Motion &Detection"},
         {"&Faster", "&Slower", "&Draw tracking box", "Auto &Image Color Adjust"},
         {"&None"}},
        // A slave's four mode items are off; the rest follows the usual rules.
        {"slave in motion detection with properties",
         [&] {
             ASSERT_EQ(relations.Create(kRelationsMappingName, sizeof(RelationsTable)), ERROR_SUCCESS);
             auto* table = static_cast<RelationsTable*>(relations.Data());
             // The entry named front has role 1 and lists cam1 as a slave; cam1's own entry has
             // role -1. Together these make cam1 the slave this case expects.
             table->banks[0][0].role = 1;
             std::strcpy(table->banks[0][0].name, "front");
             std::strcpy(table->banks[0][0].slaves[0], "cam1");
             table->banks[0][1].role = -1;
             std::strcpy(table->banks[0][1].name, "cam1");
             // Mode 6 is the mode expected to check Motion Detection. DrawBox and AutoAdjustColor
             // check their own items.
             StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 6);
             StoreDword(CameraKey("cam1") + "\\Tracking", "DrawBox", 1);
             StoreDword(CameraKey("cam1") + "\\VideoDriver", "AutoAdjustColor", 1);
             // A family with camera properties. This enables Auto Image Color Adjust, which the
             // case without properties leaves disabled.
             StoreString(kScene, "Family", "QC3000");
         },
         {"&Draw tracking box", "Auto &Image Color Adjust"},
         {"&None", "&Color Tracking", "Motion Detection + &Tracking", "Motion &Detection"},
         {"Motion &Detection", "&Draw tracking box", "Auto &Image Color Adjust"}},
    };
    for (const Case& c : cases) {
        c.prepare();
        // Only the no-camera case starts with " -h", like the snapshot test without a camera.
        Start(std::string(c.what) == "no camera" ? " -h" : "");
        auto menu = window->BuildMainMenu();
        for (const char* text : c.enabled) {
            QAction* item = FindItem(menu.get(), text);
            ASSERT_NE(item, nullptr) << c.what << ": " << text;
            EXPECT_TRUE(item->isEnabled()) << c.what << ": " << text;
        }
        for (const char* text : c.disabled) {
            QAction* item = FindItem(menu.get(), text);
            ASSERT_NE(item, nullptr) << c.what << ": " << text;
            EXPECT_FALSE(item->isEnabled()) << c.what << ": " << text;
        }
        for (const char* text : c.checked)
            EXPECT_TRUE(FindItem(menu.get(), text)->isChecked()) << c.what << ": " << text;
        // Stopped inside the loop, so the next case's prepare runs before a fresh start.
        Stop();
    }
}

TEST_F(MainWindowCommands, StartupDefaultsAreSavedOnlyAfterYesAndTheAboutBoxNamesBothVersions) {
    Start();
    const DWORD stored = StoredDword(CameraKey("cam1") + "\\Capture\\Video", "Time");
    // The in-memory value is moved 25 away from the stored one, so the registry shows whether the
    // command saved it.
    app->Settings()->SetDWord("Capture\\Video\\Time", stored + 25, 0);
    for (const auto& [answer, saved] :
         std::vector<std::pair<int, DWORD>>{{IDNO, stored}, {IDYES, stored + 25}}) {
        boxes.SetAnswer(answer);
        Command(32839);
        ASSERT_FALSE(boxes.Records().empty());
        const platform::MessageBoxRecord box = boxes.Records().back();
        EXPECT_EQ(box.text, "Save Current Settings as Startup Values?");
        EXPECT_EQ(box.caption, "Lumivue: cam1");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
        EXPECT_EQ(box.owner, window->GetSafeHwnd());
        EXPECT_EQ(StoredDword(CameraKey("cam1") + "\\Capture\\Video", "Time"), saved) << answer;
    }

    // The about box, read while it runs, then closed, once the head has reported its version.
    CPTZCrossbar* zoom = app->ZoomManager();
    ASSERT_NE(zoom, nullptr);
    // The about box's head text depends on the head having reported its model, so the test waits
    // until the model is 1.
    ASSERT_TRUE(WaitFor([&] { return zoom->GetHeadModel() == 1; }, 20000));
    std::string head, version;
    // The about box runs modally and the command returns only once it closes. A 20 ms timer
    // therefore reads its texts and rejects it from inside the modal loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            head = about->HeadText();
            version = about->VersionText();
            about->reject();
        }
    });
    watch.start(20);
    Command(22);
    watch.stop();
    EXPECT_EQ(head, "( Tiltrax Version 1.17 )");
    // rfind at position 0 tests the prefix only, since the version number after it is not fixed.
    EXPECT_EQ(version.rfind("Lumivue Version ", 0), 0u) << version;
}

TEST_F(MainWindowCommands, ThePlayerGetsItsArgumentsAndOnlyTheStandardDescriptors) {
    if (!InProgramFolderWithStandIn("replayo"))
        return;
    StoreString(CameraKey("cam1") + "\\Capture\\Stillness", "Directory", "/data/still/");
    StoreString(CameraKey("cam1") + "\\Capture\\Motion", "Directory", "/data/motion");
    Start();
    Command(59396);
    ASSERT_TRUE(WaitFor([] { return PlayerStarts().size() == 1; }));
    const std::string folder = std::filesystem::path(HelperPath("replayo")).parent_path().string();
    PlayerStart start = PlayerStarts().back();
    // The motion folder gets a trailing space. The stillness folder, which already ends in '/',
    // gets one too.
    EXPECT_EQ(start.argv, (std::vector<std::string>{folder + "/replayo", "-hwnd", std::to_string(cell.Id()),
                                                    "-path", "/data/motion "}));
    EXPECT_EQ(start.cwd, folder);
    // fds lists the player's open descriptors: only 0, 1 and 2 may reach it.
    EXPECT_EQ(start.fds, (std::vector<std::string>{"0", "1", "2"}));

    // Backspace's release replays the last ten seconds of the stillness archive.
    window->PreTranslateMessage(0x0101, 0x08, false, false);
    ASSERT_TRUE(WaitFor([] { return PlayerStarts().size() == 2; }));
    start = PlayerStarts().back();
    // Thirteen arguments: the program, then -hwnd, -time, -duration, -date and -instance pairs,
    // and the folder at index 12.
    ASSERT_EQ(start.argv.size(), 13u);
    EXPECT_EQ(start.argv[3], "-time");
    EXPECT_EQ(start.argv[4].size(), 12u) << start.argv[4]; // "hh : mm : ss"
    EXPECT_EQ(start.argv[5], "-duration");
    EXPECT_EQ(start.argv[6], "10 sec");
    EXPECT_EQ(start.argv[7], "-date");
    EXPECT_EQ(start.argv[8].size(), 10u) << start.argv[8]; // "yyyy/mm/dd"
    EXPECT_EQ(start.argv[9], "-instance");
    EXPECT_EQ(start.argv[10], "CorvantaSurveillanceViewercam10A284368-9550-2459-0E24-AC60DD88A894");
    EXPECT_EQ(start.argv[12], "/data/still/ ");
}

TEST_F(MainWindowCommands, AnotherProgramReadsTheFrameThroughTheScreenshotBlock) {
    // A still scene: every frame is the same picture.
    StoreDword(kScene, "Shapes", 0);
    StoreString(kScene, "Drift", "0,0");
    // Each resolution gets a fresh start, so the block must be sized from that start's frame.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{640, 480}, {1280, 720}}) {
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", static_cast<DWORD>(width));
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", static_cast<DWORD>(height));
        Start();
        WaitForFrames();
        // Code 2 before any open answers 0. Code 0 opens and answers 1, and a repeated 0 keeps a
        // single block.
        EXPECT_EQ(Registered("WM_SCREENSHOT_TAKER", 2), 0); // a take before the open
        EXPECT_EQ(Registered("WM_SCREENSHOT_TAKER", 0), 1);
        EXPECT_EQ(Registered("WM_SCREENSHOT_TAKER", 0), 1); // a second open: one block
        // The block must hold at least what BlockSizeFor reports for this width and height.
        EXPECT_GE(window->ScreenShotBlock().GetSize(), CScreenShotTaker::BlockSizeFor(width, height));
        EXPECT_EQ(Registered("WM_SCREENSHOT_TAKER", 9), 1);

        const std::string out = DataRoot() + "/shot.bin";
        platform::CProcess client;
        // The client gets the window handle, the camera name and the output file. It writes one
        // text line, then the frame bytes.
        ASSERT_TRUE(client.Start(
            {HelperPath("screenshot-client"), std::to_string(window->GetSafeHwnd()), "cam1", out}));
        // Polls with a zero timeout until the client has ended, for at most 30 seconds.
        ASSERT_TRUE(WaitFor([&] { return client.Wait(0) == WAIT_OBJECT_0; }, 30000));
        EXPECT_EQ(client.ExitCode(), 0u);
        const std::string got = ReadAll(out);
        const std::size_t newline = got.find('\n');
        ASSERT_NE(newline, std::string::npos);
        EXPECT_EQ(got.substr(0, newline), "1 1 1");
        std::vector<BYTE> frame;
        // The lock keeps the frame from changing while it is copied. The still scene makes it the
        // same picture the client read.
        window->LockFrameAccess();
        const DWORD bytes = window->GetCapvid()->GetCurrentImage(frame);
        window->UnlockFrameAccess();
        // 40 bytes ahead of the pixels, then 3 bytes per pixel: at 640 by 480 that is 40 + 921600
        // = 921640.
        ASSERT_EQ(bytes, 40u + static_cast<DWORD>(width * height * 3));
        // Everything after the first newline must be exactly the frame's bytes, no more and no
        // fewer.
        ASSERT_EQ(got.size() - newline - 1, bytes);
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + bytes,
                               reinterpret_cast<const BYTE*>(got.data()) + newline + 1))
            << width;
        Stop();
    }
}

TEST_F(MainWindowCommands, HelpOpensOneWindowAndTheSoftwareSettingsGoToTheBrowser) {
    Start();
    // No help pages: the box.
    Registered("HLPBUTTON_CLICKED");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot find help files!"});

    // The help pages are looked for under the web server's home, at Guide/Index.html.
    const std::string home = Text("HttpSvr\\Home");
    std::filesystem::create_directories(home + "/Guide");
    std::ofstream(home + "/Guide/Index.html") << "<html><body><h1>Lumivue Guide</h1></body></html>";
    // Command 24 opens the help window. F1 afterwards must bring back the same window, not a
    // second one.
    Command(24);
    ASSERT_NE(window->HelpWindow(), nullptr);
    CHelpDlg* first = window->HelpWindow();
    EXPECT_EQ(first->windowTitle(), "Lumivue: cam1 - Help");
    EXPECT_TRUE(first->isVisible());
    window->PreTranslateMessage(0x0100, 0x70, false, false); // F1
    QCoreApplication::processEvents();
    EXPECT_EQ(window->HelpWindow(), first);
    // A count of 1 means the help window appears only once among the top-level widgets.
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);
    first->close();
    // Closing the window must clear the window's pointer to it.
    EXPECT_TRUE(WaitFor([&] { return window->HelpWindow() == nullptr; }));

    // The tuner pages: their address, in the user's browser.
    const std::string opened = DataRoot() + "/opened.log";
    // The xdg-open found first in PATH writes the address it was given to this log, instead of
    // opening a browser.
    setenv("CORVANTA_XDG_OPEN_LOG", opened.c_str(), 1);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (std::string(CORVANTA_FIXTURES_DIR) + "/xdg-open:" + path).c_str(), 1);
    const std::string port = std::to_string(app->Settings()->GetDWord("HttpSvr\\Port"));
    Command(20);
    EXPECT_TRUE(WaitFor([&] { return !ReadAll(opened).empty(); }));
    EXPECT_EQ(ReadAll(opened), "http://127.0.0.1:" + port + "/tunerLogin.php3?whichPage=/tuner/index.php3\n");
    // PATH is restored; the log variable stays set.
    setenv("PATH", path.c_str(), 1);
}

TEST_F(MainWindowCommands, CameraFamiliesAnswerWithTheirProperties) {
    StoreString(kScene, "Family", "QC3000");
    Start();
    WaitForFrames();
    CCapvid& camera = *window->GetCapvid();
    ASSERT_TRUE(window->HasCameraProps());
    ASSERT_TRUE(camera.QC3000_SetCustomProp(3, 5));
    EXPECT_EQ(window->GetCameraFrameRate(), 30);
    // Full auto on sets properties 0, 4 and 14 to 1. Off sets 4 back to 0, as the check below
    // shows.
    EXPECT_TRUE(window->SetFullAuto(1));
    DWORD value = 0;
    for (int prop : {0, 4, 14}) {
        ASSERT_TRUE(camera.QC3000_GetCustomProp(prop, &value));
        EXPECT_EQ(value, 1u) << prop;
    }
    EXPECT_TRUE(window->SetFullAuto(0));
    ASSERT_TRUE(camera.QC3000_GetCustomProp(4, &value));
    EXPECT_EQ(value, 0u);
    // Property 5 at 1 gives a horizontal flag of 1 and a vertical flag of 0.
    camera.QC3000_SetCustomProp(5, 1);
    int vertical = -1, horizontal = -1;
    window->GetCameraAutoFlags(vertical, horizontal);
    EXPECT_EQ(horizontal, 1);
    EXPECT_EQ(vertical, 0);
    Stop();

    // No family: nothing served, no mirror, the library's rate.
    StoreString(kScene, "Family", "");
    Start();
    WaitForFrames();
    EXPECT_FALSE(window->HasCameraProps());
    EXPECT_FALSE(window->SetFullAuto(1));
    window->GetCameraAutoFlags(vertical, horizontal);
    EXPECT_EQ(horizontal, 0);
    EXPECT_EQ(vertical, 0);
    double current = 0, highest = 0;
    // Expected: the capture library's current rate when it reports one, otherwise 30.
    const int rate = window->GetCapvid()->GetFrameRate(&current, &highest) ? static_cast<int>(current) : 30;
    EXPECT_EQ(window->GetCameraFrameRate(), rate);
}

TEST_F(MainWindowCommands, FullAutoWritesEachFamilysPropertiesInTheirOrder) {
    using W = capturio::SyntheticPropWrite;
    struct Case {
        const char* family;
        std::vector<W> on, off;
    } cases[] = {
        {"QC3000", {{0, 1, 0}, {4, 1, 0}, {14, 1, 0}}, {{4, 0, 0}, {0, 0, 0}, {14, 0, 0}}},
        // Properties 0 and 6 are written back with their values, flags telling on or off.
        {"KritterUSBAV", {{7, 1, 0}, {0, 33, 1}, {6, 44, 1}}, {{7, 0, 0}, {0, 33, 0}, {6, 44, 0}}},
        {"USB20WebCam", {{9, 1, 0}, {13, 0, 0}}, {{9, 0, 0}, {13, 1, 0}}},
    };
    for (const Case& c : cases) {
        StoreString(kScene, "Family", c.family);
        Start();
        WaitForFrames();
        // Seeds properties 0 and 6 with 33 and 44, so full auto's writes show those values with
        // only the flag changing.
        if (std::string(c.family) == "KritterUSBAV") {
            window->GetCapvid()->KritterUSBAV_SetCustomProp(0, 33, 0);
            window->GetCapvid()->KritterUSBAV_SetCustomProp(6, 44, 0);
        }
        // Called once before, with its result unused, so the next call returns only the writes
        // made by SetFullAuto.
        capturio::SyntheticPropWrites(0, true);
        EXPECT_TRUE(window->SetFullAuto(1)) << c.family;
        EXPECT_EQ(capturio::SyntheticPropWrites(0, true), c.on) << c.family;
        EXPECT_TRUE(window->SetFullAuto(0)) << c.family;
        EXPECT_EQ(capturio::SyntheticPropWrites(0, true), c.off) << c.family;
        Stop();
    }
}

TEST_F(MainWindowCommands, ACaptureCardStartsTheCrossbarToolBesideTheProgramWithItsPathAndWindow) {
    if (!InProgramFolderWithStandIn("inputra"))
        return;

    // A card whose path has changed is found by its name; the stored path keeps its "&".
    StoreString(kScene, "Name", "Hauppauge WinTV Capture 2");
    PrepareCamera("cam1", port, "pci-0000:05:00.0&bt878&1", "Hauppauge WinTV Capture 2");
    Start();
    WaitForFrames();
    // The tool is expected in the running binary's own folder, found through /proc/self/exe.
    const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();

    // The text later in a name: the library's own dialog (the synthetic camera has no inputs to
    // route, so it shows nothing), not the tool.
    app->Settings()->SetString("VideoDriver\\DeviceName", "My Hauppauge WinTV Capture", 0);
    app->Settings()->SetString("VideoDriver\\DevicePath", "first&path", 0);
    // A name that only contains the card's name elsewhere in it must not start the tool; only the
    // exact name below does.
    window->ShowCrossbarDialog();
    app->Settings()->SetString("VideoDriver\\DeviceName", "Hauppauge WinTV Capture 2", 0);
    app->Settings()->SetString("VideoDriver\\DevicePath", "pci-0000:05:00.0&bt878&1", 0);
    window->ShowCrossbarDialog();
    // Only one start is recorded, which shows that the first dialog call started nothing.
    ASSERT_TRUE(WaitFor([] { return !PlayerStarts("inputra").empty(); }));
    const auto starts = PlayerStarts("inputra");
    ASSERT_EQ(starts.size(), 1u);
    // '&' in the path becomes '%' in the tool's argument, while the stored path keeps '&'.
    EXPECT_EQ(starts[0].argv, (std::vector<std::string>{
                                  folder + "/inputra", "devicepath=pci-0000:05:00.0%bt878%1",
                                  "hwnd=" + std::to_string(window->GetDisplayWindow()->GetSafeHwnd())}));
    EXPECT_EQ(starts[0].cwd, folder);
    EXPECT_EQ(starts[0].fds, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(boxes.Records().empty());

    // No player in this folder: the start fails with the system's text.
    Command(59397);
    // The box shows the system's text for the failed start.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No such file or directory"});
}

namespace {

// Answers the next capture setup dialog: OK (accept) or Cancel.
void AnswerCaptureSetup(bool ok) {
    // Deferred with a zero-delay single shot, so the poll starts from the event loop. It checks
    // every 20 ms until the dialog is the active modal widget, answers it once, then deletes
    // itself.
    QTimer::singleShot(0, [ok] {
        QTimer* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, ok] {
            auto* dialog = qobject_cast<CCapSetupDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll->stop();
            poll->deleteLater();
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        poll->start(20);
    });
}

std::string FfProbe(const std::string& file, const std::string& entry) {
    platform::CProcess probe;
    const std::string out = DataRoot() + "/probe.txt";
    // ffprobe writes to its standard output; a shell is not used, so the output goes to a file.
    if (!probe.Start({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of",
                      "default=noprint_wrappers=1:nokey=1", "-o", out, file}))
        return {};
    // Waits at most 30 seconds; whatever reached the file by then is read.
    probe.Wait(30000);
    std::string text = ReadAll(out);
    // Trailing line ends are removed, so the value compares exactly.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

TEST_F(MainWindowCommands, AClipRunsToItsTimeLimitAndReportsTheEnd) {
    const std::string key = CameraKey("cam1") + "\\Capture\\Video";
    const std::string clip = DataRoot() + "/clip.avi";
    StoreString(key, "Filename", clip);
    StoreDword(key, "SaveToDisk", 1);
    // A limit of 2 seconds (TimeLimit on, Time 2) at 15 frames per second.
    StoreDword(key, "TimeLimit", 1);
    StoreDword(key, "Time", 2);
    StoreDword(key, "FrameRate", 15);
    StoreDword(CameraKey("cam1") + "\\Capture\\Audio", "Enable", 1);
    Start();
    WaitForFrames();
    const bool audioDevice = window->GetCapvid()->GetAudioDeviceCount() > 0;

    // Cancel, or OK without saving to disk, records nothing.
    for (const bool ok : {false, true}) {
        // Cancel with disk saving on, then OK with it off: neither may record, create the file or
        // show a box.
        app->Settings()->SetDWord("Capture\\Video\\SaveToDisk", ok ? 0 : 1, 0);
        AnswerCaptureSetup(ok);
        Registered("CAPVIDEOBTN_CLICKED");
        EXPECT_FALSE(window->IsCapturing()) << ok;
        EXPECT_FALSE(std::filesystem::exists(clip)) << ok;
        EXPECT_TRUE(boxes.Records().empty()) << ok;
    }
    app->Settings()->SetDWord("Capture\\Video\\SaveToDisk", 1, 0);

    AnswerCaptureSetup(true);
    Registered("CAPVIDEOBTN_CLICKED");
    EXPECT_TRUE(window->IsCapturing());
    ASSERT_NE(window->RecordingWindow(), nullptr);
    EXPECT_EQ(window->RecordingWindow()->FilePath(), clip);
    ASSERT_TRUE(WaitFor(
        [&] { return window->RecordingWindow() && window->RecordingWindow()->SizeText() != "..."; }, 20000));
    // The finish box marks the end of a clip stopped by its time limit.
    ASSERT_TRUE(boxes.WaitForCount(1, 30000));
    EXPECT_FALSE(window->IsCapturing());
    EXPECT_TRUE(WaitFor([&] { return window->RecordingWindow() == nullptr; }));
    // Without an audio device the setup dialog stores sound off, so the clip is video only and
    // the missing device's box has nothing to say.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Video capture finished."});
    if (!audioDevice) {
        EXPECT_EQ(Number("Capture\\Audio\\Enable"), 0u);
    }
    EXPECT_EQ(boxes.Records().back().caption, "Lumivue: cam1");
    // The clip ends at the first tick one whole second past its time limit (the clock counts whole
    // seconds), so it lasts at least the limit.
    EXPECT_EQ(FfProbe(clip, "stream=codec_tag_string"), "XVID");
    // The "0" prefix keeps stod from throwing when the output is empty.
    EXPECT_GE(std::stod("0" + FfProbe(clip, "format=duration")), 2.0);
    EXPECT_TRUE(window->IsVideoReady());

    // A file that cannot be made: both boxes, and the preview is back.
    StoreString(key, "Filename", DataRoot() + "/missing/folder/clip.avi");
    // Set in the running settings as well as in the registry, so the capture setup sees the path
    // that cannot be made.
    app->Settings()->SetString("Capture\\Video\\Filename", DataRoot() + "/missing/folder/clip.avi", 0);
    const std::size_t seen = boxes.Records().size();
    AnswerCaptureSetup(true);
    Registered("CAPVIDEOBTN_CLICKED");
    const auto records = boxes.Records();
    // Two new boxes: the failure first, then the finish box.
    ASSERT_GE(records.size(), seen + 2);
    EXPECT_EQ(records[records.size() - 2].text, "Failed to capture video!");
    EXPECT_EQ(records.back().text, "Video capture finished.");
    EXPECT_FALSE(window->IsCapturing());
    WaitForFrames();

    // Without a time limit the clip runs until STOP_CAPTURING; the recording window stays.
    app->Settings()->SetString("Capture\\Video\\Filename", DataRoot() + "/clip2.avi", 0);
    // With the time limit off, only STOP_CAPTURING ends the clip.
    app->Settings()->SetDWord("Capture\\Video\\TimeLimit", 0, 0);
    AnswerCaptureSetup(true);
    Registered("CAPVIDEOBTN_CLICKED");
    ASSERT_TRUE(window->IsCapturing());
    // START_CAPTURING while a capture runs answers 0 and leaves the capture running.
    EXPECT_EQ(Registered("START_CAPTURING"), 0);
    EXPECT_TRUE(window->IsCapturing());
    const std::size_t before = boxes.Records().size();
    EXPECT_EQ(Registered("STOP_CAPTURING"), 0);
    EXPECT_FALSE(window->IsCapturing());
    // The stop adds exactly one box, the finish message.
    ASSERT_EQ(boxes.Records().size(), before + 1);
    EXPECT_EQ(boxes.Records().back().text, "Video capture finished.");
    // Unlike the time-limited clip, this one leaves the recording window open after stopping.
    EXPECT_NE(window->RecordingWindow(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(DataRoot() + "/clip2.avi"));
    WaitForFrames();
}
