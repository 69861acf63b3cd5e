// The main window: full screen, AutoScan, the exit paths with the stop thread and its dialog, the
// password switches, the voice switch's answer, the user guide, the clock and the settings sheet.
#include "common/Clock.h"
#include "common/PropertySheet.h"
#include "common/Settings.h"
#include "panel/BottomPanel.h"
#include "panel/DestroyGridvueDlg.h"
#include "panel/MyButton.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "panel/TimePanel.h"
#include "platform/DataRoot.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tests/panel/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Values stored before the panel starts.
void Store(const std::vector<std::pair<std::string, DWORD>>& values) {
    // Opens the panel's stored settings under HKEY_LOCAL_MACHINE, overwrites each named DWORD and
    // saves them before the panel starts. A failed ASSERT here returns only from this helper, so
    // the calling test runs on with whatever the storage already held.
    CSettings settings;
    settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    ASSERT_EQ(settings.Load(), ERROR_SUCCESS);
    for (const auto& [name, value] : values)
        settings.SetDWord(name, value, 0);
    ASSERT_EQ(settings.Save(3), ERROR_SUCCESS);
}

// Reads the value back from storage rather than from the running app's settings object. This shows
// what has actually been saved, which may differ from what the window holds in memory. The result
// of Load is not checked.
DWORD Stored(const std::string& name) {
    CSettings settings;
    settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    settings.Load();
    return settings.GetDWord(name);
}

// Uses the three-argument GetDWord, whose non-FALSE result counts as "present". This tells a
// stored 0 apart from a name that was never written, which the single-argument Stored cannot do.
bool StoredExists(const std::string& name) {
    CSettings settings;
    settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    settings.Load();
    DWORD value = 0;
    return settings.GetDWord(name, value, 0) != FALSE;
}

// Sends synchronously to the main window's handle, so the handler has run by the time this
// returns. The LRESULT carries the window's answer to queries such as WM_APP_PANEL 6 and 9.
LRESULT Send(CPanelApp& app, UINT message, WPARAM wParam, LPARAM lParam = 0) {
    return platform::SendMessage(app.MainWindow()->GetSafeHwnd(), message, wParam, lParam);
}

// The wParam 1, lParam 2 pair is the same close that the "forced" case posts, which destroys the
// window without asking the gate. Teardown therefore never waits on the gate or a question box. It
// is skipped once an exit test has already destroyed the window. ExitInstance then flushes what
// the window held to storage.
void Close(CPanelApp& app) {
    if (app.MainWindow() && !app.MainWindow()->IsDestroyed())
        Send(app, WM_CLOSE, 1, 2);
    app.ExitInstance();
}

// With a single screen, a stored mode 2 is started as mode 1. The screen-count assert keeps that
// premise explicit.
TEST(PanelWindow, FullScreenOnTheOnlyScreenIsModeOneAndCoversIt) {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    Store({{"FullScreenMode", 2}});
    CPanelApp app;
    InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    CMyFullScreenWindow* window = app.MainWindow();
    EXPECT_EQ(app.Settings()->GetDWord("FullScreenMode"), 1u);
    EXPECT_EQ(window->geometry(), QGuiApplication::primaryScreen()->geometry());
    // Moves and sizes in full screen leave the stored window rectangle alone.
    window->move(10, 20);
    window->resize(300, 200);
    QCoreApplication::processEvents();
    // 100 and 740 are the untouched default rectangle, 640x480 at (100,100). Right and Bottom are
    // one past the last pixel: Right is 100+640 = 740 and Bottom is 100+480 = 580.
    EXPECT_EQ(app.Settings()->GetDWord("Window\\Left"), 100u);
    EXPECT_EQ(app.Settings()->GetDWord("Window\\Right"), 740u);
    Close(app);
    EXPECT_EQ(Stored("FullScreenMode"), 1u);
    EXPECT_EQ(Stored("Window\\Left"), 100u);
    EXPECT_EQ(Stored("Window\\Bottom"), 580u);
}

// An unrecognised mode opens a framed window at the default rectangle, and the value is written
// back unchanged at exit rather than being normalised.
TEST(PanelWindow, UnknownFullScreenModeIsWindowedAndKept) {
    Store({{"FullScreenMode", 7}});
    CPanelApp app;
    InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    EXPECT_FALSE(app.MainWindow()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(app.MainWindow()->geometry(), QRect(100, 100, 640, 480));
    Close(app);
    EXPECT_EQ(Stored("FullScreenMode"), 7u);
}

// The simulated clock fixes the time, so the clock strip's text and width do not depend on when
// the test runs.
TEST(PanelWindow, LooksLikeThePanel) {
    CSimulatedClock clock(COleDateTime(2009, 1, 4, 13, 5, 9));
    InstallClock(&clock);
    CPanelApp app;
    InstallDoubles(app, 1);
    ASSERT_TRUE(app.InitInstance(""));
    CMyFullScreenWindow* window = app.MainWindow();
    // The time panel only takes its width at its first paint, so grabbing earlier would miss the
    // clock text.
    ASSERT_TRUE(WaitUntil([&] { return window->TimePanel()->width() > 10; }));
    const QImage image = window->grab().toImage();
    ASSERT_EQ(image.size(), QSize(640, 480));
    // Black where the cells go, the strip's grey along the bottom 100 pixels.
    EXPECT_EQ(QColor(image.pixel(320, 200)), QColor(0, 0, 0));
    // With a 480-pixel window, the bottom 100 rows (y 380 to 479) are the strip. Row 460 lies
    // inside it and shows grey, while row 379 is the last row of the black cell area.
    EXPECT_EQ(QColor(image.pixel(115, 460)), QColor(68, 68, 68));
    EXPECT_EQ(QColor(image.pixel(320, 379)), QColor(0, 0, 0));
    // The clock's white text in the top right corner.
    const QRect strip = window->TimePanel()->geometry();
    // Counts bright pixels inside the clock's own rectangle. More than 20 means text was drawn
    // there, not just the background.
    int white = 0;
    for (int x = strip.left(); x <= strip.right(); ++x)
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            white += QColor(image.pixel(x, y)).lightness() > 200 ? 1 : 0;
    EXPECT_GT(white, 20);
    EXPECT_LT(strip.left(), 640 - 60);
    Close(app);
    // Removes the simulated clock so later tests read the real one.
    InstallClock(nullptr);
}

// Stored rectangle (50,60)-(450,360) with exclusive right and bottom gives QRect(50,60,400,300):
// 450-50 = 400 wide and 360-60 = 300 high.
TEST(PanelWindow, LeavingFullScreenStoresModeZeroAtOnceAndReturnsToTheStoredRectangle) {
    Store({{"FullScreenMode", 1},
           {"Window\\Left", 50},
           {"Window\\Top", 60},
           {"Window\\Right", 450},
           {"Window\\Bottom", 360}});
    CPanelApp app;
    PanelDoubles doubles = InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    // Message 9 leaves full screen after one gate check, and mode 0 is checked in storage at once,
    // before any exit flush.
    EXPECT_EQ(Send(app, WM_APP_PANEL, 9), 0);
    EXPECT_EQ(doubles.gate->checks, 1);
    EXPECT_EQ(Stored("FullScreenMode"), 0u);
    EXPECT_EQ(app.MainWindow()->geometry(), QRect(50, 60, 400, 300));
    // Windowed again, a move is stored.
    app.MainWindow()->setGeometry(70, 80, 400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.Settings()->GetDWord("Window\\Left"), 70u);
    EXPECT_EQ(app.Settings()->GetDWord("Window\\Right"), 470u);
    Close(app);
    EXPECT_EQ(Stored("Window\\Top"), 80u);
}

// SpanMultiple does not change the outcome on a single screen: maximise still stores mode 1 and
// covers the primary screen.
TEST(PanelWindow, MaximiseOnOneScreenIsModeOneWhateverSpanMultipleSays) {
    Store({{"SpanMultiple", 1}});
    CPanelApp app;
    InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    Send(app, WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_EQ(Stored("FullScreenMode"), 1u);
    EXPECT_EQ(app.MainWindow()->geometry(), QGuiApplication::primaryScreen()->geometry());
    Close(app);
}

// Interval 2 gives a period of 2000 ms, interval 0 gives 1000 ms rather than 0, and a disabled
// scan gives 0 whatever the interval is.
TEST(PanelWindow, AutoScanTimerPeriodAndRotation) {
    const struct {
        DWORD enabled;
        DWORD interval;
        UINT period;
    } cases[] = {{1, 2, 2000}, {1, 0, 1000}, {0, 2, 0}};
    for (const auto& c : cases) {
        Store({{"IsRollingEnabled", c.enabled}, {"RollingTimeInterval", c.interval}});
        CPanelApp app;
        PanelDoubles doubles = InstallDoubles(app, 3);
        ASSERT_TRUE(app.InitInstance(""));
        EXPECT_EQ(app.MainWindow()->AutoScanPeriod(), c.period) << c.interval;
        if (c.period) {
            // Each tick moves the first cell to the end.
            Send(app, WM_TIMER, kAutoScanTimer);
            Send(app, WM_TIMER, kAutoScanTimer);
            ASSERT_EQ(doubles.layout->rotations.size(), 2u);
            for (const auto& r : doubles.layout->rotations) {
                EXPECT_EQ(r.direction, +1);
                EXPECT_EQ(r.includeFirst, TRUE);
            }
            // And the timer itself ticks (no upper bound on when).
            EXPECT_TRUE(WaitUntil([&] { return doubles.layout->rotations.size() > 2; }, 30000));
        }
        Close(app);
    }
}

// A refusing gate stops the exit before any question. When the gate grants, one box asks, and only
// IDYES destroys the window. The negative cases wait just 200 ms because the window must stay
// alive through that time. None of the three cases shows the progress dialog.
TEST(PanelWindow, ExitAsksTheGateThenTheUser) {
    const struct {
        BOOL grant;
        int answer;
        bool destroyed;
        std::size_t boxes;
    } cases[] = {{FALSE, IDYES, false, 0}, {TRUE, IDNO, false, 1}, {TRUE, IDYES, true, 1}};
    for (const auto& c : cases) {
        platform::CMessageBoxRecorder boxes;
        boxes.SetAnswer(c.answer);
        CPanelApp app;
        PanelDoubles doubles = InstallDoubles(app, 0, 0, c.grant);
        ASSERT_TRUE(app.InitInstance(""));
        bool dialog = false;
        QObject::connect(app.MainWindow(), &CMyFullScreenWindow::progressDialogShown, [&] { dialog = true; });
        Send(app, WM_COMMAND, ID_APP_EXIT);
        QCoreApplication::processEvents();
        EXPECT_EQ(doubles.gate->checks, 1);
        ASSERT_EQ(boxes.Records().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.Records()[0].text, "Are you sure you want to quit?");
            EXPECT_EQ(boxes.Records()[0].caption, "Question");
        }
        EXPECT_EQ(WaitUntil([&] { return app.MainWindow()->IsDestroyed(); }, c.destroyed ? 20000 : 200),
                  c.destroyed);
        EXPECT_FALSE(dialog);
        EXPECT_EQ(doubles.layout->relationsClosed, c.destroyed);
        Close(app);
    }
}

// Exit with three local cameras. The dialog starts at position 0 and steps once per stopped
// camera, giving 0,1,2,3. The stops and dialog steps are checked right after Send, so they are
// done by then, while destruction is awaited separately.
TEST(PanelWindow, ExitStopsEveryLocalCameraOnTheStopThreadWithTheProgressDialog) {
    platform::CMessageBoxRecorder boxes;
    CPanelApp app;
    PanelDoubles doubles = InstallDoubles(app, 3, 3);
    ASSERT_TRUE(app.InitInstance(""));
    // A distinct rectangle, so the later check of Left 130 proves the exit saved the current
    // geometry.
    app.MainWindow()->setGeometry(130, 140, 640, 480);
    QCoreApplication::processEvents();
    std::vector<int> positions;
    bool destroyed = false;
    QObject::connect(app.MainWindow(), &CMyFullScreenWindow::progressDialogShown,
                     [&](CDestroyGridvueDlg* dlg) {
                         positions.push_back(dlg->Position());
                         QObject::connect(dlg, &CDestroyGridvueDlg::positionChanged,
                                          [&](int p) { positions.push_back(p); });
                     });
    QObject::connect(app.MainWindow(), &CMyFullScreenWindow::windowDestroyed, [&] { destroyed = true; });
    Send(app, WM_COMMAND, ID_APP_EXIT);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(doubles.layout->stopped, (std::vector<int>{0, 1, 2}));
    // Every stop ran on a thread other than the test's, which is the stop thread.
    for (const auto& id : doubles.layout->stopThreads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_TRUE(doubles.layout->relationsClosed);
    ASSERT_TRUE(WaitUntil([&] { return destroyed; }));
    EXPECT_FALSE(app.MainWindow()->isVisible());
    // The layout was saved exactly once during the exit.
    EXPECT_EQ(doubles.layout->saves, 1);
    app.ExitInstance();
    // The exit flushed what the window held.
    EXPECT_EQ(Stored("Window\\Left"), 130u);
}

// A plain WM_CLOSE(0,0) asks the gate, which refuses here, so the window stays. The posted forced
// close and SIGTERM both skip the gate and destroy the window.
TEST(PanelWindow, ForcedCloseAndTerminationSignalSkipTheGate) {
    for (const char* way : {"close", "forced", "signal"}) {
        CPanelApp app;
        PanelDoubles doubles = InstallDoubles(app, 0, 0, FALSE);
        // Watching starts before raise(SIGTERM), so the signal reaches the app instead of the
        // default action ending the test process.
        app.WatchTerminationSignals();
        ASSERT_TRUE(app.InitInstance(""));
        const std::string w = way;
        if (w == "close")
            Send(app, WM_CLOSE, 0, 0);
        else if (w == "forced")
            platform::PostMessage(app.MainWindow()->GetSafeHwnd(), WM_CLOSE, 1, 2);
        else
            std::raise(SIGTERM);
        const bool gone =
            WaitUntil([&] { return app.MainWindow()->IsDestroyed(); }, w == "close" ? 300 : 20000);
        EXPECT_EQ(gone, w != "close") << way;
        EXPECT_EQ(doubles.gate->checks, w == "close" ? 1 : 0) << way;
        Close(app);
    }
}

// Without RememberDontBother, a stored DontBotherMe is dropped: the resume button is hidden, gate
// level is 0 and 0 is stored at exit. When it is remembered, the button shows, the level is 4 and
// 1 is kept.
TEST(PanelWindow, DontBotherMeLastsOnlyWhenRemembered) {
    const struct {
        DWORD remember;
        bool shown;
        DWORD atExit;
        int level;
    } cases[] = {{0, false, 0, 0}, {1, true, 1, 4}};
    for (const auto& c : cases) {
        Store({{"DontBotherMe", 1}, {"RememberDontBother", c.remember}});
        CPanelApp app;
        PanelDoubles doubles = InstallDoubles(app);
        ASSERT_TRUE(app.InitInstance(""));
        CMyButton* resume = app.MainWindow()->BottomPanel()->Button(IDC_RESUME_PASSWORD);
        EXPECT_EQ(resume->isVisible(), c.shown) << c.remember;
        EXPECT_EQ(doubles.gate->level, c.level);
        Close(app);
        EXPECT_EQ(Stored("DontBotherMe"), c.atExit);
    }
}

TEST(PanelWindow, VoiceSwitchAnswersFromTheVoiceObject) {
    CPanelApp app;
    PanelDoubles doubles = InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    // Message 6 reports the voice switch. It answers 0 with no voice object, and the system menu
    // then offers "Enable".
    EXPECT_EQ(Send(app, WM_APP_PANEL, 6), 0);
    auto systemMenuVoiceText = [&] {
        auto menu = app.MainWindow()->BottomPanel()->BuildSystemMenu();
        for (QAction* action : menu->actions())
            if (action->data().toUInt() == ID_ENABLE_VOICE_CALL)
                return action->text();
        return QString();
    };
    EXPECT_EQ(systemMenuVoiceText(), "Enable Voice Call");
    std::vector<std::string> calls;
    // The fake voice object starts enabled and logs its calls into calls, so message 6 now answers
    // 1.
    app.MainWindow()->SetVoiceCall(std::make_unique<CFakeVoiceCall>(true, &calls));
    EXPECT_EQ(Send(app, WM_APP_PANEL, 6), 1);
    EXPECT_EQ(systemMenuVoiceText(), "Disable Voice Call");
    // The switch turns it off, and the cells' buttons with it.
    doubles.layout->voiceButtons = TRUE;
    Send(app, WM_COMMAND, ID_ENABLE_VOICE_CALL);
    EXPECT_EQ(Send(app, WM_APP_PANEL, 6), 0);
    EXPECT_EQ(doubles.layout->voiceButtons, FALSE);
    Close(app);
    // Destruction switched it off once more and let it go.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "EnableVoIp(0)");
}

// With no voice object, each command explains itself in a box, and the settings one uses the
// caption "Gridvue".
TEST(PanelWindow, VoiceCommandsWithoutAServerSayWhy) {
    platform::CMessageBoxRecorder boxes;
    CPanelApp app;
    InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    Send(app, WM_COMMAND, ID_ENABLE_VOICE_CALL);
    Send(app, WM_COMMAND, ID_VOICE_CALL_SETTINGS);
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "Cannot enable Voice Call!");
    EXPECT_EQ(records[1].text, "Cannot get Voice Settings!");
    EXPECT_EQ(records[1].caption, "Gridvue");
    Close(app);
}

// QDesktopServices calls the handler's slot by name, so open must be a slot. Q_OBJECT is what
// requires the .moc include at the end of the file.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST(PanelWindow, UserGuideGoesToTheDesktopsOpenerAsAFileUrl) {
    UrlReceiver receiver;
    QDesktopServices::setUrlHandler("file", &receiver, "open");
    CPanelApp app;
    InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    // Before the guide file exists, the command opens nothing.
    Send(app, WM_COMMAND, ID_USER_GUIDE);
    EXPECT_TRUE(receiver.urls.empty());
    // The guide is looked up at HTTPRoot/Guide/Index.html under the data root, and once present it
    // is handed over as a file URL.
    const std::filesystem::path guide = std::filesystem::path(platform::DataRoot()) / "HTTPRoot" / "Guide";
    std::filesystem::create_directories(guide);
    std::ofstream(guide / "Index.html") << "<html></html>";
    Send(app, WM_COMMAND, ID_USER_GUIDE);
    ASSERT_EQ(receiver.urls.size(), 1u);
    EXPECT_EQ(receiver.urls[0], QUrl::fromLocalFile(QString::fromStdString((guide / "Index.html").string())));
    // Unregistered so later tests' file URLs do not reach a receiver that is about to be
    // destroyed.
    QDesktopServices::unsetUrlHandler("file");
    Close(app);
}

TEST(PanelWindow, ClockReadsTheSuitesClock) {
    CSimulatedClock clock(COleDateTime(2009, 1, 4, 13, 5, 9));
    InstallClock(&clock);
    CPanelApp app;
    InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    CTimePanel* clockStrip = app.MainWindow()->TimePanel();
    // The format puts two spaces between the date and the time.
    EXPECT_EQ(clockStrip->CurrentText(), "Sun, Jan 04, 2009  13:05:09");
    // The strip grows to its text at the first paint, and stays at the top right.
    EXPECT_TRUE(WaitUntil([&] { return clockStrip->width() > 10; }));
    // The strip's right edge matches the window's last column, and it sits on row 0.
    EXPECT_EQ(clockStrip->geometry().right(), app.MainWindow()->rect().right());
    EXPECT_EQ(clockStrip->y(), 0);
    Close(app);
    InstallClock(nullptr);
}

TEST(PanelWindow, SettingsSheetAppliesTheSystemPageAtOnce) {
    CPanelApp app;
    PanelDoubles doubles = InstallDoubles(app, 2);
    ASSERT_TRUE(app.InitInstance(""));
    ASSERT_TRUE(app.MainWindow()->TimePanel()->isVisible());
    bool tree = false;
    // The sheet is announced during the Send below, so tree and the title checks are set before
    // Send returns.
    QObject::connect(app.MainWindow(), &CMyFullScreenWindow::settingsSheetShown, [&](CPropertySheet* sheet) {
        tree = sheet->UsesTreeNavigation();
        EXPECT_EQ(sheet->windowTitle(), "Settings");
        EXPECT_EQ(sheet->GetPageTitle(0), "System Settings");
        // The zero-delay timer runs from the sheet's own event processing once it is up, then
        // unchecks two boxes, checks a third and presses OK. These boxes are found by object name.
        QTimer::singleShot(0, sheet, [sheet] {
            sheet->findChild<QCheckBox*>("1070")->setChecked(false);
            sheet->findChild<QCheckBox*>("1071")->setChecked(false);
            sheet->findChild<QCheckBox*>("1014")->setChecked(true);
            sheet->PressOk();
        });
    });
    Send(app, WM_COMMAND, ID_SETTINGS);
    EXPECT_TRUE(tree);
    // The gate is checked once before the sheet opens.
    EXPECT_EQ(doubles.gate->checks, 1);
    // The timer restarts with the page's values; the clock and the frames follow the posts.
    EXPECT_EQ(app.MainWindow()->AutoScanPeriod(), 10000u);
    EXPECT_TRUE(WaitUntil([&] { return !app.MainWindow()->TimePanel()->isVisible(); }));
    EXPECT_TRUE(WaitUntil([&] { return doubles.layout->framesHidden == TRUE; }));
    EXPECT_EQ(Stored("ShowDateTime"), 0u);
    // ProtectReplayo must be written even though its value is 0, which Stored alone could not tell
    // from a missing value.
    EXPECT_TRUE(StoredExists("ProtectReplayo"));
    EXPECT_EQ(Stored("ProtectReplayo"), 0u);
    Close(app);
}

} // namespace

#include "PanelWindowTest.moc"
