// The panorama dialog and its control panel in the test process: titles, controls, keys and the
// close box; a capture with tiltrax-service's head and the synthetic camera bound to it, showing discs
// at known places; the mosaic's geometry; saving; sliders, Undo and Redo; dragging.
#include "head/PanoramaDlg.h"
#include "head/PanoControl.h"
#include "head/TiltraxSvcSvrClient.h"
#include "outside/capturio/Capvid.h"
#include "outside/capturio/MappedHeadPose.h"
#include "outside/capturio/SyntheticScene.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/head/PanoramaTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace corvanta::test;

namespace {

// Discs of 3 degrees' radius at the places the mosaic is measured by; the subject out of reach.
const char* const kDiscs = "0,0,3;10,0,3;-10,0,3;0,10,3;0,-10,3;17,0,3";

void SetSceneSetting(const std::string& name, const std::string& text) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Capturio\\Synthetic\\0"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)), ERROR_SUCCESS);
}

// The synthetic camera through the capture library, as the camera window reads it: its current
// frame. Each grab also logs the head's pose at that moment, and calls the test's probe.
class CSyntheticCamera final : public IPanoramaCamera {
public:
    CSyntheticCamera(int width, int height) {
        m_capvid.GetDeviceInfo();
        int index = -1;
        for (int i = 0; i < m_capvid.GetVideoDeviceCount(); ++i)
            if (std::string(m_capvid.GetVideoDevicePath(i)) == "synthetic:0")
                index = i;
        EXPECT_GE(index, 0);
        EXPECT_GE(m_capvid.InitVideo(index), 0);
        VIDEORECT rect;
        rect.nCaptureWidth = rect.nDisplayWidth = width;
        rect.nCaptureHeight = rect.nDisplayHeight = height;
        CAPPARAM param;
        EXPECT_TRUE(m_capvid.BuildPreview(&rect, &param, nullptr, 0, FALSE, 1));
        EXPECT_TRUE(m_capvid.OpenPreview());
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_capvid.GetCurrentImage(nullptr, 0) > 40; }, 20000));
    }
    ~CSyntheticCamera() override { m_capvid.Release(); }

    Frame TakeFrame() override {
        if (m_probe)
            m_probe(static_cast<int>(m_poses.size()));
        outside::HeadPose pose;
        m_mapped.ReadPose(0, pose);
        m_poses.push_back(pose);
        const capturio::FramePtr picture = m_capvid.GetCurrentFrame();
        if (!picture)
            return {};
        Frame frame;
        frame.pixels = std::shared_ptr<const BYTE>(picture, picture->Data());
        frame.width = picture->Width();
        frame.height = picture->Height();
        frame.bytes = static_cast<DWORD>(picture->Bytes());
        return frame;
    }

    const std::vector<outside::HeadPose>& Poses() const { return m_poses; }
    void SetProbe(std::function<void(int grab)> probe) { m_probe = std::move(probe); }

private:
    CCapvid m_capvid;
    capturio::CMappedHeadPose m_mapped;
    std::vector<outside::HeadPose> m_poses;
    std::function<void(int)> m_probe;
};

// tiltrax-service with one head at 200 degrees a second, the engine driving it, the camera bound to
// it at 176 x 144, the discs in the scene.
class PanoramaRig {
public:
    PanoramaRig() : m_service({"--heads", "1", "--speed", "200"}) {
        SetSceneSetting("Subject", "180,0");
        SetSceneSetting("Discs", kDiscs);
        EXPECT_TRUE(m_client.register_client("Lumivue: cam1", false));
        float pan = 0, tilt = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(m_client.get_device_handle() == 0 && m_client.get_position(pan, tilt)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(m_client.get_device_handle(), 0);
        HeadEngineSetClient(&m_client);
        SetUpEngine(176, 144);
        m_camera = std::make_unique<CSyntheticCamera>(176, 144);
    }
    ~PanoramaRig() {
        m_camera.reset();
        HeadEngineSetClient(nullptr);
    }
    CSyntheticCamera& Camera() { return *m_camera; }
    HeadService& Service() { return m_service; }

private:
    HeadService m_service;
    CTiltraxSvcSvrClient m_client;
    std::unique_ptr<CSyntheticCamera> m_camera;
};

// A disc as the mosaic shows it: a connected patch of the discs' blue (blue well above red; the walls
// are grey), its centroid in columns and bottom-up rows.
struct Patch {
    int count = 0;
    double column = 0, row = 0;
};

std::vector<Patch> DiscPatches(const CPanoramaMosaic& mosaic) {
    const int w = mosaic.Row(), h = mosaic.Height();
    auto isDisc = [&](int x, int y) {
        const BYTE* p = mosaic.PixelAt(x, y);
        return p && p[0] - p[2] > 50;
    };
    std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
    std::vector<Patch> patches;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<std::size_t>(y) * w + x] || !isDisc(x, y))
                continue;
            Patch patch;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[static_cast<std::size_t>(y) * w + x] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                ++patch.count;
                patch.column += px;
                patch.row += py;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h ||
                            seen[static_cast<std::size_t>(ny) * w + nx] || !isDisc(nx, ny))
                            continue;
                        seen[static_cast<std::size_t>(ny) * w + nx] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            patch.column /= patch.count;
            patch.row /= patch.count;
            if (patch.count >= 40)
                patches.push_back(patch);
        }
    return patches;
}

// The patches within radius of (column, row), nearest first.
std::vector<Patch> Near(const std::vector<Patch>& patches, double column, double row, double radius) {
    std::vector<Patch> near;
    for (const Patch& p : patches)
        if (std::hypot(p.column - column, p.row - row) <= radius)
            near.push_back(p);
    std::sort(near.begin(), near.end(), [&](const Patch& a, const Patch& b) {
        return std::hypot(a.column - column, a.row - row) < std::hypot(b.column - column, b.row - row);
    });
    return near;
}

std::string Describe(const std::vector<Patch>& patches) {
    std::string text;
    for (const Patch& p : patches)
        text += " (" + std::to_string(p.column) + ", " + std::to_string(p.row) + ": " +
                std::to_string(p.count) + ")";
    return text;
}

struct PanelState {
    bool capture, done, save, undo, redo, slider, label, progressShown;
    int progress;
};

PanelState StateOf(CPanoControl* panel) {
    return {panel->Button(CPanoControl::kCaptureId)->isEnabled(),
            panel->Button(CPanoControl::kDoneId)->isEnabled(),
            panel->Button(CPanoControl::kSaveId)->isEnabled(),
            panel->Button(CPanoControl::kUndoId)->isEnabled(),
            panel->Button(CPanoControl::kRedoId)->isEnabled(),
            panel->Slider(1074)->isEnabled(),
            panel->ValueLabel(1093)->isEnabled(),
            panel->Progress()->isVisible(),
            panel->Progress()->value()};
}

} // namespace

TEST(PanoramaDlg, TitlesControlsTooltipsAndPlacement) {
    SetUpEngine(176, 144);
    CTestCamera camera([](int) { return CTestCamera::Frame{}; });
    {
        CPanoramaDlg dialog(nullptr, &camera, "\\cam1");
        dialog.move(300, 200);
        dialog.show();
        CPanoControl* panel = dialog.Panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Lumivue - cam1 - Panorama");
        EXPECT_EQ(panel->windowTitle(), "Lumivue: cam1 - Panorama");
        EXPECT_EQ(dialog.toolTip(), "drag snapshots");
        EXPECT_TRUE(panel->isVisible());
        const QPoint beside =
            dialog.frameGeometry().topLeft() + QPoint(-90, dialog.frameGeometry().height() + 40);
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->pos() == beside; }, 10000))
            << panel->pos().x() << "," << panel->pos().y();
        EXPECT_FALSE(dialog.MosaicControl()->isVisible());

        struct Button {
            int id;
            const char* text;
            const char* tip;
            bool enabled;
        };
        const Button buttons[] = {
            {1066, "Capture", "Capture snapshots to create panorama image (CTRL+C)", true},
            {1060, "Undo", "Undo what you have done (CTRL+Z)", false},
            {1063, "Redo", "Redo what you have undone (CTRL+Y)", false},
            {1065, "Save", "Save the panorama image to disk (CTRL+S)", false},
            {1059, "Done", "Exit (CTRL+Q)", true},
        };
        for (const Button& b : buttons) {
            QPushButton* button = panel->Button(b.id);
            ASSERT_NE(button, nullptr) << b.id;
            EXPECT_EQ(button->text(), b.text);
            EXPECT_EQ(button->toolTip(), b.tip);
            EXPECT_EQ(button->isEnabled(), b.enabled) << b.text;
        }
        EXPECT_TRUE(panel->Button(1066)->isDefault());
        const char* const tips[] = {"Adjusts the horizontal spacing of all snapshots",
                                    "Adjusts the vertical spacing of all snapshots",
                                    "Adjusts the horizontal curvature of all snapshots",
                                    "Adjusts the vertical curvature of all snapshots"};
        for (std::size_t i = 0; i < 4; ++i) {
            QSlider* slider = panel->Slider(CPanoControl::kSliderIds[i]);
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->minimum(), -500);
            EXPECT_EQ(slider->maximum(), 500);
            EXPECT_EQ(slider->value(), 0);
            EXPECT_FALSE(slider->isEnabled());
            EXPECT_EQ(slider->toolTip(), tips[i]);
            EXPECT_FALSE(panel->ValueLabel(CPanoControl::kValueIds[i])->isEnabled());
        }
        EXPECT_FALSE(panel->Progress()->isVisible());

        // Neither Escape nor the close box ends either window.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(panel, Qt::Key_Escape);
        dialog.close();
        panel->close();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(panel->isVisible());

        // The curvature moves the engine's degrees per image; the dialog's end gives them back.
        HeadEngineChange([](HeadEngineState& s) {
            s.degreesPerImage[0] = 30.0f;
            s.degreesPerImage[1] = 25.0f;
        });
        // Ctrl+Q ends it, with the result 0.
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
    }
    EXPECT_EQ(HeadEngineSettings().degreesPerImage[0], 44.76f);
    EXPECT_EQ(HeadEngineSettings().degreesPerImage[1], 38.6f);
}

TEST(PanoramaDlg, KeysActWhateverIsEnabledAndTheHistoryKeepsItsLastThousandSteps) {
    SetUpEngine(176, 144);
    CTestCamera camera([](int) { return CTestCamera::Frame{}; });
    CPanoramaDlg dialog(nullptr, &camera, "\\cam1");
    dialog.show();
    CPanoControl* panel = dialog.Panel();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    // Ctrl+Z at index 0, Undo disabled and nothing captured: the index stays, entry 0 is applied and
    // Redo comes on.
    QTest::keyClick(panel, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(panel->History().Current(), 0);
    EXPECT_FALSE(panel->Button(CPanoControl::kUndoId)->isEnabled());
    EXPECT_TRUE(panel->Button(CPanoControl::kRedoId)->isEnabled());
    QTest::keyClick(panel, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(panel->Button(CPanoControl::kRedoId)->isEnabled());
    EXPECT_TRUE(panel->Button(CPanoControl::kUndoId)->isEnabled());

    // 1200 slider ends: the history keeps the last 999 steps after entry 0, and 999 undos go back.
    for (int i = 1; i <= 1200; ++i)
        panel->OnHScroll(1074 + (i % 2), i % 500, true);
    EXPECT_EQ(panel->History().Current(), 999);
    EXPECT_EQ(panel->ValueLabel(1094)->text(), "1.99"); // 1199 % 500 on "Height"
    for (int i = 0; i < 999; ++i)
        panel->OnUndo();
    EXPECT_EQ(panel->History().Current(), 0);
    EXPECT_FALSE(panel->Button(CPanoControl::kUndoId)->isEnabled());
    EXPECT_EQ(panel->Slider(1074)->value(), 0);
    EXPECT_EQ(panel->ValueLabel(1093)->text(), "0.00");
    // Clicks and drags with no mosaic change nothing.
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QTest::mouseMove(&dialog, QPoint(60, 50));
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    EXPECT_EQ(panel->History().Current(), 0);
    EXPECT_FALSE(dialog.Builder().MosaicReady());
}

// The capture with a head that travels: each snapshot where the head arrived, its frame what the
// camera saw there; the mosaic of the three snapshots that the registered limits allow.
TEST(PanoramaDlg, CaptureBuildsAMosaicOfWhatTheCameraSawWhereTheHeadWas) {
    PanoramaRig rig;
    platform::CMessageBoxRecorder boxes;
    CPanoramaDlg dialog(nullptr, &rig.Camera(), "\\cam1");
    dialog.show();
    CPanoControl* panel = dialog.Panel();
    ASSERT_EQ(dialog.Builder().Count(), 3);

    // While the capture runs the controls are off and the bar counts the grabs.
    std::vector<PanelState> during;
    rig.Camera().SetProbe([&](int) { during.push_back(StateOf(panel)); });
    panel->Button(CPanoControl::kCaptureId)->click();
    ASSERT_EQ(during.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const PanelState& s = during[static_cast<std::size_t>(i)];
        EXPECT_FALSE(s.capture || s.done || s.save || s.undo || s.redo || s.slider || s.label) << i;
        EXPECT_TRUE(s.progressShown);
        EXPECT_EQ(s.progress, i);
    }
    EXPECT_EQ(panel->Progress()->maximum(), 3);
    PanelState after = StateOf(panel);
    EXPECT_TRUE(after.capture && after.done && after.save && after.slider && after.label);
    EXPECT_FALSE(after.undo || after.redo || after.progressShown);
    EXPECT_TRUE(boxes.Records().empty());

    // The snapshots lie where the head arrived, to the whole degree it reports. Snapshot 1: -132
    // pixels are -52 units (-33.33 degrees), read as -33 degrees, -51 units, -128 pixels. Snapshot 2
    // moves 132 + 128 pixels, 103 units from the recorded -52: 51 units (32.69 degrees), read as 32
    // degrees, 49 units, 123 pixels.
    const CPanoramaBuilder& b = dialog.Builder();
    EXPECT_EQ(b.Snapshots()[1].x, -128.0f);
    EXPECT_EQ(b.Snapshots()[2].x, 123.0f);
    ASSERT_EQ(rig.Camera().Poses().size(), 3u);
    EXPECT_NEAR(rig.Camera().Poses()[0].pan, 0.0, 1e-3);
    EXPECT_NEAR(rig.Camera().Poses()[1].pan, -52 / 1.56, 1e-3);
    EXPECT_NEAR(rig.Camera().Poses()[2].pan, 51 / 1.56, 1e-3);

    // Each frame is the scene at the pose the head had at its grab.
    capturio::SceneSetup setup;
    setup.subjectPan = 180;
    setup.discs = capturio::ParseSceneDiscs(kDiscs, 4.0);
    capturio::CSyntheticScene scene(setup);
    for (int i = 0; i < 3; ++i) {
        const outside::HeadPose& pose = rig.Camera().Poses()[static_cast<std::size_t>(i)];
        std::vector<BYTE> expected(176 * 144 * 3);
        scene.Render(expected.data(), 176, 144, {pose.pan, pose.tilt, 1.0, 0.0});
        const std::vector<BYTE>& frame = b.Snapshots()[static_cast<std::size_t>(i)].frame;
        int worst = 0;
        for (std::size_t k = 0; k < expected.size(); ++k)
            worst = std::max(worst, std::abs(frame[k] - expected[k]));
        EXPECT_LE(worst, 2) << i;
    }

    // The dialog shows the mosaic at the screen's top-left corner, sized to it.
    const CPanoramaMosaic& mosaic = b.Mosaic();
    ASSERT_TRUE(mosaic.Exists());
    EXPECT_EQ(dialog.size(), QSize(mosaic.Row() + 8, mosaic.Height() + 8));
    EXPECT_EQ(dialog.pos(), dialog.screen()->geometry().topLeft());

    // Not a crop of the frames: the sphere spans the frame's diagonal by the horizontal angle, so a
    // frame's pixels are drawn at 0.80 of the angle per pixel that places the frame, seen
    // orthographically. The disc at the zero position lies at the mosaic's middle; those 10 degrees
    // away lie 42 pixels from it (39.3 and 37.3 in a frame), higher pans to the left and higher
    // tilts lower; the 17-degree disc, seen by snapshots 0 and 2, shows twice.
    const std::vector<Patch> patches = DiscPatches(mosaic);
    SCOPED_TRACE("patches:" + Describe(patches));
    const auto centre = Near(patches, mosaic.Row() / 2.0, mosaic.Height() / 2.0, 3);
    ASSERT_EQ(centre.size(), 1u);
    const double cx = centre[0].column, cy = centre[0].row;
    struct Side {
        double dx, dy;
    };
    for (Side side : {Side{-42, 0}, Side{42, 0}, Side{0, -42}, Side{0, 42}})
        EXPECT_EQ(Near(patches, cx + side.dx, cy + side.dy, 2).size(), 1u) << side.dx << "," << side.dy;
    const auto copies = Near(patches, cx - 85, cy, 25);
    ASSERT_EQ(copies.size(), 2u);
    const double apart = std::fabs(copies[0].column - copies[1].column);
    EXPECT_GE(apart, 27.0);
    EXPECT_LE(apart, 32.0);

    // Horizontal spacing -100 (e = 0.80) puts the snapshots at the angle their pixels are drawn at:
    // the two copies meet.
    panel->Slider(1074)->setSliderDown(true);
    panel->Slider(1074)->setValue(-100);
    panel->Slider(1074)->setSliderDown(false);
    EXPECT_EQ(panel->ValueLabel(1093)->text(), "-1.00");
    EXPECT_EQ(panel->History().Current(), 1);
    EXPECT_TRUE(panel->Button(CPanoControl::kUndoId)->isEnabled());
    ASSERT_FALSE(b.Mosaic().IsPreview());
    const std::vector<Patch> spaced = DiscPatches(b.Mosaic());
    const auto middle = Near(spaced, b.Mosaic().Row() / 2.0, b.Mosaic().Height() / 2.0, 3);
    ASSERT_EQ(middle.size(), 1u) << Describe(spaced);
    const auto joined = Near(spaced, middle[0].column - 70, middle[0].row, 20);
    ASSERT_GE(joined.size(), 1u) << Describe(spaced);
    for (const Patch& p : joined)
        EXPECT_NEAR(p.column, joined[0].column, 4.0) << Describe(spaced);

    // Undo puts the slider, its label and the places back.
    panel->Button(CPanoControl::kUndoId)->click();
    EXPECT_EQ(panel->Slider(1074)->value(), 0);
    EXPECT_EQ(panel->ValueLabel(1093)->text(), "0.00");
    EXPECT_NEAR(b.Snapshots()[2].x, 123.0f, 1e-3);
    EXPECT_TRUE(panel->Button(CPanoControl::kRedoId)->isEnabled());
    EXPECT_TRUE(boxes.Records().empty());

    // A further capture keeps Undo and Redo as they were.
    panel->Button(CPanoControl::kCaptureId)->click();
    EXPECT_FALSE(panel->Button(CPanoControl::kUndoId)->isEnabled());
    EXPECT_TRUE(panel->Button(CPanoControl::kRedoId)->isEnabled());
}

TEST(PanoramaDlg, SaveWritesTheMosaicAndTheSnapshotsAsBmpFiles) {
    PanoramaRig rig;
    CPanoramaDlg dialog(nullptr, &rig.Camera(), "\\cam1");
    std::vector<PanoramaSaveQuery> asked;
    std::string answer;
    dialog.SetSaveDialog([&](QWidget* owner, const PanoramaSaveQuery& query) {
        EXPECT_EQ(owner, &dialog);
        asked.push_back(query);
        return answer;
    });
    dialog.show();
    CPanoControl* panel = dialog.Panel();
    panel->OnCapture();
    ASSERT_TRUE(dialog.Builder().Mosaic().Exists());

    // Cancelled: nothing written.
    panel->Button(CPanoControl::kSaveId)->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filterName, "Windows Bitmap");
    EXPECT_EQ(asked[0].pattern, "*.bmp");
    EXPECT_EQ(asked[0].initialName, "*.bmp");

    answer = DataRoot() + "/pano.bmp";
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 2u);
    const CPanoramaMosaic& mosaic = dialog.Builder().Mosaic();
    struct File {
        std::string name;
        int width, height;
        const std::vector<BYTE>* pixels;
    };
    std::vector<File> files{{"pano.bmp", mosaic.Row(), mosaic.Height(), &mosaic.Pixels()}};
    for (int i = 0; i < 3; ++i)
        files.push_back({"pano0" + std::to_string(i) + ".bmp", 176, 144,
                         &dialog.Builder().Snapshots()[static_cast<std::size_t>(i)].frame});
    for (const File& f : files) {
        const std::string path = DataRoot() + "/" + f.name;
        ASSERT_EQ(std::filesystem::file_size(path), 54u + static_cast<std::uintmax_t>(f.width) * f.height * 3)
            << f.name;
        QImageReader reader(QString::fromStdString(path));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << f.name;
        EXPECT_EQ(image.size(), QSize(f.width, f.height));
        for (auto [x, y] :
             {std::pair{0, 0}, std::pair{f.width / 2, f.height / 3}, std::pair{f.width - 1, f.height - 1}}) {
            const BYTE* p = &(*f.pixels)[(static_cast<std::size_t>(f.height - 1 - y) * f.width + x) * 3];
            EXPECT_EQ(image.pixel(x, y), qRgb(p[2], p[1], p[0])) << f.name << " " << x << "," << y;
        }
        if (access("/usr/bin/identify", X_OK) == 0) {
            EXPECT_EQ(RunProgram({"/usr/bin/identify", "-format", "%m %w %h %z", path}).out,
                      "BMP3 " + std::to_string(f.width) + " " + std::to_string(f.height) + " 8")
                << f.name;
        }
    }
}

TEST(PanoramaDlg, DraggingASnapshotRecordsItsPlacesAndUndoPutsItBack) {
    PanoramaRig rig;
    platform::CMessageBoxRecorder boxes;
    CPanoramaDlg dialog(nullptr, &rig.Camera(), "\\cam1");
    dialog.show();
    CPanoControl* panel = dialog.Panel();
    panel->OnCapture();
    const CPanoramaBuilder& b = dialog.Builder();
    ASSERT_TRUE(b.MosaicReady());
    // The middle of the mosaic, where snapshot 0 lies, in the dialog's client area.
    const QPoint start(b.Mosaic().Row() / 2, b.Mosaic().Height() / 2 + CPanoramaBuilder::kDisplayOffset);
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(b.Dragging());
    EXPECT_EQ(b.Selected(), 0);
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(3 * step, 2 * step)),
                         QPointF(dialog.mapToGlobal(start + QPoint(3 * step, 2 * step))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        EXPECT_TRUE(dialog.ShowsDragPicture());
    }
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, start + QPoint(12, 8));
    EXPECT_EQ(b.Snapshots()[0].x, -12.0f);
    EXPECT_EQ(b.Snapshots()[0].y, 8.0f);
    EXPECT_FALSE(dialog.ShowsDragPicture());
    EXPECT_EQ(panel->History().Current(), 2);
    EXPECT_EQ(panel->History().Entry(1).snapshot, 0);
    EXPECT_EQ(panel->History().Entry(1).x, 0.0f);
    EXPECT_EQ(panel->History().Entry(2).x, -12.0f);
    EXPECT_FALSE(b.Mosaic().IsPreview());

    // One Undo: the place before the drag.
    panel->OnUndo();
    EXPECT_EQ(panel->History().Current(), 1);
    EXPECT_EQ(b.Snapshots()[0].x, 0.0f);
    EXPECT_EQ(b.Snapshots()[0].y, 0.0f);
    panel->OnRedo();
    EXPECT_EQ(b.Snapshots()[0].x, -12.0f);
    EXPECT_TRUE(boxes.Records().empty());
}
