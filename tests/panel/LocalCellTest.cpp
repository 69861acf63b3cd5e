// The local camera cell with lumivue-stub placed beside the panel as "lumivue": how it starts the
// camera, which blocks it takes from whom, what it sends, its worker against a scripted camera host,
// and how it stops a camera that hangs or ignores the stop. Under Xvfb: the camera's window is
// embedded in the cell and seen there.
#include "common/Clock.h"
#include "common/PanelCommandBlock.h"
#include "common/Settings.h"
#include "panel/Layout.h"
#include "panel/LocalVideoWnd.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/MyGridCtrl.h"
#include "panel/PanelMessages.h"
#include "panel/RVideoListPage.h"
#include "platform/DataRoot.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Registry.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"
#include "tests/panel/PanelScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using corvanta::test::CamHostFake;
using corvanta::test::HelperPath;

namespace {

constexpr ULONG_PTR kStubCommand = 0x53545542;

std::vector<std::string> StubLog() {
    std::vector<std::string> lines;
    std::ifstream in(platform::DataRoot() + "/lumivue-stub.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The log lines of one stub process, without the pid.
std::vector<std::string> StubLines(std::int32_t pid) {
    std::vector<std::string> mine;
    const std::string prefix = std::to_string(pid) + " ";
    for (const std::string& line : StubLog())
        if (line.rfind(prefix, 0) == 0)
            mine.push_back(line.substr(prefix.size()));
    return mine;
}

bool Logged(std::int32_t pid, const std::string& start) {
    for (const std::string& line : StubLines(pid))
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

HWND StubMainWindow(std::int32_t pid) {
    for (const std::string& line : StubLines(pid))
        if (line.rfind("window ", 0) == 0)
            return std::atoi(line.c_str() + 7);
    return 0;
}

LRESULT CommandStub(std::int32_t pid, const std::string& command) {
    COPYDATASTRUCT data{kStubCommand, static_cast<DWORD>(command.size()), const_cast<char*>(command.data())};
    DWORD_PTR result = 0;
    platform::SendMessageTimeout(StubMainWindow(pid), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 SMTO_NORMAL, 10000, &result);
    return static_cast<LRESULT>(result);
}

// Runs lumivue-stub --send ... as another process while this thread keeps serving the cell.
std::string SendFromOtherProcess(const std::vector<std::string>& arguments) {
    corvanta::test::ChildProcess child;
    std::vector<std::string> argv = {HelperPath("lumivue-stub"), "--send"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!child.Start(argv))
        return "not started";
    std::string answer;
    WaitUntil([&] {
        if (auto line = child.ReadLine(std::chrono::milliseconds(10)))
            answer = *line;
        return !answer.empty();
    });
    return answer;
}

LRESULT SendRecord(HWND to, const PanelCommandBlock& block, DWORD size = sizeof(PanelCommandBlock)) {
    COPYDATASTRUCT data{kPanelCommandData, size, const_cast<PanelCommandBlock*>(&block)};
    DWORD_PTR result = 0;
    platform::SendMessageTimeout(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000,
                                 &result);
    return static_cast<LRESULT>(result);
}

// The host's log lines up to the first that holds text, this thread serving its windows
// meanwhile; empty when it does not come.
std::vector<std::string> HostLogUntil(CamHostFake& host, const std::string& text) {
    std::vector<std::string> lines;
    bool found = false;
    WaitUntil([&] {
        if (found)
            return true;
        const std::string line = host.NextLog(std::chrono::milliseconds(10));
        if (!line.empty())
            lines.push_back(line);
        found = line.find(text) != std::string::npos;
        return found;
    });
    return found ? lines : std::vector<std::string>();
}

class LocalCell : public PanelOnScreen {
protected:
    CLocalVideoWnd* Cell(int index) { return dynamic_cast<CLocalVideoWnd*>(m_layout->GetCell(index)); }
    // Waits until the cell's camera has greeted it (code 17 answered).
    std::int32_t Greeted(CLocalVideoWnd* cell) {
        std::int32_t pid = 0;
        WaitUntil([&] {
            pid = cell->ChildPid();
            return pid > 0 && Logged(pid, "sent 17 result 1");
        });
        return pid;
    }
    HWND MainId() { return m_app.MainWindow()->GetSafeHwnd(); }
};

TEST_F(LocalCell, StartsItsCameraOnceBesideThePanelAndShowsItsVideoInside) {
    StoreLocal("Front Door", 0);
    Start();
    CLocalVideoWnd* cell = Cell(0);
    ASSERT_NE(cell, nullptr);
    const std::int32_t pid = Greeted(cell);
    ASSERT_GT(pid, 0);
    const auto lines = StubLines(pid);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "argv " + m_folder + "/lumivue ini=front_door.ini ph=" + std::to_string(cell->Id()));
    EXPECT_EQ(lines[1], "fds 0 1 2");

    // A second start request starts nothing.
    platform::SendMessage(cell->Id(), CLocalVideoWnd::kStartCamera, 0, 0);
    EXPECT_EQ(cell->ChildPid(), pid);

    // The camera's window lies in the cell's video area, and its colour is seen there.
    ASSERT_TRUE(WaitUntil([&] { return cell->IsVideoEmbedded(); }));
    const QRect video = cell->GetVideoRect();
    const QPoint centre = cell->mapToGlobal(video.center());
    QColor seen;
    ASSERT_TRUE(WaitUntil([&] {
        const QImage grab =
            QGuiApplication::primaryScreen()->grabWindow(0, centre.x() - 2, centre.y() - 2, 4, 4).toImage();
        seen = grab.pixelColor(2, 2);
        return std::abs(seen.hsvHue() - 205) <= 5;
    })) << seen.hsvHue();

    // The panel's end stops it with code 8.
    platform::SendMessage(MainId(), WM_CLOSE, 1, 2);
    EXPECT_TRUE(WaitUntil([&] { return Logged(pid, "end"); }));
    EXPECT_TRUE(Logged(pid, "block 8 "));
    int starts = 0;
    for (const std::string& line : StubLog())
        starts += line.find(" argv ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(starts, 1);
}

TEST_F(LocalCell, TakesBlocksOnlyFromItsOwnCameraExceptRightsRequests) {
    StoreLocal("Front Door", 0);
    Start();
    CLocalVideoWnd* cell = Cell(0);
    const std::int32_t pid = Greeted(cell);
    ASSERT_GT(pid, 0);
    platform::CMessageRecorder posts({MainId()});

    PanelCommandBlock block;
    InitPanelCommandBlock(block);
    block.code = 15;
    SetPanelText(block, "track");
    block.tag[21] = 'f'; // "Skeyra-Lumivue-Gridvuf"
    EXPECT_EQ(SendRecord(cell->Id(), block), 0);
    InitPanelCommandBlock(block);
    block.code = 15;
    SetPanelText(block, "track");
    EXPECT_EQ(SendRecord(cell->Id(), block, 1000), 0);

    // Another process of the user: a rights request (wParam 0) is taken, a port is not.
    const std::string id = std::to_string(cell->Id());
    EXPECT_EQ(SendFromOtherProcess({id, "15", "track", "0"}), "answer 100");
    EXPECT_EQ(SendFromOtherProcess({id, "3", "4321"}), "answer 0");
    EXPECT_EQ(SendFromOtherProcess({id, "9", "set_focus"}), "answer 0");
    EXPECT_EQ(cell->CameraPort(), 80);
    // The camera itself.
    EXPECT_EQ(CommandStub(pid, "send 15 Track"), 100);

    ASSERT_TRUE(posts.WaitForCount(2, 10000));
    std::vector<WPARAM> rights;
    for (const auto& post : posts.Posts())
        if (post.message == WM_APP_RIGHTS) {
            rights.push_back(post.wParam);
            EXPECT_EQ(post.lParam, static_cast<LPARAM>(cell->Id()));
        }
    EXPECT_EQ(rights, (std::vector<WPARAM>{102, 101}));
}

TEST_F(LocalCell, FullScreenAndSettingsRequestsReachTheCameras) {
    StoreLocal("Alpha", 0);
    StoreLocal("Beta", 1);
    Start();
    const std::int32_t a = Greeted(Cell(0));
    const std::int32_t b = Greeted(Cell(1));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(CommandStub(a, "send 18 \x01"), 1);
    EXPECT_TRUE(WaitUntil([&] { return Logged(b, "block 19 "); }));
    EXPECT_FALSE(Logged(a, "block 19 "));

    platform::PostMessage(Cell(1)->Id(), CLocalVideoWnd::kOpenCameraSettings, 0, 4242);
    EXPECT_TRUE(WaitUntil([&] { return Logged(b, "block 16 text \"") && Logged(b, "block 16"); }));
    bool owner = false;
    for (const std::string& line : StubLines(b))
        owner = owner || (line.rfind("block 16 ", 0) == 0 && line.find(" owner 4242 ") != std::string::npos);
    EXPECT_TRUE(owner);
}

TEST_F(LocalCell, AHungCameraCostsEachSendItsTimeOutOnly) {
    setenv("LUMIVUE_STUB_MODE", "hang", 1);
    StoreLocal("Front Door", 0);
    Start();
    CLocalVideoWnd* cell = Cell(0);
    const std::int32_t pid = Greeted(cell);
    unsetenv("LUMIVUE_STUB_MODE");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(pid, "hanging"); }));
    QElapsedTimer timer;
    timer.start();
    cell->SendResetFullScreen();
    EXPECT_GE(timer.elapsed(), 100);
    // The panel goes on.
    EXPECT_EQ(platform::SendMessage(MainId(), WM_APP_PANEL, 6, 0), 0);
    kill(pid, SIGKILL);
}

TEST_F(LocalCell, ACameraKilledFromOutsideIsCollectedAtOnceAndNoLongerCountsAsTheCellsChild) {
    StoreLocal("Front Door", 0);
    Start();
    CLocalVideoWnd* cell = Cell(0);
    const std::int32_t pid = Greeted(cell);
    ASSERT_GT(pid, 0);
    // What /proc says of the process: its state letter, or 0 when it is gone (collected).
    const auto state = [pid] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
    };
    ASSERT_NE(state(), '\0');
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    char last = 'R';
    EXPECT_TRUE(WaitUntil([&] {
        last = state();
        return last == '\0';
    })) << "state "
        << last;
    // Its pid may go to another process now: that one is not taken for the camera (the cell's child
    // is the camera it started again).
    EXPECT_NE(cell->ChildPid(), pid);
}

// The suite's clock measures the ten minutes within which a camera is started again at most three
// times.
class LocalCellOnTheSuitesClock : public LocalCell {
protected:
    void SetUp() override { InstallClock(&m_clock); }
    void TearDown() override {
        LocalCell::TearDown();
        InstallClock(nullptr);
    }
    CSimulatedClock m_clock;
};

// A camera that ends unasked (killed, failed) is started again as at first and its cell says how it
// ended; at most three times within ten minutes, then the cell's word stands and the camera stays
// down. One the panel stopped itself is not started again.
TEST_F(LocalCellOnTheSuitesClock, ACameraEndingUnaskedIsStartedAgainThreeTimesInTenMinutes) {
    StoreLocal("Front Door", 0);
    StoreLocal("Back Door", 1);
    Start();
    CLocalVideoWnd* front = Cell(0);
    CLocalVideoWnd* back = Cell(1);
    std::int32_t pid = Greeted(front);
    ASSERT_GT(pid, 0);
    ASSERT_GT(Greeted(back), 0);
    EXPECT_TRUE(back->StopCamera());
    const std::string firstStart = StubLines(pid).at(0);

    struct End {
        std::int64_t laterMs; // the suite's clock moved on first
        const char* how;      // a signal, or the camera's own exit
        const char* said;
    };
    const End ends[] = {
        {0, "KILL", "The camera ended by signal 9 (SIGKILL).\n\nStarted again (1 of 3 within 10 minutes)."},
        // Ten minutes on, the start before no longer counts.
        {600000, "exit 3",
         "The camera ended with exit status 3.\n\nStarted again (1 of 3 within 10 minutes)."},
        {0, "TERM", "The camera ended by signal 15 (SIGTERM).\n\nStarted again (2 of 3 within 10 minutes)."},
        {599000, "KILL",
         "The camera ended by signal 9 (SIGKILL).\n\nStarted again (3 of 3 within 10 minutes)."},
        {0, "KILL",
         "The camera ended by signal 9 (SIGKILL).\n\nIt was started again 3 times within 10 minutes:\nit is "
         "not started again."},
    };
    for (std::size_t i = 0; i < std::size(ends); ++i) {
        const End& end = ends[i];
        SCOPED_TRACE(end.said);
        m_clock.Advance(end.laterMs);
        const std::string how = end.how;
        if (how == "exit 3")
            EXPECT_EQ(CommandStub(pid, how), 1);
        else
            ASSERT_EQ(kill(pid, how == "KILL" ? SIGKILL : SIGTERM), 0);
        // The word comes with the end; the camera started again replaces it once it greets.
        ASSERT_TRUE(WaitUntil([&] { return front->EndText() == end.said; }))
            << front->EndText().toStdString();
        if (i + 1 == std::size(ends))
            break;
        const std::int32_t again = Greeted(front);
        ASSERT_GT(again, 0);
        ASSERT_NE(again, pid);
        EXPECT_EQ(StubLines(again).at(0), firstStart);
        EXPECT_TRUE(WaitUntil([&] { return front->IsVideoEmbedded() && front->EndText().isEmpty(); }));
        pid = again;
    }
    EXPECT_EQ(front->ChildPid(), 0);
    int frontStarts = 0, backStarts = 0;
    for (const std::string& line : StubLog()) {
        frontStarts +=
            line.find(" argv ") != std::string::npos && line.find("ini=front_door") != std::string::npos;
        backStarts +=
            line.find(" argv ") != std::string::npos && line.find("ini=back_door") != std::string::npos;
    }
    EXPECT_EQ(frontStarts, 5);
    EXPECT_EQ(backStarts, 1);
    EXPECT_TRUE(back->EndText().isEmpty());

    // The word as a person sees it: red text in the cell's black video area.
    const QRect video = front->GetVideoRect();
    int red = 0;
    ASSERT_TRUE(WaitUntil([&] {
        const QImage seen = GrabScreen(QRect(front->mapToGlobal(video.topLeft()), video.size()));
        red = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                const QColor c = seen.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
            }
        return red > 200;
    })) << red;
}

// A camera its user quit (it says so with code 21 before it ends) ended as asked: it is not started
// again, and the cell says why it stays dark. Only the cell's own camera can say so: the word from
// another process changes nothing, and a camera killed afterwards is still started again.
TEST_F(LocalCell, ACameraItsUserQuitIsNotStartedAgain) {
    StoreLocal("Front Door", 0);
    Start();
    CLocalVideoWnd* cell = Cell(0);
    const std::int32_t first = Greeted(cell);
    ASSERT_GT(first, 0);
    EXPECT_EQ(SendFromOtherProcess({std::to_string(cell->Id()), "21"}), "answer 0");
    ASSERT_EQ(kill(first, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return cell->EndText().startsWith("The camera ended by signal 9"); }))
        << cell->EndText().toStdString();
    const std::int32_t again = Greeted(cell);
    ASSERT_GT(again, 0);
    ASSERT_NE(again, first);

    EXPECT_EQ(CommandStub(again, "send 21"), 1);
    EXPECT_EQ(CommandStub(again, "exit 0"), 1);
    ASSERT_TRUE(WaitUntil([&] { return !cell->EndText().isEmpty(); }));
    EXPECT_EQ(cell->EndText().toStdString(), "The camera was closed by its user: it is not started again.");
    EXPECT_EQ(cell->ChildPid(), 0);
    EXPECT_FALSE(cell->IsVideoEmbedded());
    EXPECT_EQ(cell->CameraWindow(), 0);
    int starts = 0;
    for (const std::string& line : StubLog())
        starts += line.find(" argv ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(starts, 2);
}

TEST_F(LocalCell, ACameraIgnoringTheStopIsKilledAfterTwentySecondsItsVideoAtTheRoot) {
    setenv("LUMIVUE_STUB_MODE", "ignore-8", 1);
    StoreLocal("Front Door", 0);
    Start();
    CLocalVideoWnd* cell = Cell(0);
    const std::int32_t pid = Greeted(cell);
    unsetenv("LUMIVUE_STUB_MODE");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return cell->IsVideoEmbedded(); }));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(cell->StopCamera());
    EXPECT_GE(timer.elapsed(), 20000);
    EXPECT_TRUE(Logged(pid, "block 8 "));
    EXPECT_FALSE(cell->IsVideoEmbedded());
    EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(LocalCell, WorkerLogsInAsConsoleWhenGuestsAreRefusedThenPollsTheStatus) {
    CamHostFake host;
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.Command("set guests off"));
    ASSERT_TRUE(host.Command("account console tabloid admin"));
    StoreLocal("Front Door", 0, static_cast<DWORD>(host.Port()));
    Start();
    CLocalVideoWnd* cell = Cell(0);
    ASSERT_GT(Greeted(cell), 0);
    const auto log = HostLogUntil(host, "skeyravideo/viewpoints.lst");
    ASSERT_FALSE(log.empty());
    bool guest = false, console = false;
    for (const std::string& line : log) {
        guest = guest || line.find("appletlogin.login.something") != std::string::npos;
        console = console || (line.rfind("POST /login.php3", 0) == 0 &&
                              line.find("userID=console") != std::string::npos);
    }
    EXPECT_TRUE(guest);
    EXPECT_TRUE(console);
    // Status reads come again and again.
    ASSERT_FALSE(HostLogUntil(host, "skeyravideo/appletvideo.fru").empty());
    ASSERT_FALSE(HostLogUntil(host, "skeyravideo/appletvideo.fru").empty());
    EXPECT_TRUE(WaitUntil([&] { return cell->StatusTimerRunning(); }));
}

TEST_F(LocalCell, ARefusedConsoleLoginShowsTheConnectionError) {
    CamHostFake host;
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.Command("set guests off"));
    StoreLocal("Front Door", 0, static_cast<DWORD>(host.Port()));
    Start();
    CLocalVideoWnd* cell = Cell(0);
    ASSERT_GT(Greeted(cell), 0);
    ASSERT_TRUE(WaitUntil([&] { return !cell->LastBalloon().isEmpty(); }));
    EXPECT_EQ(
        cell->LastBalloon(),
        QString("<font color=red>CONNECTION ERROR</font><br><hr><br>Unable to connect to Local Camera at "
                "127.0.0.1:%1.<br>Please open connection settings and check your parameters")
            .arg(host.Port()));
    EXPECT_FALSE(cell->StatusTimerRunning());
}

TEST_F(LocalCell, DeletingItsRowAndApplyingStopsTheCameraAndDeletesItsRecord) {
    StoreLocal("Front Door", 0);
    StoreLocal("Back Door", 1);
    Start();
    const std::int32_t front = Greeted(Cell(0));
    const std::int32_t back = Greeted(Cell(1));
    ASSERT_GT(front, 0);
    ASSERT_GT(back, 0);
    {
        // Deleted but not applied (the sheet cancelled): the camera stays.
        CRVideoListPage page(m_layout);
        page.OnInitDialog();
        page.Grid()->selectRow(0);
        platform::CMessageBoxRecorder boxes;
        boxes.SetAnswer(IDYES);
        page.OnDeleteKey();
    }
    EXPECT_EQ(m_layout->GetCellCount(), 2);
    EXPECT_FALSE(Logged(front, "block 8 "));

    CRVideoListPage page(m_layout);
    page.OnInitDialog();
    page.Grid()->selectRow(0);
    platform::CMessageBoxRecorder boxes;
    boxes.SetAnswer(IDYES);
    page.OnDeleteKey();
    ASSERT_TRUE(page.ApplyList());
    EXPECT_TRUE(Logged(front, "block 8 "));
    EXPECT_TRUE(WaitUntil([&] { return Logged(front, "end"); }));
    platform::CRegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kCameraRecords + "front_door"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(m_layout->GetCellCount(), 1);
    EXPECT_EQ(Cell(0)->ChildPid(), back);
}

} // namespace
