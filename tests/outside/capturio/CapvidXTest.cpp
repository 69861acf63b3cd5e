// The preview on a real X server (with a window manager), looked at in grabs of the screen: it
// puts its pictures on the server itself, and they are the frames' pixels, after resizes, after it
// moved into another window, and frame after frame.
#include "outside/capturio/Capvid.h"
#include "outside/capturio/VideoWidget.h"
#include "tests/outside/capturio/CapturioTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using capturio::CFrame;
using capturio::CFrameSlot;
using capturio::CVideoWidget;

std::shared_ptr<CFrame> Pattern(int width, int height, int seed) {
    auto frame = std::make_shared<CFrame>(width, height);
    for (std::size_t i = 0; i < frame->Bytes(); ++i)
        frame->Data()[i] = static_cast<BYTE>(i * 37 + 11 + seed * 101);
    return frame;
}

// What the preview shows of a frame at w x h: the nearest pixel of each target pixel's centre, the
// bottom-up rows turned top-down.
QImage Expected(const CFrame& frame, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = (x * 2 + 1) * frame.Width() / (2 * w);
            const int sy = (y * 2 + 1) * frame.Height() / (2 * h);
            const BYTE* p = frame.Data() + ((frame.Height() - 1 - sy) * frame.Width() + sx) * 3;
            image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    return image;
}

// The widget's area of its window as the screen shows it.
QImage OnScreen(QWidget& widget) {
    QWidget* window = widget.window();
    const QPoint at = widget.mapTo(window, QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool Shows(QWidget& widget, const QImage& expected) {
    return QTest::qWaitFor([&] { return OnScreen(widget) == expected; }, 10000);
}

// Any of the frames at w x h.
bool ShowsOneOf(QWidget& widget, const std::vector<std::shared_ptr<CFrame>>& frames, int w, int h) {
    std::vector<QImage> expected;
    for (const auto& frame : frames)
        expected.push_back(Expected(*frame, w, h));
    return QTest::qWaitFor(
        [&] {
            const QImage shown = OnScreen(widget);
            return std::find(expected.begin(), expected.end(), shown) != expected.end();
        },
        10000);
}

// Counts the slot's wake-ups of the widget.
struct WakeCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == CFrameSlot::FrameEvent())
            ++wakes;
        return false;
    }
    int wakes = 0;
};

// Puts the frames in turn from a thread of its own, at a camera's pace, until stopped.
struct Feeder {
    Feeder(std::shared_ptr<CFrameSlot> slot, std::vector<std::shared_ptr<CFrame>> frames)
        : thread([this, slot = std::move(slot), frames = std::move(frames)] {
              for (std::size_t i = 0; !stop; ++i) {
                  slot->Put(frames[i % frames.size()]);
                  ++puts;
                  std::this_thread::sleep_for(std::chrono::milliseconds(3));
              }
          }) {}
    ~Feeder() { Stop(); }
    void Stop() {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    // Waits until the thread put n more frames.
    bool PutsMore(int n) {
        const int from = puts;
        return QTest::qWaitFor([&] { return puts >= from + n; }, 10000);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> puts{0};
    std::thread thread;
};

struct Host {
    explicit Host(int width, int height) {
        window.resize(width + 40, height + 30);
        window.setStyleSheet("background: rgb(200, 30, 30)");
    }
    // Shows the window and moves the preview into it at 320 x 240.
    void Adopt(QWidget& preview) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        preview.setParent(&window);
        preview.setGeometry(20, 15, 320, 240);
        preview.show();
    }
    QWidget window;
};

} // namespace

TEST(CapvidX, PreviewPutsTheFramesPixelsOnTheScreen) {
    struct Case {
        int frameWidth, frameHeight, widgetWidth, widgetHeight;
    };
    for (const Case& c :
         {Case{64, 48, 64, 48}, Case{37, 23, 37, 23}, Case{30, 20, 91, 47}, Case{80, 60, 33, 17}}) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + " -> " + std::to_string(c.widgetWidth));
        auto slot = std::make_shared<CFrameSlot>();
        Host host(c.widgetWidth, c.widgetHeight);
        auto* widget = new CVideoWidget(slot, &host.window);
        widget->setGeometry(20, 15, c.widgetWidth, c.widgetHeight);
        host.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        EXPECT_TRUE(widget->DrawsStraight());
        const auto frame = Pattern(c.frameWidth, c.frameHeight, 0);
        slot->Put(frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->Frame() == frame; }, 10000));
        const QImage expected = Expected(*frame, c.widgetWidth, c.widgetHeight);
        EXPECT_TRUE(Shows(*widget, expected));
        // A grab of the widget itself (rendered, not read from the screen) shows the same.
        EXPECT_EQ(widget->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
    }
}

// Frame after frame (the server's two buffers take turns), a resize either way, and the move into
// another window (as full screen does): the screen always ends on the newest frame at the size of
// the widget, and the window around it keeps its own colour.
TEST(CapvidX, PreviewFollowsFramesResizesAndNewWindows) {
    auto slot = std::make_shared<CFrameSlot>();
    Host first(220, 150);
    auto* widget = new CVideoWidget(slot, &first.window);
    widget->setGeometry(20, 15, 160, 120);
    first.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window));

    std::shared_ptr<CFrame> frame;
    for (int seed = 1; seed <= 12; ++seed) {
        frame = Pattern(160, 120, seed);
        slot->Put(frame);
        if (seed % 4 == 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return widget->Frame() == frame; }, 10000));
            EXPECT_TRUE(Shows(*widget, Expected(*frame, 160, 120))) << seed;
        }
    }

    for (const QSize size : {QSize(200, 130), QSize(90, 70)}) {
        SCOPED_TRACE(size.width());
        widget->resize(size);
        EXPECT_TRUE(Shows(*widget, Expected(*frame, size.width(), size.height())));
    }
    const QImage around =
        QGuiApplication::primaryScreen()->grabWindow(first.window.winId(), 5, 5, 10, 10).toImage();
    EXPECT_EQ(QColor(around.pixel(2, 2)), QColor(200, 30, 30));

    Host second(320, 240);
    ASSERT_NO_FATAL_FAILURE(second.Adopt(*widget));
    frame = Pattern(160, 120, 99);
    slot->Put(frame);
    EXPECT_TRUE(Shows(*widget, Expected(*frame, 320, 240)));

    // Inside a smaller window (as the camera's display window holds a larger video): the part the
    // window shows is right, and so is the rest once the window grows.
    QWidget* frameOf = new QWidget(&second.window);
    frameOf->setGeometry(20, 15, 150, 100);
    widget->setParent(frameOf);
    widget->setGeometry(-40, -30, 320, 240);
    frameOf->show();
    widget->show();
    frame = Pattern(160, 120, 7);
    slot->Put(frame);
    const QImage whole = Expected(*frame, 320, 240);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage part = QGuiApplication::primaryScreen()
                                    ->grabWindow(second.window.winId(), 20, 15, 150, 100)
                                    .toImage();
            return part.convertToFormat(QImage::Format_RGB32) == whole.copy(40, 30, 150, 100);
        },
        10000));
    frameOf->setGeometry(0, 0, 360, 270);
    widget->move(20, 15);
    EXPECT_TRUE(Shows(*widget, whole));
}

// The capture thread puts the pictures on the screen itself: the widget is not woken per frame, and
// while frames keep coming from another thread the screen follows resizes, a hide and show and a move
// into another window, and the widget may go at any time (nothing draws to it or its window after).
TEST(CapvidX, PreviewDrawnByTheCaptureThread) {
    auto slot = std::make_shared<CFrameSlot>();
    Host first(200, 150);
    QPointer<CVideoWidget> widget = new CVideoWidget(slot, &first.window);
    widget->setGeometry(20, 15, 160, 120);
    first.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window));
    ASSERT_TRUE(widget->DrawsStraight());
    WakeCounter counter;
    widget->installEventFilter(&counter);
    constexpr int kFrames = 8;
    for (int seed = 1; seed <= kFrames; ++seed) {
        const auto frame = Pattern(160, 120, seed);
        slot->Put(frame);
        EXPECT_EQ(widget->Frame(), frame);
        EXPECT_TRUE(Shows(*widget, Expected(*frame, 160, 120))) << seed;
    }
    // A wake-up only where both of the server's buffers were still busy.
    EXPECT_LT(counter.wakes, kFrames / 2);

    std::vector<std::shared_ptr<CFrame>> frames;
    for (int seed = 20; seed < 24; ++seed)
        frames.push_back(Pattern(160, 120, seed));
    Feeder feeder(slot, frames);
    for (const QSize size : {QSize(120, 90), QSize(180, 140), QSize(60, 40)}) {
        SCOPED_TRACE(size.width());
        widget->resize(size);
        EXPECT_TRUE(ShowsOneOf(*widget, frames, size.width(), size.height()));
    }

    // Hidden, nothing puts the frames where the video was (the server leaves its background there).
    widget->hide();
    EXPECT_TRUE(feeder.PutsMore(10));
    {
        const QImage where = QGuiApplication::primaryScreen()
                                 ->grabWindow(first.window.winId(), 20, 15, 60, 40)
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        for (const auto& frame : frames)
            EXPECT_NE(where, Expected(*frame, 60, 40));
    }
    widget->show();
    EXPECT_TRUE(ShowsOneOf(*widget, frames, 60, 40));

    Host second(320, 240);
    ASSERT_NO_FATAL_FAILURE(second.Adopt(*widget));
    EXPECT_TRUE(ShowsOneOf(*widget, frames, 320, 240));

    // Destroyed (as its parent may do) while frames keep coming: the capture thread goes on putting.
    delete widget.data();
    EXPECT_TRUE(feeder.PutsMore(10));
    // Hidden with its window (a parent window closed) likewise.
    widget = new CVideoWidget(slot, &first.window);
    widget->setGeometry(20, 15, 160, 120);
    widget->show();
    EXPECT_TRUE(ShowsOneOf(*widget, frames, 160, 120));
    first.window.hide();
    EXPECT_TRUE(feeder.PutsMore(10));
    feeder.Stop();
    first.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window));
    const auto last = Pattern(160, 120, 77);
    slot->Put(last);
    EXPECT_TRUE(Shows(*widget, Expected(*last, 160, 120)));
}

// The camera's way: the capture object renders the synthetic scene into the window it is given, and
// the subject shows where the frame has it.
TEST(CapvidX, CapturePreviewShowsTheScene) {
    CCapvid capvid;
    ASSERT_TRUE(capturio::test::StartPreview(capvid, "synthetic:0", 320, 240));
    QPointer<QWidget> own = capvid.GetWnd();
    QWidget host;
    host.resize(360, 270);
    ASSERT_TRUE(capvid.SetWnd(&host));
    delete own.data();
    ASSERT_TRUE(capvid.SetVideoPos(20, 15, 320, 240));
    ASSERT_TRUE(capvid.ShowVideo(TRUE));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto* video = host.findChild<CVideoWidget*>();
    ASSERT_TRUE(video);
    // Stopped, the last frame stays: the screen shows exactly it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->Frame() != nullptr; }, 10000));
    capvid.ClosePreview();
    const auto last = capvid.GetCurrentFrame();
    ASSERT_TRUE(last);
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->Frame() == last; }, 10000));
    const QImage expected = Expected(*last, 320, 240);
    EXPECT_TRUE(Shows(*video, expected));
    const QRgb centre = expected.pixel(160, 120);
    BYTE bgr[3] = {static_cast<BYTE>(qBlue(centre)), static_cast<BYTE>(qGreen(centre)),
                   static_cast<BYTE>(qRed(centre))};
    int h = 0, s = 0, v = 0;
    capturio::test::PixelHsv(bgr, h, s, v);
    EXPECT_TRUE(h >= 200 && h <= 210) << h;
}
