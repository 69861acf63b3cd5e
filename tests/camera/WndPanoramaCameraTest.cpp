// The panorama dialog over the main window's own camera: the grabs go through the window's frame lock
// and count only at the size the grid was planned for.
#include "camera/WndPanoramaCamera.h"
#include "camera/CommandLine.h"
#include "camera/OcelApp.h"
#include "camera/TransparentWnd.h"
#include "head/PanoControl.h"
#include "head/PanoramaDlg.h"
#include "head/Tiltrax.h"
#include "platform/MessageBox.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/head/PanoramaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace corvanta::test;

namespace {

const std::string kScene = "Software\\Corvanta\\Capturio\\Synthetic\\0";

class WndPanoramaCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Still discs at the middle and 10 degrees to either side; the subject out of reach.
        StoreString(kScene, "Subject", "180,0");
        StoreString(kScene, "Discs", "0,0,3;10,0,3;-10,0,3");
        PrepareCamera("cam1", port);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 176);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 144);
        SetCommandLine("ph=" + std::to_string(cell.Id()) + " ini=cam1.ini");
        app = std::make_unique<COcelApp>();
        ASSERT_EQ(app->InitInstance(), COcelApp::StartResult::Running);
        window = app->MainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->IsVideoReady());
        // The engine drives the application's head client, once it uses the one head.
        ASSERT_TRUE(WaitFor([this] { return app->HeadClient()->get_device_handle() == 0; }, 20000));
        SetUpEngine(176, 144);
        HeadEngineSetClient(app->HeadClient());
    }
    void TearDown() override {
        HeadEngineSetClient(nullptr);
        if (app)
            app->ExitInstance();
        app.reset();
    }

    // A frame through the window at this moment.
    std::vector<BYTE> Grab(CWndPanoramaCamera& camera, int& width, int& height) {
        const IPanoramaCamera::Frame taken = camera.TakeFrame();
        if (!taken.pixels)
            return {};
        width = taken.width;
        height = taken.height;
        return std::vector<BYTE>(taken.pixels.get(), taken.pixels.get() + taken.bytes);
    }

    HeadService service{{"--heads", "1", "--speed", "200"}};
    CellWindow cell;
    platform::CMessageBoxRecorder boxes;
    std::unique_ptr<COcelApp> app;
    CTransparentWnd* window = nullptr;
    const int port = FreePorts(2);
};

int WorstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

} // namespace

TEST_F(WndPanoramaCameraTest, TheCaptureGrabsTheWindowsFramesOnlyAtThePlannedSize) {
    CWndPanoramaCamera camera(window->FrameSource());
    CPanoramaDlg dialog(window, &camera, "\\cam1");
    dialog.show();
    ASSERT_EQ(dialog.Builder().Count(), 3);
    dialog.Panel()->OnCapture();
    const CPanoramaBuilder& b = dialog.Builder();
    ASSERT_TRUE(b.Mosaic().Exists());
    EXPECT_TRUE(boxes.Records().empty()) << boxes.Records()[0].text;

    // The head stays where the last snapshot was taken, and nothing in the scene moves: a grab now
    // sees what that snapshot holds. The others looked elsewhere.
    int width = 0, height = 0;
    const std::vector<BYTE> now = Grab(camera, width, height);
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);
    EXPECT_LE(WorstDifference(b.Snapshots()[2].frame, now), 2);
    EXPECT_GT(WorstDifference(b.Snapshots()[0].frame, now), 2);
    EXPECT_GT(WorstDifference(b.Snapshots()[1].frame, now), 2);

    // The camera switched to 320 x 240 while the dialog is open: its frames are not of the grid's
    // size, and the snapshots keep what they hold.
    const int bigger = window->FindVideoSize(320, 240);
    ASSERT_GE(bigger, 0);
    ASSERT_EQ(window->SetVideoSize(bigger), 0);
    ASSERT_TRUE(WaitFor([&] {
        Grab(camera, width, height);
        return width == 320 && height == 240;
    }));
    std::vector<std::vector<BYTE>> before;
    for (const PanoramaSnapshot& s : b.Snapshots())
        before.push_back(s.frame);
    dialog.Panel()->OnCapture();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(b.Snapshots()[i].frame, before[i]) << i;
    EXPECT_TRUE(boxes.Records().empty()) << boxes.Records()[0].text;
}
