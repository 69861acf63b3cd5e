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

#include <memory>
#include <string>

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

struct Host {
    explicit Host(int width, int height) {
        window.resize(width + 40, height + 30);
        window.setStyleSheet("background: rgb(200, 30, 30)");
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
    second.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second.window));
    widget->setParent(&second.window);
    widget->setGeometry(20, 15, 320, 240);
    widget->show();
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
