// The settings, system, network and start-up codes of a camera window in this process over its
// command socket (the cs client), on the synthetic camera and the head service stand-in.
#include "camera/RegisteredMessages.h"
#include "common/SkeyraLog.h"
#include "head/HeadEngine.h"
#include "head/Tiltrax.h"
#include "remote/SystemCommandWindow.h"
#include "tests/camera/MainWindowFixture.h"
#include "tests/fixtures/cs/CommandClient.h"

#include <QElapsedTimer>

#include <filesystem>
#include <fstream>

using namespace corvanta::test;

namespace {

// Stands in for the window's features. SFCSetFullAuto records each argument and the milliseconds
// elapsed on clock, so a test can check the order and spacing of full-auto switches. The other
// methods do nothing or return fixed values.
class FullAutoRecorder : public IMainWindowFeatures {
public:
    BOOL IsTracking() const override { return FALSE; }
    int EnableTracking(int) override { return 1; }
    void SFCSetFullAuto(int on) override {
        calls.push_back(on);
        times.push_back(clock.elapsed());
    }
    void ResumeGuardTour() override {}
    void CheckMotionAlarms() override {}
    void CheckStatus() override {}
    BOOL IsMotionCaptureActive() override { return FALSE; }
    void CloseRecordingDialog() override {}
    LRESULT OnCaptureFinished(WPARAM, LPARAM) override { return 0; }
    int HTTPImageRequest(const std::string&, const std::string&, std::string&, int, int) override {
        return 0;
    }
    BOOL StartFtpUpload(CFTPThread&) override { return TRUE; }
    void ExpireSessions() override {}

    // Started in Open just before the window receives these features, so the recorded times count
    // from then.
    QElapsedTimer clock;
    std::vector<int> calls;
    std::vector<qint64> times;
};

class FtpRecorder : public IFtpPublisher {
public:
    // Records each upload as "address:port index renew", with its work folder in the parallel
    // folders vector.
    void RunFtpUpload(const std::string& address, int port, const std::string& folder, int index,
                      int renew) override {
        calls.push_back(address + ":" + std::to_string(port) + " " + std::to_string(index) + " " +
                        std::to_string(renew));
        folders.push_back(folder);
    }
    std::vector<std::string> calls;
    std::vector<std::string> folders;
};

// The value of a key in a reply ("" when absent).
std::string ValueOf(const std::string& reply, const std::string& key) {
    const std::size_t at = reply.find("&" + key + "=");
    if (at == std::string::npos)
        return "<none>";
    const std::size_t begin = at + key.size() + 2;
    const std::size_t end = reply.find_first_of("&\n", begin);
    return reply.substr(begin, end - begin);
}

// Returns an empty string for a missing file.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsExchange : public MainWindowFixture {
protected:
    // Stores these settings before Start so the camera reads them at start-up: 320x240, guests
    // allowed, remote frame rate 6. The 6 is the value P1 later reports as loaded.
    void Open() {
        PrepareCamera("cam1", port);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 320);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 240);
        StoreDword(CameraKey("cam1") + "\\HttpSvr", "AllowGuests", 1);
        StoreDword(CameraKey("cam1") + "\\HttpSvr", "RemoteFramerate", 6);
        Start();
        // The clock starts before the features are attached, so no full-auto call can be timed
        // against an unstarted clock.
        features.clock.start();
        window->SetFeatures(&features);
        window->SetFtpPublisher(&ftp);
        // Both waits allow 20 s each. Tests that read head units (limits, speed, degrees) depend
        // on the version report having arrived.
        ASSERT_TRUE(WaitFor([&] { return app->HeadClient()->get_device_handle() == 0; }, 20000));
        // The head's units come with its version report, which follows the connection.
        ASSERT_TRUE(WaitFor([&] { return !app->ZoomManager()->GetHeadVersion().empty(); }, 20000));
    }
    // Detaches the FTP recorder, a member of this fixture, before the base teardown runs, so the
    // window no longer points at it.
    void TearDown() override {
        if (window)
            window->SetFtpPublisher(nullptr);
        MainWindowFixture::TearDown();
    }
    // Each call opens a new client on the command port read from the settings at that moment.
    template <typename... Fields> std::string cs(const std::string& code, const Fields&... fields) {
        return cstest::CCsClient(static_cast<int>(Number("PHPSocket\\Port"))).cs(code, fields...);
    }
    // Sets one key in the given set, "current" by default, as the console session from 127.0.0.1.
    std::string MP(const std::string& key, const std::string& value, const std::string& set = "current") {
        return cs("MP", "console", "127.0.0.1", set, key, value);
    }
    std::string P0() { return cs("P0", "console", "127.0.0.1"); }
    // The registry value of the camera's settings.
    DWORD Stored(const std::string& key, const std::string& name) {
        platform::CRegKey reg;
        DWORD value = 0, size = 4;
        if (reg.Open(HKEY_LOCAL_MACHINE, CameraKey("cam1") + "\\" + key) != 0 ||
            reg.QueryValue(name, nullptr, &value, &size) != 0)
            return 0xFFFFFFFF;
        return value;
    }

    FullAutoRecorder features;
    FtpRecorder ftp;
};

} // namespace

TEST_F(SettingsExchange, TheReplyCarriesThirtyTwoPairsOfCurrentLoadedAndDefaultValues) {
    Open();
    const std::string p0 = P0();
    ASSERT_EQ(p0.rfind("Succ=TRUE&TD_COLORS=", 0), 0u) << p0;
    EXPECT_NE(p0.find("&HD_RX_MAX=51&HD_RX_MIN=-51&HD_RY_MAX=25&HD_RY_MIN=-25&"), std::string::npos) << p0;
    // The speed is printed padded to a width of five with two decimals.
    EXPECT_EQ(ValueOf(p0, "HD_SPEED"), " 6.00");
    EXPECT_EQ(ValueOf(p0, "HD_RX_DEGREES_PER_IMAGE"), "44.76");
    EXPECT_EQ(ValueOf(p0, "HD_TOLERANCE"), "3");
    // The reply ends with the bare word "sizes", which carries no '='.
    EXPECT_EQ(p0.substr(p0.size() - 24), "&B_ENABLE_TALK=No&sizes\n");
    // Every '=' counts as one pair, which holds only while no value contains an '='.
    std::size_t pairs = 0;
    for (char c : p0)
        pairs += c == '=';
    EXPECT_EQ(pairs, 32u + 1); // and "Succ=TRUE"
    EXPECT_EQ(ValueOf(cs("P2", "console", "127.0.0.1"), "HD_LIGHTS"), "Auto");
    // Nothing of these was stored before the start: nothing as loaded but the working values.
    const std::string p1 = cs("P1", "console", "127.0.0.1");
    EXPECT_EQ(ValueOf(p1, "N_REMOTE_TIMEOUT"), "0");
    EXPECT_EQ(ValueOf(p1, "B_AUTOSAVE"), "Off");
    EXPECT_EQ(ValueOf(p1, "B_ENABLE_TALK"), "No");
    EXPECT_EQ(ValueOf(p1, "HD_TOLERANCE"), "3");

    // Limits stored the wrong way round come back exchanged.
    EXPECT_EQ(MP("HD_RX_MAX", "-51"), "Succ=TRUE\n");
    EXPECT_EQ(MP("HD_RX_MIN", "51"), "Succ=TRUE\n");
    EXPECT_NE(P0().find("&HD_RX_MAX=51&HD_RX_MIN=-51&"), std::string::npos);

    // No session, a guest: refused, nothing changes.
    EXPECT_EQ(cs("P0", "nobody", "127.0.0.1"), "Succ=FALSE\n");
    EXPECT_EQ(cs("LN", "127.0.0.1", "guest", "", "guest").rfind("&userID=guest00&", 0), 0u);
    EXPECT_EQ(cs("P0", "guest00", "127.0.0.1"), "Succ=FALSE\n");
    EXPECT_EQ(cs("MP", "guest00", "127.0.0.1", "current", "N_REMOTE_TIMEOUT", "7"), "Succ=FALSE\n");
    EXPECT_EQ(cs("SU", "guest00", "127.0.0.1", "x"), "Succ=FALSE\n");
    EXPECT_EQ(Number("HttpSvr\\RemoteTimeout"), 300u);
    EXPECT_EQ(Text("TimeStamp\\Suffix"), "");
    // These three codes are refused even for the console.
    for (const char* code : {"GO", "SO", "GM"})
        EXPECT_EQ(cs(code, "console", "127.0.0.1"), "Succ=FALSE\n") << code;
}

TEST_F(SettingsExchange, OneKeyAtATimeIsSetAndAppliedAndRestoreSaves) {
    Open();
    // The value's surrounding spaces are ignored and its case does not matter. Motion tracking
    // sets the mode to 6, and adding fixate makes it 14.
    EXPECT_EQ(MP("B_ENABLE_TRACKING", " Motion "), "Succ=TRUE\n");
    EXPECT_EQ(Number("Tracking\\TrackingMode"), 6u);
    std::string p0 = P0();
    EXPECT_EQ(ValueOf(p0, "B_ENABLE_TRACKING"), "Motion");
    EXPECT_EQ(ValueOf(p0, "B_FIXATE"), "Off");
    EXPECT_EQ(MP("B_FIXATE", "on"), "Succ=TRUE\n");
    EXPECT_EQ(Number("Tracking\\TrackingMode"), 14u);
    // The key also matches in lowercase. Turning tracking off then leaves the mode at 14.
    EXPECT_EQ(MP("b_enable_tracking", "off"), "Succ=TRUE\n");
    EXPECT_EQ(Number("Tracking\\TrackingMode"), 14u);
    // A change to the "default" set leaves the working capture setting at 0.
    EXPECT_EQ(MP("B_CAPTURE_MOTION", "on", "default"), "Succ=TRUE\n");
    EXPECT_EQ(Number("Capture\\Motion\\Capture"), 0u);

    // The 25 sent here arrives as -54 in both the head engine's maximum and the stored setting, so
    // the two agree.
    EXPECT_EQ(MP("HD_RY_MAX", "25"), "Succ=TRUE\n");
    EXPECT_EQ(HeadEngineSettings().maximum[1], -54);
    EXPECT_EQ(static_cast<int>(Number("HD\\RY_MAX")), -54);

    // Index 0 is accepted. Index n, one past the last size, is also answered Succ=TRUE but leaves
    // the size at 0.
    const int n = static_cast<int>(window->GetVideoSizes().size());
    ASSERT_GT(n, 1);
    EXPECT_EQ(MP("N_VIDEO_SIZE", "0"), "Succ=TRUE\n");
    EXPECT_EQ(ValueOf(P0(), "N_VIDEO_SIZE"), "0");
    EXPECT_EQ(MP("N_VIDEO_SIZE", std::to_string(n)), "Succ=TRUE\n");
    EXPECT_EQ(ValueOf(P0(), "N_VIDEO_SIZE"), "0");

    EXPECT_EQ(MP("HD_RX_DEGREES_PER_IMAGE", "30"), "Succ=TRUE\n");
    EXPECT_EQ(app->Settings()->GetDouble("HD\\RX_DEGREES_PER_IMAGE"), 30.0);
    // Each of these out-of-range or non-finite values is answered Succ=TRUE, yet the stored 30
    // stays.
    for (const char* bad : {"0", "180", "nan", "inf", "-5"}) {
        EXPECT_EQ(MP("HD_RX_DEGREES_PER_IMAGE", bad), "Succ=TRUE\n");
        EXPECT_EQ(app->Settings()->GetDouble("HD\\RX_DEGREES_PER_IMAGE"), 30.0) << bad;
    }
    // A speed beyond the scale still gives a gain the tracking can divide by.
    EXPECT_EQ(MP("HD_SPEED", "14"), "Succ=TRUE\n");
    EXPECT_GE(HeadEngineSettings().baseGain[0], 2.0f);
    EXPECT_EQ(MP("HD_TOLERANCE", "9"), "Succ=TRUE\n");
    EXPECT_EQ(ValueOf(P0(), "HD_TOLERANCE"), "9");

    // P1 keeps what was loaded; an unknown mode of CP still stores, def2cur restores and stores.
    EXPECT_EQ(MP("N_REMOTE_FRAME_RATE", "9"), "Succ=TRUE\n");
    EXPECT_EQ(ValueOf(P0(), "N_REMOTE_FRAME_RATE"), "9");
    EXPECT_EQ(ValueOf(cs("P1", "console", "127.0.0.1"), "N_REMOTE_FRAME_RATE"), "6");
    EXPECT_EQ(cs("gf", "console", "127.0.0.1"), "Succ=TRUE&FrameRate=9&Timeout=300\n");
    // "DEF2CUR" in capitals is not a known mode, yet the current values are still stored, so the
    // registry now holds 9. The lowercase "def2cur" restores the default 6 and stores that.
    EXPECT_EQ(cs("CP", "DEF2CUR", "console", "127.0.0.1"), "Succ=TRUE\n");
    EXPECT_EQ(Stored("HttpSvr", "RemoteFramerate"), 9u);
    EXPECT_EQ(cs("CP", "def2cur", "console", "127.0.0.1"), "Succ=TRUE\n");
    EXPECT_EQ(Number("HttpSvr\\RemoteFramerate"), 6u);
    EXPECT_EQ(Stored("HttpSvr", "RemoteFramerate"), 6u);
    // The ports' registered defaults are fixed numbers that other programs on this machine (other
    // tests run in parallel) may hold: restored, they would move this camera's servers beside or
    // behind theirs and the next codes would reach another camera. This camera's own ports stand in.
    app->Settings()->RegisterDWord("HttpSvr\\Port", Number("HttpSvr\\Port"), OPTION_INSTANCE);
    const DWORD commandPort = Number("PHPSocket\\Port");
    app->Settings()->RegisterDWord("PHPSocket\\Port", commandPort, OPTION_INSTANCE);
    // After org2cur the command port must be the one re-registered above, or the next codes would
    // go elsewhere. The frame rate comes back as 5.
    EXPECT_EQ(cs("CP", "org2cur", "console", "127.0.0.1"), "Succ=TRUE\n");
    ASSERT_EQ(Number("PHPSocket\\Port"), commandPort);
    EXPECT_EQ(cs("gf", "console", "127.0.0.1"), "Succ=TRUE&FrameRate=5&Timeout=300\n");
    // sf sets the frame rate and the timeout together.
    EXPECT_EQ(cs("sf", "console", "127.0.0.1", "7", "90"), "Succ=TRUE\n");
    EXPECT_EQ(cs("gf", "console", "127.0.0.1"), "Succ=TRUE&FrameRate=7&Timeout=90\n");
    // The suffix is stored with its leading space.
    EXPECT_EQ(cs("SU", "console", "127.0.0.1", " at the gate"), "Succ=TRUE\n");
    EXPECT_EQ(Text("TimeStamp\\Suffix"), " at the gate");

    // The lights go to the head with every apply (earlier applies sent theirs before these).
    const std::size_t logged = service.Log().size();
    EXPECT_EQ(MP("HD_LIGHTS", "off"), "Succ=TRUE\n");
    EXPECT_EQ(MP("HD_LIGHTS", "on"), "Succ=TRUE\n");
    std::vector<std::string> lights;
    WaitFor(
        [&] {
            lights.clear();
            const auto log = service.Log();
            for (std::size_t i = logged; i < log.size(); ++i)
                if (log[i].command == "led off" || log[i].command == "led on")
                    lights.push_back(log[i].command);
            return lights.size() >= 2 && lights.back() == "led on";
        },
        20000);
    ASSERT_GE(lights.size(), 2u);
    EXPECT_EQ(lights[lights.size() - 2], "led off");
    EXPECT_EQ(ValueOf(P0(), "HD_LIGHTS"), "On");
}

TEST_F(SettingsExchange, AddressesPortsAndANewPortTakesEffectAtTheNextApply) {
    Open();
    window->SetAddressTable([](std::vector<std::string>& table) {
        table = {"192.168.1.5", "10.0.0.2"};
        return true;
    });
    app->Settings()->SetString("HttpSvr\\IP", "192.168.1.5", 0);
    window->SetSelectedAddress("192.168.1.5");
    const std::string http = std::to_string(port);
    EXPECT_EQ(cs("PI", "console", "127.0.0.1", ""),
              "Succ=TRUE&port=" + http +
                  "&selectedIP=192.168.1.5&IPList=192.168.1.5:10.0.0.2:127.0.0.1&newPort=" + http +
                  "&FirstPort=8080&LastPort=65535&RealIP=&RealIPCanBeUsed=no&NoInternet=yes\n");
    std::string seen, real;
    window->GetReportedAddresses(seen, real);
    EXPECT_EQ(seen, "not found/no internet");
    // The URL is built from the selected address and the current web port.
    EXPECT_EQ(cs("GU", "console", "127.0.0.1"), "Succ=TRUE&url=http://192.168.1.5:" + http + "/\n");

    // Refused: no change at all.
    for (const auto& [address, newPort] : std::vector<std::pair<std::string, std::string>>{
             {"1.2.3.4&x=1", "9100"}, {"256.1.1.1", "9100"}, {"1.2.3.4", "0"}, {"1.2.3.4", "70000"}})
        EXPECT_EQ(cs("pi", "console", "127.0.0.1", address, newPort), "Succ=FALSE\n") << address << newPort;
    EXPECT_EQ(Text("HttpSvr\\IP"), "192.168.1.5");
    EXPECT_TRUE(ftp.calls.empty());

    // The same address with a new port uploads nothing; the port waits for the next apply.
    const int newPort = FreePorts(1);
    // The same address with a new port starts no upload. The port is stored at once, but nothing
    // listens on it until the next MP apply, which is checked on both sides.
    EXPECT_EQ(cs("pi", "console", "127.0.0.1", "192.168.1.5", std::to_string(newPort)), "Succ=TRUE\n");
    EXPECT_TRUE(ftp.calls.empty());
    EXPECT_EQ(Number("HttpSvr\\Port"), static_cast<DWORD>(newPort));
    EXPECT_FALSE(IsPortInUse("127.0.0.1", newPort));
    EXPECT_EQ(MP("N_REMOTE_TIMEOUT", "301"), "Succ=TRUE\n");
    EXPECT_TRUE(IsPortInUse("127.0.0.1", newPort));
    EXPECT_EQ(MP("N_REMOTE_TIMEOUT", "302"), "Succ=TRUE\n");
    // The message after << is built only when the expectation fails, so front() is called only on
    // a non-empty list.
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();

    // A new address (also one not on the machine) renews every FTP host.
    EXPECT_EQ(cs("pi", "console", "127.0.0.1", "81.2.3.4", std::to_string(newPort)), "Succ=TRUE\n");
    // A new address causes ten uploads with indices 0 to 9, each with the new address and port and
    // a renew flag of 1.
    ASSERT_EQ(ftp.calls.size(), 10u);
    EXPECT_EQ(ftp.calls[0], "81.2.3.4:" + std::to_string(newPort) + " 0 1");
    EXPECT_EQ(ftp.calls[9], "81.2.3.4:" + std::to_string(newPort) + " 9 1");
    EXPECT_EQ(Text("HttpSvr\\IP"), "81.2.3.4");
    // The hosts' work files go to the web root's "temp" folder.
    std::string web = Text("HttpSvr\\Home");
    // Trailing slashes are trimmed so that the expected "/temp/" joins the web root with a single
    // slash.
    while (!web.empty() && web.back() == '/')
        web.pop_back();
    EXPECT_EQ(ftp.folders[0], web + "/temp/");
}

// A new port another program holds is no move: at the apply the servers keep listening where they
// did, the port settings say so again, the panel is told nothing and the log says why.
TEST_F(SettingsExchange, ANewPortAnotherProgramHoldsLeavesTheServersWhereTheyListen) {
    Open();
    window->SetSelectedAddress("192.168.1.5");
    app->Settings()->SetString("HttpSvr\\IP", "192.168.1.5", 0);
    const DWORD commandPort = Number("PHPSocket\\Port");
    // Counts the panel-port messages already sent, so the end can check that none were added.
    const std::size_t told = cell.Of(CTransparentWnd::kPanelPort).size();
    // Each holder in kPortHolders takes a fresh free port in its own way. After the request and
    // the apply, the settings report the running ports again, the old web port still accepts
    // connections, and the log names both ports.
    for (const PortHolder& holder : kPortHolders) {
        SCOPED_TRACE(holder.what);
        const int taken = FreePorts(1);
        const int held = HoldPort(taken, holder.address, holder.listening);
        // A negative result means the port could not be held, so the case would test nothing.
        ASSERT_GE(held, 0);
        EXPECT_EQ(cs("pi", "console", "127.0.0.1", "192.168.1.5", std::to_string(taken)), "Succ=TRUE\n");
        EXPECT_EQ(MP("N_REMOTE_TIMEOUT", "301"), "Succ=TRUE\n");
        EXPECT_EQ(Number("HttpSvr\\Port"), static_cast<DWORD>(port));
        EXPECT_EQ(Number("PHPSocket\\Port"), commandPort);
        EXPECT_TRUE(Accepts(port));
        EXPECT_EQ(MP("N_REMOTE_TIMEOUT", "302"), "Succ=TRUE\n");
        EXPECT_NE(Read(CSkeyraLog().GetPath())
                      .find("The web server cannot listen on port " + std::to_string(taken) +
                            "; it stays on port " + std::to_string(port) + "."),
                  std::string::npos);
        // Releases the held port before the next holder takes another.
        close(held);
    }
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelPort).size(), told);
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
}

TEST_F(SettingsExchange, ALastFieldWithoutItsEndReadsAsEmpty) {
    Open();
    const int socketPort = static_cast<int>(Number("PHPSocket\\Port"));
    // The request of the code and its fields, the last field without its closing 0x01.
    auto cut = [&](const std::string& code, const std::vector<std::string>& fields) {
        std::string bytes = cstest::Request(code, fields);
        // Drops the last byte, which is the closing 0x01 of the last field.
        bytes.pop_back();
        return cstest::SendServing(socketPort, bytes).reply;
    };
    // Codes whose last field is the address: without it there is no session.
    const std::vector<std::vector<std::string>> cases = {
        {"P0", "console", "127.0.0.1"}, {"p1", "console", "127.0.0.1"}, {"gf", "console", "127.0.0.1"},
        {"BG", "console", "127.0.0.1"}, {"GU", "console", "127.0.0.1"}, {"GD", "console", "127.0.0.1"},
        {"Gd", "console", "127.0.0.1"}, {"GZ", "console", "127.0.0.1"}, {"Gi", "console", "127.0.0.1", "0"},
    };
    window->SetSelectedAddress("192.168.1.5");
    for (const auto& c : cases) {
        const std::vector<std::string> fields(c.begin() + 1, c.end());
        // Each code must succeed when complete and be answered Succ=FALSE when cut, because its
        // address field then reads as empty.
        EXPECT_EQ(cstest::SendServing(socketPort, cstest::Request(c[0], fields)).reply.rfind("Succ=TRUE", 0),
                  0u)
            << c[0];
        EXPECT_EQ(cut(c[0], fields), "Succ=FALSE\n") << c[0];
    }
    // A value that comes without its end is empty.
    EXPECT_EQ(cut("SU", {"console", "127.0.0.1", "cam A"}), "Succ=TRUE\n");
    EXPECT_EQ(Text("TimeStamp\\Suffix"), "");
    const DWORD mode = Number("Tracking\\TrackingMode");
    // The mode must not already be 6, or the unchanged value after the cut MP would prove nothing.
    ASSERT_NE(mode, 6u);
    // The cut MP leaves the mode as it was, and the complete request then sets it to 6.
    EXPECT_EQ(cut("MP", {"console", "127.0.0.1", "current", "B_ENABLE_TRACKING", "motion"}), "Succ=TRUE\n");
    EXPECT_EQ(Number("Tracking\\TrackingMode"), mode);
    EXPECT_EQ(cs("MP", "console", "127.0.0.1", "current", "B_ENABLE_TRACKING", "motion"), "Succ=TRUE\n");
    EXPECT_EQ(Number("Tracking\\TrackingMode"), 6u);
}

TEST_F(SettingsExchange, SizesAutoColourAndTheSettingsPages) {
    Open();
    const auto& sizes = window->GetVideoSizes();
    const std::string gz = cs("GZ", "console", "127.0.0.1");
    // GZ gives the index of 320x240 followed by each supported size written as width x height.
    std::string expected = "Succ=TRUE&VideoSize=" + std::to_string(window->FindVideoSize(320, 240));
    for (const auto& size : sizes)
        expected += "&SupportedSize[]=" + std::to_string(size.m_displayWidth) + "x" +
                    std::to_string(size.m_displayHeight);
    EXPECT_EQ(gz, expected + "&AutoColor=no\n");
    // An out-of-range index switches full auto on and then off, at least 200 ms apart, and leaves
    // GZ as it was. The index equal to the number of sizes also changes nothing.
    EXPECT_EQ(cs("SZ", "console", "127.0.0.1", "100"), "Succ=TRUE\n");
    ASSERT_EQ(features.calls, (std::vector<int>{1, 0}));
    EXPECT_GE(features.times[1] - features.times[0], 200);
    EXPECT_EQ(cs("GZ", "console", "127.0.0.1"), gz);
    EXPECT_EQ(cs("SZ", "console", "127.0.0.1", std::to_string(sizes.size())), "Succ=TRUE\n");
    EXPECT_EQ(cs("GZ", "console", "127.0.0.1"), gz);
    for (const char* code : {"CC", "CD", "NF"})
        EXPECT_EQ(cs(code, "console", "127.0.0.1"), "Succ=TRUE\n") << code;
    // Each Sr switches AutoReboot over, from 0 to 1 and back to 0.
    EXPECT_EQ(cs("Sr", "console", "127.0.0.1", "", ""), "Succ=TRUE\n");
    EXPECT_EQ(Number("Management\\AutoReboot"), 1u);
    EXPECT_EQ(cs("Sr", "console", "127.0.0.1", "", ""), "Succ=TRUE\n");
    EXPECT_EQ(Number("Management\\AutoReboot"), 0u);
}

TEST_F(SettingsExchange, PanelStartAndAutomaticLogonWithoutThePassword) {
    // Set before Open so that the autostart entry is created under the data root.
    setenv("XDG_CONFIG_HOME", (DataRoot() + "/config").c_str(), 1);
    Open();
    const std::string entry = DataRoot() + "/config/autostart";
    EXPECT_EQ(cs("GD", "console", "127.0.0.1"), "Succ=TRUE&Startup=no\n");
    // An empty option starts the program minimized and creates exactly one autostart entry. "start
    // normally" clears the minimized flag.
    EXPECT_EQ(cs("sd", "console", "127.0.0.1", ""), "Succ=TRUE\n");
    EXPECT_EQ(cs("GD", "console", "127.0.0.1"), "Succ=TRUE&Startup=yes&Minimized=yes\n");
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(entry), {}), 1);
    EXPECT_EQ(cs("sd", "console", "127.0.0.1", "start normally"), "Succ=TRUE\n");
    EXPECT_EQ(cs("GD", "console", "127.0.0.1"), "Succ=TRUE&Startup=yes&Minimized=no\n");
    // A value written by hand that differs only in case still counts.
    {
        platform::CRegKey run;
        ASSERT_EQ(run.Create(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"), 0);
        // The hand-written value uses an uppercase name and includes its terminating NUL in the
        // size passed.
        std::string upper = window->GetProgramFolder() + "GRIDVUE";
        upper += '\0';
        run.SetValue("Gridvue", REG_SZ, upper.data(), upper.size());
    }
    EXPECT_EQ(cs("GD", "console", "127.0.0.1"), "Succ=TRUE&Startup=yes&Minimized=no\n");
    // SD then turns start-up off and removes the autostart entry.
    EXPECT_EQ(cs("SD", "console", "127.0.0.1", ""), "Succ=TRUE\n");
    EXPECT_EQ(cs("GD", "console", "127.0.0.1"), "Succ=TRUE&Startup=no\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry), {}), 0);

    EXPECT_EQ(cs("Gd", "console", "127.0.0.1"), "Succ=TRUE&AutoLogon=no&AutoReboot=no\n");
    // Auto logon stores the user name and AutoAdminLogon 1, but DefaultPassword stays empty.
    EXPECT_EQ(cs("Sd", "console", "127.0.0.1", "ann", "S3cret-77"), "Succ=TRUE\n");
    EXPECT_EQ(cs("Gd", "console", "127.0.0.1"), "Succ=TRUE&AutoLogon=yes&AutoReboot=no\n");
    platform::CRegKey winlogon;
    ASSERT_EQ(winlogon.Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"),
              0);
    auto text = [&](const char* name) {
        DWORD type = 0;
        std::string data;
        winlogon.QueryValue(name, type, data);
        // Cuts the data at its first NUL terminator.
        return data.substr(0, data.find('\0'));
    };
    EXPECT_EQ(text("DefaultUserName"), "ann");
    EXPECT_EQ(text("AutoAdminLogon"), "1");
    EXPECT_EQ(text("DefaultPassword"), "");
    // Nowhere below the data root.
    for (const auto& file : std::filesystem::recursive_directory_iterator(DataRoot())) {
        if (file.is_regular_file()) {
            EXPECT_EQ(Read(file.path().string()).find("S3cret-77"), std::string::npos) << file.path();
        }
    }
    // A second Sd turns auto logon off. AutoAdminLogon becomes 0 while the stored user name stays
    // "ann".
    EXPECT_EQ(cs("Sd", "console", "127.0.0.1", "bob", "x"), "Succ=TRUE\n");
    EXPECT_EQ(cs("Gd", "console", "127.0.0.1"), "Succ=TRUE&AutoLogon=no&AutoReboot=no\n");
    EXPECT_EQ(text("DefaultUserName"), "ann");
    EXPECT_EQ(text("AutoAdminLogon"), "0");
}

TEST_F(SettingsExchange, SystemInformationFromTheFactsBelowTheRoot) {
    Open();
    // Writes an os-release, a kernel release and a meminfo file under a root of its own, and
    // points the window there instead of the real system.
    const std::string root = DataRoot() + "/system";
    std::filesystem::create_directories(root + "/etc");
    std::filesystem::create_directories(root + "/proc/sys/kernel");
    std::ofstream(root + "/etc/os-release")
        << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    std::ofstream(root + "/proc/sys/kernel/osrelease") << "6.1.0-13-amd64\n";
    std::ofstream(root + "/proc/meminfo")
        << "MemTotal:        8000000 kB\nMemFree:  100 kB\nMemAvailable:    2000000 kB\n";
    window->SetSystemRoot(root);
    const std::string bg = cs("BG", "console", "127.0.0.1");
    ASSERT_EQ(bg.rfind("Succ=TRUE&Camera=", 0), 0u) << bg;
    EXPECT_NE(bg.find("&Mode=WDM Mode&Color=RGB("), std::string::npos);
    // The OS entry is PRETTY_NAME followed by the kernel release cut at its first '-'.
    EXPECT_NE(bg.find("&OS=Debian GNU/Linux 12 (bookworm) 6.1.0&"), std::string::npos) << bg;
    // The free share comes from MemAvailable, not MemFree: 2000000 of 8000000 kB gives 25%.
    EXPECT_NE(bg.find("&Memory=25% free / 8000000 KB&"), std::string::npos) << bg;
    EXPECT_NE(bg.find("&SysColor="), std::string::npos);
    EXPECT_NE(bg.find("&Version=Lumivue Version "), std::string::npos) << bg;
    // The parameters come last, after "||". No '&' follows them, and the bare "sizes" word of P0
    // is left out.
    const std::size_t params = bg.find("&Params=||TD_COLORS=");
    ASSERT_NE(params, std::string::npos) << bg;
    EXPECT_EQ(bg.find('&', params + 1), std::string::npos);
    EXPECT_EQ(bg.back(), '\n');
    EXPECT_EQ(bg.find("&sizes"), std::string::npos);
}

TEST_F(SettingsExchange, ANewDevicePathClosesOrOpensTheCameraAtTheNextApply) {
    Open();
    ASSERT_TRUE(window->IsVideoReady());
    // Changing the device path directly takes effect only at the next MP apply, which closes the
    // video and sets VideoDriver\Update to 1.
    app->Settings()->FindOption("VideoDriver\\DevicePath")->SetString("NO_CAMERA");
    EXPECT_EQ(MP("N_REMOTE_TIMEOUT", "301"), "Succ=TRUE\n");
    EXPECT_FALSE(window->IsVideoReady());
    EXPECT_EQ(Number("VideoDriver\\Update"), 1u);
    // Restoring the synthetic path reopens the camera at the next apply. The wait is needed
    // because readiness is reached only after the reply.
    app->Settings()->FindOption("VideoDriver\\DevicePath")->SetString("synthetic:0");
    EXPECT_EQ(MP("N_REMOTE_TIMEOUT", "302"), "Succ=TRUE\n");
    EXPECT_TRUE(WaitFor([&] { return window->IsVideoReady() != FALSE; }, 20000));
}
