// The main camera window in this process: started by the application object under a cell window
// of the test, on the synthetic camera, with ports of its own.
#include "camera/CommandLine.h"
#include "camera/InfoDlg.h"
#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/SettingsTable.h"
#include "camera/TransparentWnd.h"
#include "camera/WDMVideo.h"
#include "camera/WndFullscreen.h"
#include "common/Settings.h"
#include "common/SkeyraLog.h"
#include "head/PTZCrossbar.h"
#include "outside/capturio/CapturioControl.h"
#include "outside/capturio/SyntheticScene.h"
#include "outside/capturio/SyntheticSource.h"
#include "platform/MessageBox.h"
#include "settings/SettingsRemoteAccess.h"
#include "settings/SettingsTreePropSheet.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/PortMutexHolder.h"
#include "tests/head/HeadTestSupport.h"

#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace corvanta::test;

namespace {

const std::string kCaptureKey = "Software\\Corvanta\\Capturio";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kSceneKey = kCaptureKey + "\\Synthetic\\0";

// The synthetic subject as a grab shows it: its pixels (hue 205 +- 5, saturated), their centre and
// the width of the disc they make.
struct SubjectView {
    int pixels = 0;
    QPointF centre;
    int width = 0;
};

SubjectView SubjectIn(const QImage& image) {
    SubjectView view;
    double sumX = 0, sumY = 0;
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() <= 100 || std::abs(c.hsvHue() - 205) > 5)
                continue;
            ++view.pixels;
            sumX += x;
            sumY += y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    if (view.pixels > 0) {
        view.centre = QPointF(sumX / view.pixels, sumY / view.pixels);
        view.width = right - left + 1;
    }
    return view;
}

// The item of the menu, or of a menu below it, whose text starts with the given text.
QAction* MenuItem(QMenu* menu, const QString& start) {
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(start))
            return action;
        if (action->menu())
            if (QAction* found = MenuItem(action->menu(), start))
                return found;
    }
    return nullptr;
}

class MainWindowTest : public ::testing::Test {
protected:
    // The settings sheet answers Cancel without showing itself.
    MainWindowTest() { CSettingsTreePropSheet::SetRecordedAnswer(IDCANCEL); }
    // The cell grants every rights request: it answers 100 and then sets the granted event.
    void GrantRights() {
        granted.Create("F58F50E1-76DA-4b0b-9FE7-8E235AA287EE", true, false);
        cell.answer = 100;
        cell.seen = [this](const PanelRecord& record) {
            if (record.code == CTransparentWnd::kPanelRights)
                QTimer::singleShot(0, &calls, [this] { granted.Set(); });
        };
    }
    platform::CNamedEvent granted;
    // Context of the calls the fixture queues: they are dropped when the fixture goes first.
    QObject calls;
    void Start(const std::string& extra = "") {
        SetCommandLine("ph=" + std::to_string(cell.Id()) + " ini=cam1.ini" + extra);
        app = std::make_unique<COcelApp>();
        ASSERT_EQ(app->InitInstance(), COcelApp::StartResult::Running);
        window = app->MainWindow();
        ASSERT_NE(window, nullptr);
    }
    void Stop() {
        if (!app)
            return;
        app->ExitInstance();
        app.reset();
        window = nullptr;
    }
    void TearDown() override { Stop(); }

    std::string Text(const std::string& path) { return app->Settings()->GetString(path); }
    DWORD Number(const std::string& path) { return app->Settings()->GetDWord(path); }
    void Set(const std::string& path, const std::string& text) { app->Settings()->SetString(path, text, 0); }
    QSize DisplaySize() {
        int w = 0, h = 0;
        if (window->GetCapvid())
            window->GetCapvid()->GetVideoDisplaySize(&w, &h);
        return {w, h};
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Records())
            texts.push_back(box.text);
        return texts;
    }

    HeadService service;
    CellWindow cell;
    platform::CMessageBoxRecorder boxes;
    std::unique_ptr<COcelApp> app;
    CTransparentWnd* window = nullptr;
    const int port = FreePorts(2);
};

} // namespace

TEST_F(MainWindowTest, OpensTheCameraGreetsTheCellWithItsDisplayWindowAndServesBothPorts) {
    PrepareCamera("cam1", port);
    Start();
    EXPECT_TRUE(window->IsVideoReady());
    EXPECT_FALSE(window->IsVideoMissing());
    EXPECT_TRUE(window->GetDisplayWindow()->isVisible());
    EXPECT_TRUE(window->IsReady());

    auto greeting = cell.Of(CTransparentWnd::kPanelGreeting);
    ASSERT_EQ(greeting.size(), 1u);
    const HWND display = window->GetDisplayWindow()->GetSafeHwnd();
    EXPECT_EQ(greeting[0].text, std::to_string(display));
    EXPECT_EQ(greeting[0].sender, window->GetSafeHwnd());
    // The cell can tell the window belongs to the process that sent it.
    EXPECT_EQ(platform::GetWindowProcessId(display), greeting[0].senderPid);
    EXPECT_EQ(greeting[0].senderPid, getpid());
    ASSERT_FALSE(cell.Of(CTransparentWnd::kPanelPort).empty());
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelPort).back().text, std::to_string(port));
    ASSERT_FALSE(cell.Of(CTransparentWnd::kPanelZoomUsable).empty());
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelZoomUsable).back().text, std::string(1, '\1'));

    EXPECT_TRUE(Accepts(port));
    EXPECT_TRUE(Accepts(port + 1));
    EXPECT_EQ(window->RunningTimerPeriod(RegMsg("GRIDVUE_EXIT_TIMER")), 1000u);
    EXPECT_NE(ReadFile(CSkeyraLog().GetPath()).find("*****************Skeyra Started*****************"),
              std::string::npos);
    EXPECT_TRUE(boxes.Records().empty()) << boxes.Records()[0].text;

    // The settings pages see the size list and open and close the camera through the window.
    ISettingsHost& host = *window;
    EXPECT_EQ(host.GetVideoSizeList().size(), window->GetVideoSizes().size());
    EXPECT_EQ(host.GetVideoSizeList().front().displayWidth, 1920);
}

TEST_F(MainWindowTest, ACameraProblemAsksWithTheLinesOfItsCodeUnlessTheStartIsQuiet) {
    // The dialog's lines and buttons, as seen; the first answer switches to no camera at all.
    std::vector<std::array<std::string, 3>> seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CInfoDlg*>(QApplication::activeModalWidget());
        if (!dialog || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        seen.push_back({dialog->m_text1, dialog->m_text2, dialog->m_text3});
        const char* button = seen.size() == 1 ? "&Select" : "&Continue";
        if (seen.size() == 1) {
            Set("VideoDriver\\DevicePath", "NO_CAMERA");
            Set("VideoDriver\\DeviceName", "");
        }
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == button)
                b->click();
    });
    answer.start(20);

    GrantRights();
    PrepareCamera("cam1", port, "gone", "Missing Camera");
    Start();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::array<std::string, 3>{"The selected camera cannot be used!",
                                                   "Please re-Select a camera or Continue without one.",
                                                   "Your camera may be in use by another application."}));
    // Code 2 after code 1 keeps the third line.
    EXPECT_EQ(seen[1], (std::array<std::string, 3>{"No camera is currently selected.",
                                                   "Please Select a camera or Continue without one.",
                                                   "Your camera may be in use by another application."}));
    auto requests = CSettingsTreePropSheet::Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().activePage, RUNTIME_CLASS(CSettingsHardwareCamera));
    // Continue closes the camera for good.
    EXPECT_FALSE(window->IsVideoReady());
    EXPECT_EQ(Text("VideoDriver\\DevicePath"), "NO_CAMERA");
    EXPECT_EQ(window->GetDisplayWindow()->GetMessage(), "No Camera Selected");
    Stop();

    // A quiet start asks nothing and goes on without the camera.
    PrepareCamera("cam1", port, "gone", "Missing Camera");
    Start(" -h");
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(window->IsVideoReady());
    EXPECT_TRUE(window->IsReady());
    EXPECT_TRUE(Accepts(port));
    EXPECT_EQ(Text("VideoDriver\\DevicePath"), "gone"); // kept
}

TEST_F(MainWindowTest, AnAbsentStoredSizeOpensTheMiddleEntryAndALargerSizeLiftsTheFullScreenMinimum) {
    struct Case {
        QSize stored, minimum, display, minimumAfter;
    } cases[] = {
        {{123, 45}, {640, 480}, {}, {640, 480}}, // display: the middle entry of the list
        {{800, 600}, {640, 480}, {800, 600}, {800, 600}},
        {{320, 240}, {640, 480}, {320, 240}, {640, 480}},
    };
    for (const auto& c : cases) {
        PrepareCamera("cam1", port);
        const std::string video = CameraKey("cam1") + "\\VideoDriver";
        StoreDword(video, "ResolutionX", static_cast<DWORD>(c.stored.width()));
        StoreDword(video, "ResolutionY", static_cast<DWORD>(c.stored.height()));
        StoreDword(video, "MinFullScreenResolutionX", static_cast<DWORD>(c.minimum.width()));
        StoreDword(video, "MinFullScreenResolutionY", static_cast<DWORD>(c.minimum.height()));
        Start();
        ASSERT_TRUE(window->IsVideoReady());
        QSize expected = c.display;
        if (expected.isEmpty()) {
            const auto& sizes = window->GetVideoSizes();
            const CVideoSize& middle = sizes[sizes.size() / 2];
            expected = QSize(middle.m_displayWidth, middle.m_displayHeight);
        }
        EXPECT_EQ(DisplaySize(), expected) << c.stored.width();
        EXPECT_EQ(Number("VideoDriver\\ResolutionX"), static_cast<DWORD>(expected.width()));
        EXPECT_EQ(Number("VideoDriver\\MinFullScreenResolutionX"),
                  static_cast<DWORD>(c.minimumAfter.width()));
        EXPECT_EQ(Number("VideoDriver\\MinFullScreenResolutionY"),
                  static_cast<DWORD>(c.minimumAfter.height()));
        Stop();
    }
}

TEST_F(MainWindowTest, CameraFinishClosesForgettingTheDeviceReopensAndReportsADeviceThatFails) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(window->IsVideoReady());
    const UINT finish = RegMsg("CAMERA_FINISH");
    EXPECT_EQ(platform::SendMessage(window->GetSafeHwnd(), finish, 0, 0), 0);
    EXPECT_FALSE(window->IsVideoReady());
    EXPECT_EQ(window->GetCapvid(), nullptr);
    EXPECT_EQ(Text("VideoDriver\\DevicePath"), "NO_CAMERA");
    EXPECT_EQ(Text("VideoDriver\\DeviceName"), "");
    EXPECT_EQ(window->GetDisplayWindow()->GetMessage(), "No Camera Selected");
    // A read without video gives nothing.
    EXPECT_FALSE(window->FrameSource().CurrentFrame());

    Set("VideoDriver\\DevicePath", "synthetic:0");
    EXPECT_EQ(SendCameraFinish(*window, 1, 0), 0);
    EXPECT_TRUE(window->IsVideoReady());
    EXPECT_FALSE(window->IsVideoMissing());

    Set("VideoDriver\\DevicePath", "gone");
    EXPECT_EQ(SendCameraFinish(*window, 1, 0), 1);
    EXPECT_FALSE(window->IsVideoReady());
    EXPECT_EQ(Text("VideoDriver\\DevicePath"), "gone"); // an open that fails keeps the device
}

// A reopen whose old capture cannot close (another thread holds the frame lock past the wait) opens
// nothing, answers with a failure and says why in the log; with the lock free again the camera opens.
TEST_F(MainWindowTest, AReopenWhoseCaptureCannotCloseFailsAndTheLogSaysWhy) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(window->IsVideoReady());
    IFrameSource& frames = window->FrameSource();
    std::promise<bool> taken;
    std::promise<void> release;
    std::thread holder([&] {
        taken.set_value(frames.LockFrameAccess() != FALSE);
        release.get_future().wait();
        frames.UnlockFrameAccess();
    });
    const bool held = taken.get_future().get();
    const LRESULT result = held ? SendCameraFinish(*window, 1, 0) : 0;
    release.set_value();
    holder.join();
    ASSERT_TRUE(held);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(window->IsVideoReady());
    EXPECT_NE(
        ReadFile(CSkeyraLog().GetPath()).find("The camera was not opened again: its capture could not close"),
        std::string::npos);

    EXPECT_EQ(SendCameraFinish(*window, 1, 0), 0);
    EXPECT_TRUE(window->IsVideoReady());
}

// The camera holds the frame lock only while it changes the capture object itself: while a reopen's
// start-up waits for the cell's answer to its greeting, and while a size change waits for its answer
// to code 17, another thread takes the lock, and reads the new capture's frames.
TEST_F(MainWindowTest, TheFrameLockIsFreeWhileAReopenOrASizeChangeWaitsForTheCell) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(WaitFor([&] { return window->FrameSource().CurrentFrame().Bytes() > 0; }));
    IFrameSource& frames = window->FrameSource();
    const int other = window->FindVideoSize(160, 120);
    ASSERT_GE(other, 0);
    const struct {
        const char* what;
        int code;
        std::function<LRESULT()> change;
    } cases[] = {
        {"reopen", CTransparentWnd::kPanelGreeting, [&] { return SendCameraFinish(*window, 1, 0); }},
        {"size change", CTransparentWnd::kPanelZoomUsable, [&] { return window->SetVideoSize(other); }},
    };
    for (const auto& c : cases) {
        int asked = 0, free = 0, read = 0;
        cell.seen = [&](const PanelRecord& record) {
            if (record.code != c.code)
                return;
            ++asked;
            std::async(std::launch::async, [&] {
                if (!frames.LockFrameAccess())
                    return;
                ++free;
                frames.UnlockFrameAccess();
                // The capture's own thread delivers the first frame: looked for every 10 ms, 10 s at most.
                for (int i = 0; i < 1000 && !frames.CurrentFrame(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                read += frames.CurrentFrame() ? 1 : 0;
            }).wait();
        };
        EXPECT_EQ(c.change(), 0) << c.what;
        cell.seen = nullptr;
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_EQ(free, asked) << c.what;
        EXPECT_EQ(read, asked) << c.what;
    }
}

TEST_F(MainWindowTest, FourThreadsGrabWholeBottomUpFramesWhileTheSizeChanges) {
    capturio::SetHeadPoseSource(std::make_shared<capturio::CFixedHeadPose>());
    StoreString(kCaptureKey + "\\Synthetic\\0", "Subject", "0,10"); // below the middle of the picture
    PrepareCamera("cam1", port);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 1280);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 720);
    Start();
    ASSERT_EQ(DisplaySize(), QSize(1280, 720));
    const int big = window->FindVideoSize(1280, 720);
    const int small = window->FindVideoSize(640, 480);
    ASSERT_GE(big, 0);
    ASSERT_GE(small, 0);

    IFrameSource& frames = window->FrameSource();
    std::atomic<bool> stop{false};
    std::atomic<int> whole{0}, wrong{0}, upright{0}, flipped{0}, bigFrames{0};
    std::vector<std::thread> grabbers;
    for (int t = 0; t < 4; ++t) {
        grabbers.emplace_back([&] {
            while (!stop) {
                const CameraFrame frame = frames.CurrentFrame();
                const BYTE* pixels = frame.Pixels();
                const std::size_t bytes = frame.Bytes();
                if (bytes != 0) {
                    const long w = frame.Width(), h = frame.Height();
                    if (bytes == static_cast<std::size_t>(w * h * 3) && pixels) {
                        ++whole;
                        bigFrames += w == 1280 ? 1 : 0;
                        // Rows count from the bottom: the subject, below the middle of the
                        // picture, lies in the first half of the rows.
                        long sum = 0, count = 0;
                        for (long y = 0; y < h; y += 4) {
                            const BYTE* row = pixels + y * w * 3;
                            for (long x = 0; x < w; x += 4) {
                                const BYTE* p = row + x * 3;
                                if (p[0] == capturio::kSubjectBlue && p[1] == capturio::kSubjectGreen &&
                                    p[2] == capturio::kSubjectRed) {
                                    sum += y;
                                    ++count;
                                }
                            }
                        }
                        if (count > 0)
                            ++(sum / count < h / 2 ? upright : flipped);
                    } else {
                        ++wrong;
                    }
                }
                std::this_thread::yield();
            }
        });
    }
    for (int i = 0; i < 6; ++i) {
        const int before = whole;
        const int bigBefore = bigFrames;
        EXPECT_EQ(window->SetVideoSize(i % 2 ? big : small), 0);
        // Frames of the old size may still come for a while after a change: after a change to the
        // big size, wait for a big one.
        WaitFor([&] { return whole > before + 4 && (i % 2 == 0 || bigFrames > bigBefore); });
    }
    stop = true;
    for (auto& t : grabbers)
        t.join();
    EXPECT_GT(whole, 0);
    EXPECT_GT(bigFrames, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(upright, 0);
    EXPECT_EQ(flipped, 0);
    capturio::SetHeadPoseSource(nullptr);
}

// The camera is every part's frames' source and outlives their threads: grabs from other threads
// while the camera reopens and while the shutdown closes it get a whole frame or nothing, and after
// the close nothing at all.
TEST_F(MainWindowTest, GrabsWhileTheCameraReopensAndClosesAtShutdownGetAWholeFrameOrNothing) {
    PrepareCamera("cam1", port);
    Start();
    IFrameSource& frames = window->FrameSource();
    ASSERT_TRUE(frames.IsVideoReady());

    std::atomic<bool> stop{false}, closed{false};
    std::atomic<int> whole{0}, wrong{0}, afterClose{0}, framesAfterClose{0};
    std::vector<std::thread> grabbers;
    for (int t = 0; t < 3; ++t) {
        grabbers.emplace_back([&] {
            while (!stop) {
                const bool wasClosed = closed;
                const CameraFrame frame = frames.CurrentFrame();
                const std::size_t bytes = frame.Bytes();
                if (bytes != 0 && (!frame.Pixels() ||
                                   bytes != static_cast<std::size_t>(frame.Width() * frame.Height() * 3)))
                    ++wrong;
                else if (bytes != 0)
                    ++whole;
                if (wasClosed) {
                    ++afterClose;
                    framesAfterClose += bytes != 0 ? 1 : 0;
                }
                std::this_thread::yield();
            }
        });
    }
    for (int i = 0; i < 2; ++i) {
        const int before = whole;
        EXPECT_EQ(SendCameraFinish(*window, 1, 0), 0);
        WaitFor([&] { return whole > before + 4; });
    }
    // The close request: the shutdown closes the camera while the grabs go on.
    platform::SendMessage(window->GetSafeHwnd(), RegMsg("XBUTTON_CLICKED"), 0, 0);
    closed = true;
    EXPECT_FALSE(frames.IsVideoReady());
    EXPECT_EQ(frames.GetCapvid(), nullptr);
    WaitFor([&] { return afterClose > 10; });
    stop = true;
    for (auto& t : grabbers)
        t.join();
    EXPECT_GT(whole, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(afterClose, 10);
    EXPECT_EQ(framesAfterClose, 0);
}

TEST_F(MainWindowTest, ALostDeviceShowsItsMessageAndTheRestartRetriesEveryTenSecondsUntilItIsBack) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(window->IsVideoReady());
    const UINT restart = RegMsg("RESTART_DRIVER_TIMER");
    auto setLost = [](int value) {
        RunResult r =
            RunProgram({HelperPath("corvanta-reg"), "set", "HKLM\\" + kCaptureKey + "\\Synthetic\\0", "Lost",
                        "dword", std::to_string(value)});
        EXPECT_EQ(r.status, 0);
    };
    setLost(1);
    ASSERT_TRUE(WaitFor([&] { return window->IsVideoMissing(); }, 20000));
    EXPECT_FALSE(window->IsVideoReady());
    EXPECT_EQ(window->GetDisplayWindow()->GetMessage(), "Video Device Lost");
    EXPECT_EQ(Text("VideoDriver\\DevicePath"), "synthetic:0"); // kept for the restart
    EXPECT_EQ(window->RunningTimerPeriod(restart), 10000u);

    // Each tick tries again while the device is away, and stops once it is back.
    for (int i = 0; i < 2; ++i) {
        platform::SendMessage(window->GetSafeHwnd(), WM_TIMER, restart, 0);
        EXPECT_FALSE(window->IsVideoReady());
        EXPECT_EQ(window->RunningTimerPeriod(restart), 10000u);
        EXPECT_EQ(window->GetDisplayWindow()->GetMessage(), "Video Device Lost");
    }
    setLost(0);
    platform::SendMessage(window->GetSafeHwnd(), WM_TIMER, restart, 0);
    EXPECT_TRUE(window->IsVideoReady());
    EXPECT_FALSE(window->IsVideoMissing());
    EXPECT_EQ(window->RunningTimerPeriod(restart), 0u);
}

TEST_F(MainWindowTest, AnHttpPortInUseShowsItsMessageAsksForTheRemotePageAndStartsNoServer) {
    GrantRights();
    PrepareCamera("cam1", port);
    // A camera's start after another's end in this process asks for no rights (its waits end with the
    // application's quit): the remote access page is seen at the first start only.
    bool first = true;
    for (const PortHolder& holder : kPortHolders) {
        SCOPED_TRACE(holder.what);
        const int taken = HoldPort(port, holder.address, holder.listening);
        ASSERT_GE(taken, 0);
        const std::size_t shown = boxes.Records().size();
        const std::size_t asked = CSettingsTreePropSheet::Requests().size();
        const std::size_t told = cell.Of(CTransparentWnd::kPanelPort).size();
        Start();
        // The cell logs in on the port it is told: it hears of none.
        EXPECT_EQ(cell.Of(CTransparentWnd::kPanelPort).size(), told);
        const std::string message =
            "The port " + std::to_string(port) +
            " is already used by another process. Please choose a different HTTP port.";
        const auto records = boxes.Records();
        EXPECT_TRUE(std::any_of(
            records.begin() + static_cast<std::ptrdiff_t>(shown), records.end(), [&](const auto& box) {
                return box.text == message && box.caption == "Error" && box.type == MB_ICONEXCLAMATION;
            }));
        const auto requests = CSettingsTreePropSheet::Requests();
        if (std::exchange(first, false)) {
            ASSERT_GT(requests.size(), asked);
            EXPECT_EQ(requests.back().activePage, RUNTIME_CLASS(CSettingsRemoteAccess));
            EXPECT_EQ(requests.back().owner, cell.Id());
        }
        EXPECT_FALSE(Accepts(port + 1));
        std::ifstream log(CSkeyraLog().GetPath());
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("The web server cannot listen on port " + std::to_string(port) + ";"),
                  std::string::npos);
        Stop();
        close(taken);
    }
}

// At the first start on a port another program holds, a free port chosen on the remote access page
// moves the servers there, and that port is the only one the cell hears of.
TEST_F(MainWindowTest, AFreePortChosenAtTheFirstStartIsTheOnlyPortTheCellIsTold) {
    GrantRights();
    PrepareCamera("cam1", port);
    const int taken = HoldPort(port, "0.0.0.0", true);
    ASSERT_GE(taken, 0);
    const int chosen = FreePorts(2);
    bool ran = false;
    CSettingsTreePropSheet::SetRecordedAnswer(0);
    CSettingsTreePropSheet::SetRunner([&](CSettingsTreePropSheet& sheet) {
        ran = true;
        auto* page = qobject_cast<CSettingsRemoteAccess*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(cell.Of(CTransparentWnd::kPanelPort).empty());
        page->Control<QComboBox>(1540)->setEditText(QString::number(chosen));
        sheet.PressOk();
    });
    Start();
    CSettingsTreePropSheet::SetRunner(nullptr);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(Accepts(chosen));
    const auto told = cell.Of(CTransparentWnd::kPanelPort);
    ASSERT_FALSE(told.empty());
    for (const auto& record : told)
        EXPECT_EQ(record.text, std::to_string(chosen));
    close(taken);
}

TEST_F(MainWindowTest, TheCommandSocketTakesTheNextFreePortAndListedPortsCompareAsNumbers) {
    const int base = FreePorts(3);
    const int held[] = {ListenOn(base), ListenOn(base + 1)};
    ASSERT_GE(held[0], 0);
    ASSERT_GE(held[1], 0);
    PrepareCamera("cam1", port);
    StoreDword(CameraKey("cam1") + "\\PHPSocket", "Port", static_cast<DWORD>(base));
    // The HTTP port occurs inside a listed port: it is not listed itself.
    const std::string listed = std::to_string(port) + "0,";
    StoreString("Software\\Corvanta\\Gridvue\\LumivueGlobals\\HttpSvr", "PortsUsed", listed);
    Start();
    EXPECT_EQ(Number("PHPSocket\\Port"), static_cast<DWORD>(base + 2));
    EXPECT_TRUE(Accepts(base + 2));
    EXPECT_EQ(Text("HttpSvr\\PortsUsed"), listed + std::to_string(port) + ",");
    auto phpPorts = ParsePortList(Text("PHPSocket\\PortsUsed"));
    EXPECT_NE(std::find(phpPorts.begin(), phpPorts.end(), base + 2), phpPorts.end());
    // A restart keeps what our own sockets hold.
    window->StartServers();
    EXPECT_EQ(Number("PHPSocket\\Port"), static_cast<DWORD>(base + 2));
    EXPECT_TRUE(Accepts(port));
    close(held[0]);
    close(held[1]);
}

// While another holder keeps the port mutex past the wait, a start of the servers lists nothing:
// a write outside the mutex could drop an entry another camera is writing. The log says so.
TEST_F(MainWindowTest, AServersStartWithoutThePortMutexLeavesTheListsAlone) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(app->Settings()->SetString("HttpSvr\\PortsUsed", "", 0));
    ASSERT_TRUE(app->Settings()->SetString("PHPSocket\\PortsUsed", "", 0));
    PortMutexHolder holder(std::chrono::seconds(30));
    window->StartServers();
    holder.Release();
    EXPECT_TRUE(Accepts(port));
    EXPECT_EQ(Text("HttpSvr\\PortsUsed"), "");
    EXPECT_EQ(Text("PHPSocket\\PortsUsed"), "");
    std::ifstream log(CSkeyraLog().GetPath());
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("The port mutex stayed taken: port " + std::to_string(port) +
                        " is not listed in HttpSvr\\PortsUsed."),
              std::string::npos);
    // With the mutex free again the next start lists the ports.
    window->StartServers();
    EXPECT_EQ(Text("HttpSvr\\PortsUsed"), std::to_string(port) + ",");
}

// The cameras of the tests take their ports from FreePorts. A port the system may hand out as the
// source port of any outgoing connection could be taken between the pick and the camera's listen,
// and the camera would then serve nothing; and each port goes to one test at a time.
TEST(CameraTestPorts, ArePickedOutsideTheSourcePortRangeAndOncePerMachine) {
    int low = 0, high = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    if (low <= 21000 && high >= 64535)
        GTEST_SKIP() << "every port is a source port on this machine";
    std::set<int> picked;
    for (int i = 0; i < 40; ++i) {
        const int base = FreePorts(2);
        EXPECT_TRUE(base + 1 < low || base > high) << base;
        EXPECT_TRUE(picked.insert(base).second && picked.insert(base + 1).second) << base;
    }
    EXPECT_FALSE(ClaimPort(*picked.begin())); // as another test process would find it
}

TEST_F(MainWindowTest, FullScreenTakesTheMinimumSizeTellsTheCellAndEscapeComesBack) {
    PrepareCamera("cam1", port);
    const std::string video = CameraKey("cam1") + "\\VideoDriver";
    StoreDword(video, "ResolutionX", 320);
    StoreDword(video, "ResolutionY", 240);
    StoreDword(video, "MinFullScreenResolutionX", 640);
    StoreDword(video, "MinFullScreenResolutionY", 480);
    Start();
    ASSERT_EQ(DisplaySize(), QSize(320, 240));
    CWDMVideo* videoWindow = window->GetVideoWindow();
    ASSERT_NE(videoWindow, nullptr);
    ASSERT_TRUE(videoWindow->isVisible());

    // The middle button on the video.
    QTest::mouseClick(videoWindow, Qt::MiddleButton, {}, QPoint(10, 10));
    ASSERT_TRUE(window->IsFullScreen());
    EXPECT_EQ(DisplaySize(), QSize(640, 480));
    EXPECT_EQ(Number("VideoDriver\\FullScreen"), 1u);
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelFullScreen).size(), 1u);
    CWndFullscreen* full = window->GetFullScreenWindow();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(window->GetCapvid()->GetWnd(), full);
    EXPECT_TRUE(videoWindow->IsFullScreen());

    // Escape in the full-screen window leaves it, back to the size before.
    QTest::keyRelease(full, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !window->IsFullScreen(); }));
    EXPECT_EQ(DisplaySize(), QSize(320, 240));
    EXPECT_EQ(window->GetFullScreenWindow(), nullptr);
    EXPECT_EQ(window->GetCapvid()->GetWnd(), videoWindow);
    EXPECT_EQ(Number("VideoDriver\\MinFullScreenResolutionX"), 640u);
}

// The display window shows the frame at one screen pixel per frame pixel, centred, after every
// size change: the subject (in the middle of the frame) sits in the middle of the window, as wide
// as its 8 degrees of the 44.76 the frame spans.
TEST_F(MainWindowTest, AfterEverySizeChangeTheDisplayShowsTheWholeFrameCentredAtItsNewSize) {
    capturio::SetHeadPoseSource(std::make_shared<capturio::CFixedHeadPose>());
    StoreString(kSceneKey, "Subject", "0,0");
    PrepareCamera("cam1", port);
    const std::string video = CameraKey("cam1") + "\\VideoDriver";
    StoreDword(video, "ResolutionX", 320);
    StoreDword(video, "ResolutionY", 240);
    StoreDword(video, "MinFullScreenResolutionX", 640);
    StoreDword(video, "MinFullScreenResolutionY", 480);
    Start();
    ASSERT_EQ(DisplaySize(), QSize(320, 240));
    CLumivueWnd* display = window->GetDisplayWindow();
    ASSERT_EQ(display->size(), QSize(352, 288));

    const struct {
        const char* how;
        std::function<void()> change;
        int width; // the frame's width afterwards
    } cases[] = {
        {"the menu's 640 x 480",
         [&] {
             auto menu = window->BuildMainMenu();
             QAction* item = MenuItem(menu.get(), "640 x 480");
             ASSERT_NE(item, nullptr);
             platform::SendMessage(window->GetSafeHwnd(), WM_COMMAND, item->data().toUInt(), 0);
         },
         640},
        {"a remote size command", [&] { window->SetVideoSize(window->FindVideoSize(160, 120)); }, 160},
        {"full screen and back",
         [&] {
             window->ToggleFullScreen();
             ASSERT_TRUE(window->IsFullScreen());
             window->ToggleFullScreen();
         },
         160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.change();
        ASSERT_EQ(DisplaySize().width(), c.width);
        const double width = 8.0 * c.width / capturio::kPanFieldOfView;
        SubjectView seen;
        EXPECT_TRUE(WaitFor([&] {
            seen = SubjectIn(display->grab().toImage());
            return seen.pixels > 0 && std::abs(seen.centre.x() - 176) <= 3 &&
                   std::abs(seen.centre.y() - 144) <= 3 && std::abs(seen.width - width) <= 3;
        })) << "subject of "
            << seen.pixels << " pixels at " << seen.centre.x() << ", " << seen.centre.y() << ", "
            << seen.width << " wide (" << width << " wanted)";
    }
    capturio::SetHeadPoseSource(nullptr);
}

// Without automatic zoom a size change takes the zoom home; with it, the zoom fits the frame into
// the display window (a 640 x 480 frame in the 352 x 288 window: 55 %).
TEST_F(MainWindowTest, ASizeChangeTakesTheZoomHomeOrWithAutomaticZoomFitsTheFrameToTheWindow) {
    const struct {
        DWORD autoAdjust;
        float at640, at320;
    } cases[] = {{0, 100.0f, 100.0f}, {1, 55.0f, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoAdjust);
        PrepareCamera("cam1", port);
        const std::string video = CameraKey("cam1") + "\\VideoDriver";
        StoreDword(video, "ResolutionX", 320);
        StoreDword(video, "ResolutionY", 240);
        StoreDword(CameraKey("cam1") + "\\Zoom", "DigitalEnabled", 1);
        StoreDword(CameraKey("cam1") + "\\Zoom", "AutoAdjust", c.autoAdjust);
        Start();
        CPTZCrossbar* zoom = app->ZoomManager();
        ASSERT_NE(zoom, nullptr);
        // The zoom the display window's first size asks for comes first.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        window->ZoomSteps(2); // 120 %
        ASSERT_TRUE(WaitFor([&] { return zoom->GetZoom() == 120.0f; }));
        ASSERT_EQ(window->SetVideoSize(window->FindVideoSize(640, 480)), 0);
        EXPECT_TRUE(WaitFor([&] { return std::fabs(zoom->GetZoom() - c.at640) < 0.01f; })) << zoom->GetZoom();
        window->ZoomSteps(-1);
        ASSERT_EQ(window->SetVideoSize(window->FindVideoSize(320, 240)), 0);
        EXPECT_TRUE(WaitFor([&] { return std::fabs(zoom->GetZoom() - c.at320) < 0.01f; })) << zoom->GetZoom();
        Stop();
    }
}

// A camera opened again (by the settings, after a lost device) is set up as at its first opening:
// its full-automatic mode, and the QuickCam 4000's property 12 on a newly chosen device.
TEST_F(MainWindowTest, EveryOpeningSetsTheFullAutoModeAndANewQuickCamsPropertyOnce) {
    using W = capturio::SyntheticPropWrite;
    const std::vector<W> fullAutoOn = {{0, 1, 0}, {4, 1, 0}, {14, 1, 0}};
    auto wrote = [](const std::vector<W>& writes, const std::vector<W>& part) {
        return std::search(writes.begin(), writes.end(), part.begin(), part.end()) != writes.end();
    };
    const std::string quickCam = "Logitech QuickCam Pro 4000";
    StoreString(kSceneKey, "Family", "QC3000");
    StoreString(kSceneKey, "Name", quickCam);
    PrepareCamera("cam1", port, "synthetic:0", quickCam);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "AutoAdjustColor", 1);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "Update", 1);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 0);
    {
        // A negative property 12, as a new camera may have it.
        CCapvid probe(0, 0);
        probe.GetDeviceInfo();
        int index = 0;
        while (index < probe.GetVideoDeviceCount() &&
               std::string(probe.GetVideoDevicePath(index)) != "synthetic:0")
            ++index;
        ASSERT_GE(probe.InitVideo(index), 0);
        ASSERT_TRUE(probe.QC3000_SetCustomProp(12, static_cast<DWORD>(-3)));
    }
    capturio::SyntheticPropWrites(0, true);
    Start();
    ASSERT_TRUE(window->IsVideoReady());
    std::vector<W> writes = capturio::SyntheticPropWrites(0, true);
    EXPECT_TRUE(wrote(writes, {{12, 0, 0}}));
    EXPECT_EQ(Number("VideoDriver\\Update"), 0u);
    EXPECT_TRUE(wrote(writes, fullAutoOn));

    const UINT restart = RegMsg("RESTART_DRIVER_TIMER");
    auto setLost = [](int value) { StoreDword(kSceneKey, "Lost", static_cast<DWORD>(value)); };
    const struct {
        const char* how;
        std::function<void()> reopen;
    } cases[] = {
        {"the settings", [&] { EXPECT_EQ(SendCameraFinish(*window, 1, 0), 0); }},
        {"a lost device",
         [&] {
             setLost(1);
             ASSERT_TRUE(WaitFor([&] { return window->IsVideoMissing(); }, 20000));
             setLost(0);
             capturio::SyntheticPropWrites(0, true);
             platform::SendMessage(window->GetSafeHwnd(), WM_TIMER, restart, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.reopen();
        ASSERT_TRUE(window->IsVideoReady());
        writes = capturio::SyntheticPropWrites(0, true);
        EXPECT_TRUE(wrote(writes, fullAutoOn));
        EXPECT_FALSE(wrote(writes, {{12, 0, 0}})); // the new device was set up once
    }
    StoreString(kSceneKey, "Family", "");
    StoreString(kSceneKey, "Name", "");
}

// A quit the camera's user asks for (the display window closed where it stands on its own, the
// close button's request, the Quit command) tells the cell first, so the panel knows the end is asked
// for and does not start the camera again; the panel's own stop (code 8) and the loss of the cell
// say nothing of the kind.
TEST_F(MainWindowTest, AQuitTheUserAsksForTellsTheCellBeforeTheEnd) {
    const int userQuit = PanelCodeValue(PanelCode::UserQuit);
    struct Case {
        const char* how;
        std::function<void()> quit;
        bool told;
    };
    const Case cases[] = {
        {"display window closed", [this] { window->GetDisplayWindow()->close(); }, true},
        {"close button",
         [this] { platform::PostMessage(window->GetSafeHwnd(), RegMsg("XBUTTON_CLICKED"), 0, 0); }, true},
        {"Quit command", [this] { platform::PostMessage(window->GetSafeHwnd(), WM_COMMAND, 26, 0); }, true},
        {"panel's stop",
         [this] {
             PanelCommandBlock block;
             InitPanelCommandBlock(block);
             block.code = PanelCodeValue(PanelCode::Stop);
             EXPECT_EQ(SendPanelCommandBlock(window->GetSafeHwnd(), cell.Id(), block, 5000), 1);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PrepareCamera("cam1", port);
        Start();
        ASSERT_TRUE(window->IsReady());
        cell.records.clear();
        // The cell's answer comes while the shutdown has not begun.
        bool shutDownFirst = false;
        cell.seen = [&](const PanelRecord& record) {
            if (record.code == userQuit)
                shutDownFirst = window->QuitRequested() || !Accepts(port);
        };
        c.quit();
        EXPECT_TRUE(WaitFor([&] { return window->QuitRequested(); }));
        const std::vector<PanelRecord> told = cell.Of(userQuit);
        EXPECT_EQ(told.size(), c.told ? 1u : 0u);
        if (!told.empty()) {
            EXPECT_EQ(told[0].sender, window->GetSafeHwnd());
            EXPECT_EQ(told[0].text, "");
        }
        EXPECT_FALSE(shutDownFirst);
        cell.seen = nullptr;
        Stop();
    }
}

TEST_F(MainWindowTest, ShutdownRunsItsStepsInOrderLogsTheClosingLineClearsTempAndClosesThePorts) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(Accepts(port));
    const std::string temp = Text("HttpSvr\\Home") + "/temp/";
    std::filesystem::create_directories(temp);
    for (const char* name : {"a.jpg", "b.TXT", "c.tmp", "keep.dat"})
        std::ofstream(temp + name) << "x";

    const std::string errPath = DataRoot() + "/stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    // The close request (the close button, or the window's destruction).
    platform::SendMessage(window->GetSafeHwnd(), RegMsg("XBUTTON_CLICKED"), 0, 0);
    std::fflush(stderr);
    dup2(saved, 2);
    close(file);
    close(saved);

    const std::vector<std::string> steps = {"quit now",
                                            "create reglogout thread",
                                            "kill timers",
                                            "services stoped",
                                            "tray deleted",
                                            "couninitialize",
                                            "close browsers",
                                            "remove temp files",
                                            "stop capturing",
                                            "delete m_pSlider, m_pAVIFile",
                                            "couninitialize",
                                            "log",
                                            "close surveillance files",
                                            "quit end"};
    std::vector<std::string> written;
    std::istringstream lines(ReadFile(errPath));
    for (std::string line; std::getline(lines, line);)
        if (std::find(steps.begin(), steps.end(), line) != steps.end())
            written.push_back(line);
    EXPECT_EQ(written, steps);
    EXPECT_TRUE(window->QuitRequested());
    EXPECT_NE(ReadFile(CSkeyraLog().GetPath()).find("*****************Skeyra Closed*****************"),
              std::string::npos);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.dat"});
    EXPECT_FALSE(Accepts(port));
    EXPECT_FALSE(Accepts(port + 1));
    EXPECT_FALSE(window->IsVideoReady());
}
