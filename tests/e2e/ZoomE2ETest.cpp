// The zoom sources against the whole camera: tiltrax-service with one head, lumivue on the synthetic
// camera at 320 x 240 under camera-host, the camera's kind and the settings stored before the start.
// The zoom is moved over the command socket ("SJ"); the test reads the replies, the digital factor
// ("GJ"), the service's log, the synthetic camera's zoom log and what the camera sends its host.
#include "common/Helpers.h"
#include "outside/capturio/SyntheticSource.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/fixtures/cs/CommandClient.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace corvanta::test;

namespace {

const std::string kSceneKey = "Software\\Corvanta\\Capturio\\Synthetic\\0";
const std::string kDigitalId = Md5HexDigest("CZoomDigital");

// One zoom change of the synthetic camera: its monotonic time, what and the value.
struct CameraZoom {
    long long ms = 0;
    std::string what;
    int value = 0;
};

std::vector<CameraZoom> CameraZooms() {
    std::vector<CameraZoom> changes;
    std::ifstream in(DataRoot() + "/" + capturio::kSyntheticLogName);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 4 && fields[1] == "synthetic:0")
            changes.push_back({std::atoll(fields[0].c_str()), fields[2], std::atoi(fields[3].c_str())});
    }
    return changes;
}

// The stored provider choice for a set of provider identifiers, as the camera names it: the MD5 of
// the sorted identifiers, each followed by ":".
void StoreZoomChoice(std::vector<std::string> identifiers, const std::string& chosen) {
    std::sort(identifiers.begin(), identifiers.end());
    std::string joined;
    for (const auto& id : identifiers)
        joined += id + ":";
    StoreString("Software\\PTZCrossbar", Md5HexDigest(joined), chosen);
}

std::string ZoomPos(const std::string& percent) {
    return "Succ=TRUE&ZoomPos=" + percent + "\n";
}

// The zoom words the service was sent from a line of its log on.
std::vector<std::string> ZoomWords(HeadService& service, std::size_t from) {
    std::vector<std::string> words;
    const auto log = service.Log();
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].command == "zoom")
            words.push_back(log[i].param);
    return words;
}

// The service with one head of a version, the camera of a kind under its host, its command socket.
class ZoomE2E : public ::testing::Test {
protected:
    void SetUp() override { setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1); }
    void TearDown() override {
        if (m_host) {
            m_host->Ctl({"send", "8"});
            EXPECT_TRUE(m_host->WaitLine("lumivue ended with code 0", std::chrono::seconds(30)));
        }
    }

    // family "" (plain), "QC3000"; camcorder: the camera reports a camcorder zoom.
    void Start(const std::string& version, const std::string& family, bool camcorder) {
        m_service = std::make_unique<HeadService>(
            std::vector<std::string>{"--heads", "1", "--versions", version, "--speed", "0"});
        StoreString(kSceneKey, "Family", family);
        StoreDword(kSceneKey, "Camcorder", camcorder ? 1 : 0);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 320);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 240);
        StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 0);
        m_host = std::make_unique<Host>("cam1");
        ASSERT_TRUE(
            m_host->WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));
        const int port = static_cast<int>(ReadDword(CameraKey("cam1") + "\\PHPSocket", "Port"));
        ASSERT_TRUE(WaitFor([&] { return Accepts(port); }, 60000));
        m_client = std::make_unique<cstest::CCsClient>(port);
    }
    // Waits (at most 30 s) until the camera took the head's report: the Tiltrax limits.
    bool TiltraxReported() {
        return WaitFor(
            [&] {
                return m_client->cs("GT", "console", "127.0.0.1") ==
                       "Succ=TRUE&HMin=-51&HMax=51&VMax=25&VMin=-25\n";
            },
            30000);
    }
    std::string SetZoom(const std::string& percent) {
        return m_client->cs("SJ", "console", "127.0.0.1", percent);
    }
    std::string DigitalZoom() { return m_client->cs("GJ", "console", "127.0.0.1"); }
    // The camera asked its host for the rights to open its settings: the zoom source page.
    std::size_t RightsRequests() {
        m_host->WaitLine([](const std::string&) { return false; }, std::chrono::milliseconds(200));
        return m_host->Count("record code 15 ");
    }

    std::unique_ptr<HeadService> m_service;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<cstest::CCsClient> m_client;
};

// The camcorder's runs, in then stop, from an entry of the zoom log on: each run's length in ms.
std::vector<long long> CamcorderRuns(std::size_t from, std::size_t count) {
    std::vector<long long> runs;
    WaitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            runs.clear();
            const auto zooms = CameraZooms();
            long long start = -1;
            for (std::size_t i = from; i < zooms.size(); ++i) {
                if (zooms[i].what != "camcorder_zoom")
                    continue;
                if (zooms[i].value == 1 && start < 0) {
                    start = zooms[i].ms;
                } else if (zooms[i].value == 0 && start >= 0) {
                    runs.push_back(zooms[i].ms - start);
                    start = -1;
                }
            }
            return runs.size() >= count;
        },
        30000);
    return runs;
}

} // namespace

// A plain camera on a head without a zoom: the digital zoom is the one source and serves every
// target; the camera's own zooms are not touched, the head is sent no zoom.
TEST_F(ZoomE2E, APlainCameraZoomsDigitallyOnly) {
    Start("1.2", "", false);
    ASSERT_TRUE(TiltraxReported());
    m_service->Idle();
    const std::size_t logged = m_service->Log().size();

    EXPECT_EQ(SetZoom("250"), ZoomPos("  250"));
    EXPECT_EQ(DigitalZoom(), ZoomPos("  250"));
    EXPECT_EQ(SetZoom("100"), ZoomPos("  100"));
    EXPECT_EQ(DigitalZoom(), ZoomPos("  100"));
    EXPECT_EQ(RightsRequests(), 0u);
    m_service->Idle();
    EXPECT_TRUE(ZoomWords(*m_service, logged).empty());
    EXPECT_TRUE(CameraZooms().empty());
}

// A QuickCam 3000 brings its own zoom beside the digital one; with it chosen, 250 % is the
// camera's level 87 and the picture is not scaled digitally.
TEST_F(ZoomE2E, AQuickCamZoomsWithItsLevel) {
    StoreZoomChoice({kDigitalId, Md5HexDigest("CZoomLogitech3000")}, Md5HexDigest("CZoomLogitech3000"));
    Start("1.2", "QC3000", false);
    ASSERT_TRUE(TiltraxReported());
    // Added at the camera's open: home, level 50.
    ASSERT_TRUE(WaitFor([] { return !CameraZooms().empty(); }, 30000));
    EXPECT_EQ(CameraZooms().back().value, 50);

    EXPECT_EQ(SetZoom("250"), ZoomPos("  250"));
    const auto zooms = CameraZooms();
    ASSERT_FALSE(zooms.empty());
    EXPECT_EQ(zooms.back().what, "webcam_zoom");
    EXPECT_EQ(zooms.back().value, 87);
    EXPECT_EQ(DigitalZoom(), ZoomPos("  100"));
    EXPECT_EQ(RightsRequests(), 0u);
}

// A camcorder brings its motor zoom beside the digital one; with it chosen, a step runs the motor
// in for 200 ms at the least, two steps for 400 ms.
TEST_F(ZoomE2E, ACamcorderRunsItsMotorPerStep) {
    const std::string firewire = Md5HexDigest("CZoomFirewiresynthetic:0");
    StoreZoomChoice({kDigitalId, firewire}, firewire);
    Start("1.2", "", true);
    ASSERT_TRUE(TiltraxReported());
    // At the camera's open (added, then the size set): home, the motor fully out.
    ASSERT_TRUE(WaitFor(
        [] {
            const auto zooms = CameraZooms();
            return !zooms.empty() && zooms.back().what == "camcorder_zoom" && zooms.back().value == -1;
        },
        30000));

    std::size_t from = CameraZooms().size();
    EXPECT_EQ(SetZoom("110"), ZoomPos("  110"));
    auto runs = CamcorderRuns(from, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GE(runs[0], 200);

    from = CameraZooms().size();
    EXPECT_EQ(SetZoom("130"), ZoomPos("  130"));
    runs = CamcorderRuns(from, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GE(runs[0], 400);
    EXPECT_EQ(DigitalZoom(), ZoomPos("  100"));
    EXPECT_EQ(RightsRequests(), 0u);
}

// A head with the 35x block beside the digital zoom: without a stored choice a step asks the user
// (the zoom source page) and nothing moves; with the choice stored by corvanta-reg, a move from
// 90 % across 100 % sends everything home first, then one step of the head's zoom.
TEST_F(ZoomE2E, DigitalAnd35xAskForAChoiceThenUseTheStoredOne) {
    Start("1.a", "", false);
    // The 35x source is added when the head reports its version: home.
    ASSERT_TRUE(WaitFor([&] { return !ZoomWords(*m_service, 0).empty(); }, 30000));
    std::size_t logged = m_service->Log().size();

    EXPECT_EQ(SetZoom("110"), ZoomPos("  100"));
    ASSERT_TRUE(WaitFor([&] { return RightsRequests() >= 1; }, 30000));
    const std::size_t asked = RightsRequests();
    EXPECT_EQ(DigitalZoom(), ZoomPos("  100"));
    m_service->Idle();
    for (const auto& word : ZoomWords(*m_service, logged))
        EXPECT_EQ(word, "home"); // the head's report may come again; no step

    const std::string reg = HelperPath("corvanta-reg");
    const std::string key = "HKLM\\Software\\PTZCrossbar";
    const std::string choice = "4b1be72df638e30d0a16442c2fb01b7a";
    ASSERT_EQ(RunProgram({reg, "set", key, choice, "sz", "667b123fbb522c61688b8cdfdef01835"}).status, 0);
    EXPECT_EQ(RunProgram({reg, "query", key, choice}).out, "667b123fbb522c61688b8cdfdef01835\n");

    // Below 100 % only the digital zoom serves.
    EXPECT_EQ(SetZoom("90"), ZoomPos("   90"));
    EXPECT_EQ(DigitalZoom(), ZoomPos("   90"));
    m_service->Idle();
    logged = m_service->Log().size();
    EXPECT_EQ(SetZoom("110"), ZoomPos("  110"));
    m_service->Idle();
    EXPECT_EQ(ZoomWords(*m_service, logged),
              (std::vector<std::string>{"home", "home", "in", "stop_after_1_step"}));
    EXPECT_EQ(DigitalZoom(), ZoomPos("  100"));
    EXPECT_EQ(RightsRequests(), asked);
}
