// The suite as scripts/run starts it, on a virtual X server: the head service and the panel, whose
// local camera "Camera 1" is a lumivue on the synthetic camera, plus a remote camera: a second
// lumivue of another data root (its own head service, under camera-host, guests allowed) reached
// over HTTP. A grab of the screen shows the synthetic subject in both cells.
#include "remote/AccountStore.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/support/SubjectPixels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <filesystem>

using namespace corvanta::test;

namespace {

// Runs start() with the data root set to root, for the children it starts.
template <typename F> auto InDataRoot(const std::string& root, F start) {
    const std::string own = std::getenv("CORVANTA_HOME");
    setenv("CORVANTA_HOME", root.c_str(), 1);
    auto result = start();
    setenv("CORVANTA_HOME", own.c_str(), 1);
    return result;
}

void RegSet(const std::string& root, const std::vector<std::string>& words) {
    std::vector<std::string> argv{HelperPath("corvanta-reg"), "set"};
    argv.insert(argv.end(), words.begin(), words.end());
    const RunResult result = InDataRoot(root, [&] { return RunProgram(argv); });
    ASSERT_EQ(result.status, 0);
}

} // namespace

TEST(GridvueRunE2E, TheSubjectShowsInTheLocalAndTheRemoteCell) {
    // The other site: its own data root, head service and camera, guests allowed.
    const std::string site = DataRoot() + "/site-b";
    std::filesystem::create_directories(site);
    const int remotePort = FreePorts(2);
    const std::string remoteKey = "HKLM\\" + CameraKey("cam2");
    RegSet(site, {remoteKey + "\\HttpSvr", "Port", "dword", std::to_string(remotePort)});
    RegSet(site, {remoteKey + "\\PHPSocket", "Port", "dword", std::to_string(remotePort + 1)});
    RegSet(site, {remoteKey + "\\HttpSvr", "AllowGuests", "dword", "1"});
    RegSet(site, {remoteKey + "\\VideoDriver", "DevicePath", "sz", "synthetic:0"});
    auto siteHead = InDataRoot(site, [] {
        return std::make_unique<HeadService>(std::vector<std::string>{"--heads", "1"});
    });
    ChildProcess siteHost;
    ASSERT_TRUE(InDataRoot(site, [&] { return siteHost.Start({HelperPath("camera-host"), "cam2"}); }));

    // This site, as scripts/run leaves it (the camera site's pages, "Camera 1" local), plus the remote
    // camera.
    std::filesystem::copy(std::string(CORVANTA_SOURCE_DIR) + "/camera/webroot", DataRoot() + "/HTTPRoot",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::skip_existing);
    const int localPort = FreePorts(2);
    PrepareCamera("camera_1", localPort);
    StoreString(CameraKey("camera_1"), "CameraName", "Camera 1");
    StoreDword(CameraKey("camera_1"), "CameraType", 1);
    StoreDword(CameraKey("camera_1"), "LayoutIndex", 0);
    StoreString(CameraKey("site_b"), "CameraName", "Site B");
    StoreDword(CameraKey("site_b"), "CameraType", 0);
    StoreDword(CameraKey("site_b"), "LayoutIndex", 1);
    StoreString(CameraKey("site_b"), "IP", "127.0.0.1");
    StoreDword(CameraKey("site_b") + "\\HttpSvr", "Port", static_cast<DWORD>(remotePort));
    HeadService head({"--heads", "1"});
    // The panel's own account, which a first start asks for in a dialog.
    ASSERT_EQ(CreateAccountStore(), 1);
    ASSERT_EQ(AddAccount("gridvue", "admin", "q", "a", "tune"), 0);
    ChildProcess panel;
    ASSERT_TRUE(panel.Start({HelperPath("gridvue")}));

    // The panel's window at its stored place (100, 100), 640 x 480, the bottom strip 100 high: two
    // cells of a 2 x 2 grid side by side.
    const int w = (640 - 2 - 1) / 2, h = (380 - 2 - 1) / 2;
    // Only the video areas: the cells' frames draw gradients towards RGB(0, 132, 255), whose hue is
    // close to the subject's.
    const QRect local = QRect(100 + 1, 100 + 1, w, h).adjusted(4, 16, -4, -16);
    const QRect remote = QRect(100 + 1 + w + 1, 100 + 1, w, h).adjusted(4, 16, -4, -16);
    QImage grab;
    int inLocal = 0, inRemote = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        inLocal = SubjectPixels(grab, local);
        inRemote = SubjectPixels(grab, remote);
        if (inLocal >= 30 && inRemote >= 30)
            break;
    }
    grab.save(QString::fromStdString(DataRoot() + "/screen.png"));
    EXPECT_GE(inLocal, 30) << "see " << DataRoot() << "/screen.png";
    EXPECT_GE(inRemote, 30) << "see " << DataRoot() << "/screen.png";
    // Between the cells the window's background shows: black (the cells' own areas hold the video).
    int notBlack = 0;
    for (int y = 100 + 1 + h / 4; y < 100 + 1 + 3 * h / 4; ++y)
        notBlack += grab.pixelColor(100 + 1 + w, y) == QColor(Qt::black) ? 0 : 1;
    EXPECT_EQ(notBlack, 0) << "see " << DataRoot() << "/screen.png";

    // The panel's end stops its camera.
    panel.Kill(SIGTERM);
    EXPECT_TRUE(panel.Wait(std::chrono::seconds(60)).has_value());
    // The other site's head service is asked to stop in its own data root.
    InDataRoot(site, [&] {
        siteHead->Stop();
        return 0;
    });
}
