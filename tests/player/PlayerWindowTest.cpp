// The player's windows: playback on the panel's timer, the slider, the dialog that grows to fit a
// frame, Copy, the About box, the instance message, and what the view shows.
#include "player/AboutDlg.h"
#include "player/MySliderCtrl.h"
#include "player/PlayPanel.h"
#include "player/ScrubviewDlg.h"
#include "player/SurVideo2.h"

#include "common/FileVersionInfo.h"
#include "platform/Messages.h"
#include "tests/fixtures/archive-gen/ArchiveGen.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace corvanta::test;

namespace {

class PlayerWindowTest : public ::testing::Test {
protected:
    // Local time is UTC here, so the hour in the folder name and the frames' times agree whatever
    // the machine's zone.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        m_root = DataRoot() + "/archive";
    }
    // A folder of count frames of width x height, one every second from 13:00:00.
    void Write(int count, int width, int height) {
        GenFolder f;
        f.name = "20240501_13";
        f.frames = EverySeconds(13, 1, count);
        f.width = width;
        f.height = height;
        std::string why;
        // The JPEG bytes of the written frames land in m_frames, in recording order, so tests can
        // decode and compare them.
        ASSERT_TRUE(WriteArchiveFolder(m_root, f, why, &m_frames)) << why;
    }
    // With one frame a second from 13:00:00, a duration of d seconds takes d + 1 frames, both ends
    // included; Build(panel, 9) over ten frames gives ten.
    void Build(CPlayPanel& panel, int duration) {
        std::vector<ArchiveDay> days;
        ASSERT_TRUE(panel.ScanRoot(m_root, days));
        ASSERT_TRUE(panel.BuildPlayList("20240501", "130000", duration));
    }
    std::string m_root;
    std::vector<std::vector<unsigned char>> m_frames; // of the folder written last
};

} // namespace

TEST_F(PlayerWindowTest, TicksStepThroughTheListAndWrapAtTheSpeedChosen) {
    Write(10, 64, 48);
    CScrubviewDlg dialog("", {});
    CPlayPanel& panel = *dialog.PlayPanel();
    // A speed chosen before any play list counts for the next one.
    panel.findChild<QComboBox*>("speed")->setCurrentText("20");
    // Step index 2 makes each tick advance three frames, as the sequence below shows.
    panel.findChild<QComboBox*>("step")->setCurrentIndex(2);
    Build(panel, 9);
    panel.StartPlaying();
    // Twenty frames a second gives a period of 1000 / 20 = 50 ms.
    EXPECT_EQ(panel.PeriodMs(), 50);
    EXPECT_EQ(panel.Count(), 10);
    std::vector<int> shown;
    for (int i = 0; i < 6; ++i) {
        shown.push_back(panel.Current());
        panel.Tick();
    }
    // From frame 9 a step of three runs past the last frame, and playback restarts at 0 rather
    // than at 12 - 10 = 2.
    EXPECT_EQ(shown, (std::vector<int>{0, 3, 6, 9, 0, 3}));
    // Dragged to its right end, the slider shows the last frame, not beyond.
    panel.Slider()->setSliderDown(true);
    // While the slider is held down, moving its position to the maximum sets the current frame at
    // once.
    panel.Slider()->setSliderPosition(panel.Slider()->maximum());
    EXPECT_EQ(panel.Current(), 9);
    panel.Slider()->setSliderDown(false);
    // The speeds as periods.
    struct Speed {
        const char* text;
        int period;
    };
    // The period is 1000 ms divided by the speed, truncated: 1000 / 6 gives 166 and 1000 / 7 gives
    // 142.
    for (const Speed s : {Speed{"6", 166}, Speed{"7", 142}, Speed{"50", 20}, Speed{"1", 1000}}) {
        panel.findChild<QComboBox*>("speed")->setCurrentText(s.text);
        EXPECT_EQ(panel.PeriodMs(), s.period) << s.text;
    }
}

TEST_F(PlayerWindowTest, TheViewShowsTheFrameCentredOrTheStatusTextOnGrey) {
    Write(3, 640, 480);
    CScrubviewDlg dialog("", {});
    dialog.show();
    CPlayPanel& panel = *dialog.PlayPanel();
    panel.ShowStatus("Nothing to play");
    QImage grab = dialog.View()->grab().toImage();
    // A status text is drawn on a grey of 100, 100, 100, checked here at a corner pixel.
    EXPECT_EQ(QColor(grab.pixel(2, 2)), QColor(100, 100, 100));
    // A frame: what the view shows in its middle is the frame's middle.
    Build(panel, 2);
    panel.StartPlaying();
    dialog.View()->repaint();
    const std::vector<unsigned char>& jpeg = m_frames.at(0);
    QImage frame;
    ASSERT_TRUE(frame.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG"));
    grab = dialog.View()->grab().toImage();
    // Centred at its own size: the view's pixel (vx, vy) is the frame's (vx - x, vy - y).
    const int x = (grab.width() - 640) / 2, y = (grab.height() - 480) / 2;
    for (const QPoint at : {QPoint(grab.width() / 2, grab.height() / 2), QPoint(20, 20)}) {
        const QColor seen(grab.pixel(at));
        const QColor want(frame.pixel(at.x() - x, at.y() - y));
        // Equality is not required: a difference of up to 24 per channel between the view's pixel
        // and this decode of the same JPEG passes.
        EXPECT_NEAR(seen.red(), want.red(), 24) << at.x() << "," << at.y();
        EXPECT_NEAR(seen.green(), want.green(), 24) << at.x() << "," << at.y();
        EXPECT_NEAR(seen.blue(), want.blue(), 24) << at.x() << "," << at.y();
    }
    // Copy: the frame on the clipboard.
    panel.findChild<QPushButton*>("copy")->click();
    const QImage copied = QApplication::clipboard()->image();
    // The clipboard holds the frame at its own size of 640 by 480, not at the view's size.
    EXPECT_EQ(copied.size(), QSize(640, 480));

    // The folder's last frame is shown as itself, not as the one before it.
    panel.Slider()->setSliderDown(true);
    panel.Slider()->setSliderPosition(panel.Slider()->maximum());
    panel.Slider()->setSliderDown(false);
    ASSERT_EQ(panel.Current(), 2);
    grab = dialog.View()->grab().toImage();
    // Sums the channel differences at three view points between the grab and frame k, placed at
    // the same centred offset.
    auto distance = [&](std::size_t k) {
        const std::vector<unsigned char>& bytes = m_frames.at(k);
        QImage f;
        f.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG");
        int sum = 0;
        for (const QPoint at :
             {QPoint(grab.width() / 2, grab.height() / 2), QPoint(20, 20), QPoint(100, 200)}) {
            const QColor seen(grab.pixel(at)), want(f.pixel(at.x() - x, at.y() - y));
            sum += std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                   std::abs(seen.blue() - want.blue());
        }
        return sum;
    };
    // The view must be closer to the folder's last frame than to the one before it.
    EXPECT_LT(distance(2), distance(1));
}

TEST_F(PlayerWindowTest, TheDialogGrowsToFitALargerFrameAndNeverShrinksSo) {
    CScrubviewDlg dialog("", {});
    const QSize base = dialog.size();
    dialog.OnFrameSize(352, 288);
    // A 352 by 288 frame grows the dialog by 32 by 48 over its default size.
    EXPECT_EQ(dialog.size(), base + QSize(32, 48));
    dialog.OnFrameSize(320, 240);
    // A smaller frame afterwards leaves the grown size unchanged.
    EXPECT_EQ(dialog.size(), base + QSize(32, 48));
    EXPECT_EQ(dialog.minimumSize(), QSize(482, 450));
}

TEST_F(PlayerWindowTest, AboutShowsTheVersionRecordAndTheInstanceMessageAnswersItsNumber) {
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create());
    // The text is the product name, then file version parts 3, 2 and 1 joined by dots, then part 0
    // in brackets.
    const std::string want =
        "Replayo " + std::to_string(info.GetFileVersion(3)) + "." + std::to_string(info.GetFileVersion(2)) +
        "." + std::to_string(info.GetFileVersion(1)) + " (" + std::to_string(info.GetFileVersion(0)) + ")";
    EXPECT_EQ(CAboutDlg::ProgramVersionText().toStdString(), want);

    CScrubviewDlg dialog("CorvantaSurveillanceViewercam10A284368-9550-2459-0E24-AC60DD88A894", {});
    const UINT message =
        platform::RegisterWindowMessage("CorvantaSurveillanceViewercam10A284368-9550-2459-0E24-AC60DD88A894");
    ASSERT_NE(dialog.WindowId(), 0);
    // A dialog given the instance name answers the message registered under that same name with
    // the message number itself; a dialog given an empty name answers 0.
    EXPECT_EQ(platform::SendMessage(dialog.WindowId(), message, 0, 0), static_cast<LRESULT>(message));
    CScrubviewDlg plain("", {});
    EXPECT_EQ(platform::SendMessage(plain.WindowId(), message, 0, 0), 0);
}

TEST_F(PlayerWindowTest, APlayListBuiltOnAWorkerIsAdoptedOnTheGuiThread) {
    Write(30, 64, 48);
    CScrubviewDlg dialog("", {});
    CPlayPanel& panel = *dialog.PlayPanel();
    std::vector<ArchiveDay> days;
    ASSERT_TRUE(panel.ScanRoot(m_root, days));
    BOOL built = FALSE;
    // The list is built and playback started off the GUI thread, and the GUI thread waits in 50 ms
    // slices, repainting between them, until the panel reports ready, so painting goes on during
    // the build.
    std::thread worker([&] {
        built = panel.BuildPlayList("20240501", "130000", 29);
        if (built)
            panel.StartPlaying();
    });
    // The painter keeps painting meanwhile.
    while (!QTest::qWaitFor([&] { return panel.IsReady(); }, 50))
        dialog.View()->repaint();
    worker.join();
    EXPECT_TRUE(built);
    // A duration of 29 from 13:00:00 covers all 30 frames.
    EXPECT_EQ(panel.Count(), 30);
}

TEST_F(PlayerWindowTest, AClickInTheSlidersChannelJumpsThereInOneStep) {
    QWidget parent;
    CMySliderCtrl slider(&parent);
    slider.setGeometry(0, 0, 400, 24);
    slider.setRange(0, 100);
    slider.setValue(0);
    parent.show();
    int moved = -1;
    QObject::connect(&slider, &QSlider::sliderMoved, [&](int position) { moved = position; });
    // x = 300 on a 400-wide slider over 0 to 100 is three quarters of the way, near 75; one click
    // must land between 61 and 89, not a single page step from 0.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(300, 12));
    EXPECT_GT(slider.value(), 60);
    EXPECT_LT(slider.value(), 90);
    // sliderMoved reports the same position the slider ends at.
    EXPECT_EQ(moved, slider.value());
}

TEST_F(PlayerWindowTest, ADamagedFrameIsNotDrawnAndPlaybackGoesOn) {
    GenFolder f;
    f.name = "20240501_13";
    f.frames = EverySeconds(13, 1, 3);
    // Only the middle of the three frames is damaged.
    f.frames[1].badSignature = true;
    std::string why;
    ASSERT_TRUE(WriteArchiveFolder(m_root, f, why)) << why;
    CScrubviewDlg dialog("", {});
    dialog.show();
    CPlayPanel& panel = *dialog.PlayPanel();
    Build(panel, 2);
    panel.StartPlaying();
    std::vector<BYTE> bytes;
    // GetFrameBytes returns 0 for the damaged frame.
    EXPECT_EQ(panel.PlayList().GetFrameBytes(1, bytes), 0);
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        shown.push_back(panel.Current());
        panel.Tick();
    }
    // The damaged frame still takes its tick, and playback wraps to 0 after the last frame.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_GT(panel.PlayList().GetFrameBytes(2, bytes), 0);
}

TEST_F(PlayerWindowTest, CopyAndPrintRightAfterPlaybackCrossedIntoTheNextFolderTakeTheFrameShown) {
    // 20:59:57 to 21:00:02 in two hour folders; the frames at one position differ between folders.
    std::vector<std::vector<unsigned char>> frames;
    // Hour 20 from second 3597 gives 20:59:57, 20:59:58 and 20:59:59, and hour 21 from 0 gives
    // 21:00:00, 21:00:01 and 21:00:02, so frames holds all six in time order.
    for (const int hour : {20, 21}) {
        GenFolder f;
        f.name = "20240501_" + std::to_string(hour);
        f.frames = EverySeconds(hour, 1, 3, hour == 20 ? 3597 : 0);
        f.width = 64;
        f.height = 48;
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(m_root, f, why, &m_frames)) << why;
        frames.insert(frames.end(), m_frames.begin(), m_frames.end());
    }
    // The first frame of each folder must differ, or taking the other folder's frame would pass
    // unnoticed.
    ASSERT_NE(frames[0], frames[3]);
    // Records the JPEG bytes handed to Show and how often Show was called.
    struct Printer : IFramePrinter {
        std::vector<BYTE> got;
        int shows = 0;
        void Show(QWidget*, const std::vector<BYTE>& jpeg) override {
            got = jpeg;
            ++shows;
        }
    };
    auto printer = std::make_shared<Printer>();
    PlayerParts parts;
    parts.printer = printer;
    CScrubviewDlg dialog("", parts);
    CPlayPanel& panel = *dialog.PlayPanel();
    // One tick a second: the ticks below are the test's own.
    panel.findChild<QComboBox*>("speed")->setCurrentText("1");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    std::vector<ArchiveDay> days;
    ASSERT_TRUE(panel.ScanRoot(m_root, days));
    // 20:59:57 plus five seconds covers all six frames.
    ASSERT_TRUE(panel.BuildPlayList("20240501", "205957", 5));
    panel.StartPlaying();
    ASSERT_EQ(panel.Count(), 6);
    // Three ticks show positions 0, 1 and 2; afterwards Current already points at 3, the next
    // frame to show.
    for (int i = 0; i < 3; ++i)
        panel.Tick();
    // A person pauses and presses "Copy" and "Print..." while the view shows 20:59:59, the next
    // frame to show being 21:00:00.
    QWindow* window = dialog.windowHandle();
    // Clicks go to the window at the button's centre, mapped into dialog coordinates, as a mouse
    // would press them.
    auto click = [&](const char* name) {
        auto* button = panel.findChild<QPushButton*>(name);
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapTo(&dialog, button->rect().center()));
    };
    // "play" stops playback here, since it was playing.
    click("play");
    ASSERT_FALSE(panel.IsPlaying());
    ASSERT_EQ(panel.Current(), 3);
    click("copy");
    click("print");
    // Shown stays at 2 while Current is 3: Copy and Print must take the shown frame, the last of
    // hour 20, not frame 3 from hour 21.
    ASSERT_EQ(panel.Shown(), 2);
    QImage shown;
    ASSERT_TRUE(shown.loadFromData(frames[2].data(), static_cast<int>(frames[2].size()), "JPEG"));
    // What the window shows, as it is (a grab of the widget would paint it anew).
    const QImage onScreen = window->screen()->grabWindow(window->winId()).toImage();
    // The frame is drawn centred at its own size.
    const QSize view = dialog.View()->size();
    for (const QPoint in : {QPoint(10, 10), QPoint(32, 24), QPoint(50, 40)}) {
        const QPoint at =
            dialog.View()->mapTo(&dialog, QPoint((view.width() - 64) / 2, (view.height() - 48) / 2) + in);
        // Exact equality here: the pixel on screen must be the shown frame's own.
        EXPECT_EQ(QColor(onScreen.pixel(at)), QColor(shown.pixel(in))) << in.x() << "," << in.y();
    }

    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              shown.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(printer->shows, 1);
    // Print receives the shown frame's JPEG bytes unchanged, once.
    EXPECT_EQ(printer->got, std::vector<BYTE>(frames[2].begin(), frames[2].end()));
}

TEST_F(PlayerWindowTest, AFifoNamedLikeADataFileNeitherFreezesThePlayerNorKeepsItOpen) {
    Write(3, 64, 48); // 13:00:00 to 13:00:02
    GenFolder f;
    f.name = "20240501_14";
    f.frames = EverySeconds(14, 1, 2);
    std::string why;
    ASSERT_TRUE(WriteArchiveFolder(m_root, f, why)) << why;
    // The data file of hour 14 is replaced by a FIFO; opening a FIFO for reading without
    // O_NONBLOCK waits until a writer opens it.
    const std::string fifo = m_root + "/20240501_14/abcdef.image";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the window's thread hang opening the FIFO, a writer at its other end sets it free after
    // 30 s and the test fails.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false, freed = false;
    // Waits up to 30 s for done; on timeout it opens the write end, which frees a reader stuck in
    // open, notes this in freed, and keeps the writer open until done.
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        if (ended.wait_for(held, std::chrono::seconds(30), [&] { return done; }))
            return;
        freed = true;
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ended.wait(held, [&] { return done; });
        if (writer >= 0)
            ::close(writer);
    });

    CScrubviewDlg dialog("", {});
    CPlayPanel& panel = *dialog.PlayPanel();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Build(panel, 7200);
    panel.StartPlaying();
    // Build(panel, 7200) spans both hours, yet only the three frames of hour 13 enter the list.
    EXPECT_EQ(panel.Count(), 3); // the FIFO's folder holds no frames
    bool exited = false;
    // Runs once exec has started its event loop, so the menu clicks happen while the dialog is
    // modal.
    QTimer::singleShot(0, &dialog, [&] {
        // Count + 1 ticks run past the end and wrap once.
        for (int i = 0; i <= panel.Count(); ++i)
            panel.Tick();
        // "E&xit" from the "&File" menu, with the mouse.
        QMenuBar* bar = dialog.Menu();
        QAction* file = bar->actions().at(0);
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {},
                          bar->mapTo(&dialog, bar->actionGeometry(file).center()));
        QMenu* menu = file->menu();
        if (QTest::qWaitFor([&] { return menu->isVisible(); }, 10000)) {
            // Exit is the third action of the File menu.
            QAction* exit = menu->actions().at(2);
            EXPECT_EQ(exit->text(), "E&xit");
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(exit).center());
        }
        // If choosing Exit did not close the dialog, reject still ends exec so the test can report
        // it.
        exited = !dialog.isVisible();
        if (!exited)
            dialog.reject();
    });
    // Both Exit and reject end exec with Rejected.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(exited);
    {
        // done is set under the lock so the watchdog's predicate sees it and both of its waits
        // end.
        std::lock_guard held(lock);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
    // freed stays false when nothing waited 30 s on the FIFO.
    EXPECT_FALSE(freed) << "the player waited on the FIFO";
}
