#include "camera/VideoWindows.h"
#include "camera/CommandLine.h"
#include "camera/LumivueWnd.h"
#include "camera/RegisteredMessages.h"
#include "camera/TransparentWnd.h"
#include "camera/WDMVideo.h"
#include "platform/MessageBox.h"
#include "tests/camera/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

using namespace corvanta::test;

namespace {

// What the video window sent or posted to the main window: T for TRACK_MOUSE_DOWN and M for
// TRACK_MOUSE_MOVE (with their points), N for a notice of a mouse message (with its point).
struct Seen {
    char kind;
    WPARAM wParam;
    QPoint point;
};

std::vector<Seen> Relevant(const RecordingWindow& notify) {
    std::vector<Seen> out;
    for (const auto& m : notify.received) {
        if (m.message == RegMsg("TRACK_MOUSE_DOWN"))
            out.push_back({'T', m.wParam, PointFromParam(m.lParam)});
        else if (m.message == RegMsg("TRACK_MOUSE_MOVE"))
            out.push_back({'M', m.wParam, PointFromParam(m.lParam)});
        else if (m.message == RegMsg("MOUSE____________EVENT") && m.wParam != 0)
            out.push_back({'N', m.wParam, PointFromParam(m.lParam)});
    }
    return out;
}

std::string Kinds(const std::vector<Seen>& seen) {
    std::string kinds;
    for (const auto& s : seen)
        kinds += s.kind;
    return kinds;
}

} // namespace

TEST(VideoWindow, AClickReportsOnReleaseAndADragOfTenPixelsMovesBetweenTwoDowns) {
    RegisterMessages();
    RecordingWindow notify;
    QWidget top;
    top.resize(400, 300);
    auto* video = new CWDMVideo(&top);
    video->setGeometry(20, 20, 320, 240);
    video->SetNotify(notify.Id(), RegMsg("MOUSE____________EVENT"), RegMsg("WM_SETKILLFOCUS"));
    video->EnableInput(true);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    // A click: the press says where tracking's box starts; the notice comes only on release and
    // carries the press point.
    QTest::mousePress(video, Qt::LeftButton, {}, QPoint(50, 60));
    ASSERT_TRUE(WaitFor([&] { return Kinds(Relevant(notify)) == "T"; }));
    EXPECT_EQ(Relevant(notify)[0].wParam, static_cast<WPARAM>(video->GetSafeHwnd()));
    EXPECT_EQ(Relevant(notify)[0].point, video->mapToGlobal(QPoint(50, 60)));
    QTest::mouseMove(video, QPoint(53, 65)); // 8 pixels: no drag
    QTest::mouseRelease(video, Qt::LeftButton, {}, QPoint(53, 65));
    ASSERT_EQ(Kinds(Relevant(notify)), "TN");
    EXPECT_EQ(Relevant(notify)[1].wParam, WM_LBUTTONDOWN);
    EXPECT_EQ(Relevant(notify)[1].point, QPoint(50, 60));

    // A drag of 10 pixels: down, move, down, and no click notice.
    notify.received.clear();
    QTest::mousePress(video, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(WaitFor([&] { return Kinds(Relevant(notify)) == "T"; }));
    QTest::mouseMove(video, QPoint(106, 104));
    EXPECT_EQ(Kinds(Relevant(notify)), "TM");
    EXPECT_EQ(Relevant(notify)[1].point, video->mapToGlobal(QPoint(106, 104)));
    QTest::mouseRelease(video, Qt::LeftButton, {}, QPoint(106, 104));
    ASSERT_TRUE(WaitFor([&] { return Kinds(Relevant(notify)).size() >= 3; }));
    EXPECT_EQ(Kinds(Relevant(notify)), "TMT");
    EXPECT_EQ(Relevant(notify)[2].point, video->mapToGlobal(QPoint(106, 104)));

    // Disabled, the window reports nothing.
    notify.received.clear();
    video->EnableInput(false);
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(video, Qt::MiddleButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(Kinds(Relevant(notify)), "");
}

TEST(VideoWindow, WithoutVideoTheDisplayWindowShowsItsMessageInRedOnBlack) {
    RegisterMessages();
    RecordingWindow parent;
    platform::CMessageBoxRecorder boxes;
    SetCommandLine("ph=" + std::to_string(parent.Id()) + " ini=cam1.ini");
    CTransparentWnd main;
    CLumivueWnd display(&main.VideoWindows());
    display.SetMessage("No Camera Available");
    display.resize(352, 288);
    ASSERT_TRUE(main.IsVideoMissing());
    QImage image = display.grab().toImage();
    int red = 0, other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
                ++red;
            if (c.green() > 60 || c.blue() > 60)
                ++other; // neither red (the text and its edges) nor black
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(Qt::black));
}
