// The preview drawn into widgets, and the device dialogs.
#include "outside/capturio/Capvid.h"
#include "outside/capturio/VideoWidget.h"
#include "tests/outside/capturio/CapturioTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANTA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANTA_TEST_ASAN 1
#endif
#endif
#ifndef CORVANTA_TEST_ASAN
#define CORVANTA_TEST_ASAN 0
#endif
#if CORVANTA_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace capturio::test;

namespace {

// True when the widget shows the subject's colour at (x, y).
bool ShowsSubjectAt(QWidget* widget, int x, int y) {
    QImage image = widget->grab().toImage();
    if (image.isNull() || x >= image.width() || y >= image.height())
        return false;
    QColor c = image.pixelColor(x, y);
    BYTE bgr[3] = {static_cast<BYTE>(c.blue()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.red())};
    int h, s, v;
    PixelHsv(bgr, h, s, v);
    return h >= 200 && h <= 210;
}

} // namespace

TEST(CapvidGui, PreviewIsDrawnIntoTheWindowItIsGiven) {
    CCapvid capvid;
    ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240));
    // Built without a window: the library has its own.
    QPointer<QWidget> own = capvid.GetWnd();
    ASSERT_TRUE(own);

    auto host = std::make_unique<QWidget>();
    host->resize(400, 300);
    ASSERT_TRUE(capvid.SetWnd(host.get()));
    EXPECT_EQ(capvid.GetWnd(), host.get());
    delete own.data(); // the caller discards the old window, as the camera window does
    ASSERT_TRUE(capvid.SetVideoPos(40, 30, 320, 240));
    ASSERT_TRUE(capvid.ShowVideo(TRUE));
    host->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsSubjectAt(host.get(), 40 + 160, 30 + 120); }, 10000));
    EXPECT_FALSE(ShowsSubjectAt(host.get(), 10, 10));

    // Hidden video shows nothing of the subject.
    capvid.ShowVideo(FALSE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ShowsSubjectAt(host.get(), 200, 150); }, 10000));

    // The host may go before the capture object, and the object before a new host.
    host.reset();
    capvid.ShowVideo(TRUE);
    QWidget other;
    other.resize(320, 240);
    ASSERT_TRUE(capvid.SetWnd(&other));
    capvid.SetVideoPos(0, 0, 320, 240);
    other.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsSubjectAt(&other, 160, 120); }, 10000));
}

// The preview paints the current frame itself (no copy of its own), with the bottom-up rows the
// right way up: a subject below the centre shows in the lower half.
TEST(CapvidGui, PreviewShowsTheCurrentFrameItselfTheRightWayUp) {
    SetSetting("Synthetic\\0", "Subject", "0,10");
    CCapvid capvid;
    ASSERT_TRUE(StartPreview(capvid, "synthetic:0", 320, 240));
    QPointer<QWidget> own = capvid.GetWnd();
    ASSERT_TRUE(own);
    own->show();
    const int below = 120 + static_cast<int>(10 * 240 / 38.6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsSubjectAt(own, 160, below); }, 10000));
    EXPECT_FALSE(ShowsSubjectAt(own, 160, 240 - below));

    capvid.ClosePreview();
    auto* video = own->findChild<capturio::CVideoWidget*>();
    ASSERT_TRUE(video);
    ASSERT_TRUE(capvid.GetCurrentFrame());
    EXPECT_TRUE(QTest::qWaitFor([&] { return video->Frame() == capvid.GetCurrentFrame(); }, 10000));
}

// The preview shows each frame pixel for pixel at its own size, and by nearest pixels scaled, the
// rows turned top-down: widths with and without a remainder of four, and a wider widget.
TEST(CapvidGui, PreviewPicturesAreTheFramesPixels) {
    struct Case {
        int frameWidth, frameHeight, widgetWidth, widgetHeight;
    };
    for (const Case& c :
         {Case{16, 6, 16, 6}, Case{13, 5, 13, 5}, Case{37, 3, 37, 3}, Case{7, 4, 19, 9}, Case{20, 8, 9, 5}}) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + " -> " + std::to_string(c.widgetWidth));
        auto frame = std::make_shared<capturio::CFrame>(c.frameWidth, c.frameHeight);
        for (std::size_t i = 0; i < frame->Bytes(); ++i)
            frame->Data()[i] = static_cast<BYTE>(i * 37 + 11);
        auto slot = std::make_shared<capturio::CFrameSlot>();
        capturio::CVideoWidget widget(slot, nullptr);
        widget.resize(c.widgetWidth, c.widgetHeight);
        widget.show();
        slot->Put(frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget.Frame() == frame; }, 10000));
        const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(c.widgetWidth, c.widgetHeight));
        for (int y = 0; y < c.widgetHeight; ++y)
            for (int x = 0; x < c.widgetWidth; ++x) {
                const int sx = (x * 2 + 1) * c.frameWidth / (2 * c.widgetWidth);
                const int sy = (y * 2 + 1) * c.frameHeight / (2 * c.widgetHeight);
                const BYTE* p = frame->Data() + ((c.frameHeight - 1 - sy) * c.frameWidth + sx) * 3;
                ASSERT_EQ(shown.pixel(x, y), qRgb(p[2], p[1], p[0])) << x << "," << y;
            }
    }
}

namespace {

// The thread that made an object, as the address sanitizer tells it (-1 where it cannot).
int MadeBy(const void* object) {
#if CORVANTA_TEST_ASAN
    void* trace[1];
    int thread = -1;
    __asan_get_alloc_stack(const_cast<void*>(object), trace, 1, &thread);
    return thread;
#else
    (void)object;
    return -1;
#endif
}

// A slot's reader: the thread that made each frame event it got, and the take that follows, as the
// widget does.
class FrameEventWatcher final : public QObject {
public:
    explicit FrameEventWatcher(capturio::CFrameSlot& slot) : m_slot(slot) {}
    bool event(QEvent* event) override {
        if (event->type() != capturio::CFrameSlot::FrameEvent())
            return QObject::event(event);
        makers.push_back(MadeBy(event));
        m_slot.Take(m_seq);
        return true;
    }
    std::vector<int> makers;

private:
    capturio::CFrameSlot& m_slot;
    std::uint64_t m_seq = 0;
};

} // namespace

// The event that wakes the preview is made on the reader's own thread, at its start and at each take:
// the capture thread only posts it, so nothing it made crosses Qt's queue, which the race detector
// cannot see into.
TEST(CapvidGui, TheFrameEventIsMadeOnTheReadersThread) {
#if !CORVANTA_TEST_ASAN
    GTEST_SKIP() << "the thread that made an object is known under the address sanitizer only";
#endif
    const auto here = std::make_unique<int>(0);
    const int gui = MadeBy(here.get());
    auto slot = std::make_shared<capturio::CFrameSlot>();
    FrameEventWatcher watcher(*slot);
    slot->SetReader(&watcher);
    slot->SetWanted(true);
    for (std::size_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        int capture = -1;
        std::thread([&] {
            const auto there = std::make_unique<int>(0);
            capture = MadeBy(there.get());
            slot->Put(std::make_shared<capturio::CFrame>(4, 2));
        }).join();
        ASSERT_NE(capture, gui);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.makers.size() >= round; }));
        EXPECT_EQ(watcher.makers.back(), gui);
    }
    slot->SetReader(nullptr);
}

TEST(CapvidGui, DialogsSetTheDeviceAndCancelPutsItBack) {
    SetSetting("Synthetic\\0", "Family", "QC3000");
    CCapvid capvid;
    capvid.GetDeviceInfo();
    ASSERT_EQ(capvid.InitVideo(FindDevice(capvid, "synthetic:0")), 0);
    QWidget owner;

    // Tick "Horizontal Flip" in the filter dialog, then OK or Cancel.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            auto* flip = dialog->findChild<QCheckBox*>("Horizontal Flip");
            ASSERT_TRUE(flip);
            flip->setChecked(true);
            seen = true;
            accept ? dialog->accept() : dialog->reject();
        });
        EXPECT_TRUE(capvid.DlgVideoFilter(&owner));
        EXPECT_TRUE(seen);
        DWORD mirror = 7;
        ASSERT_TRUE(capvid.QC3000_GetCustomProp(5, &mirror));
        EXPECT_EQ(mirror, accept ? 1u : 0u);
    }

    // The synthetic camera has one input and no tuner: nothing to show.
    EXPECT_FALSE(capvid.IsThereCrossBar());
    EXPECT_FALSE(capvid.IsThereTVTuner());
    EXPECT_FALSE(capvid.DlgCrossBar(&owner));
    EXPECT_FALSE(capvid.DlgTVTuner(&owner));
    capvid.Release();
    EXPECT_FALSE(capvid.DlgSetVideoSource(&owner));
}
