// Voice talk against the voice-call service stand-in on a session bus of the test's own: the main
// window's switch and settings, a service that is missing or slow, and a remote cell talking with
// lumivue (under camera-host, with the camera site's voice pages).
#include "panel/BuddyWnd.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/VocalixCall.h"
#include "platform/MessageBox.h"
#include "remote/AccountStore.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/panel/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace corvanta::test;

namespace {

// The service's log as "pid\tmethod\targuments" lines.
std::vector<std::string> ServiceCalls(const std::string& log) {
    // Keeps what follows the first tab of each line and skips lines without one.
    std::ifstream in(log);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);)
        if (const std::size_t tab = line.find('\t'); tab != std::string::npos)
            calls.push_back(line.substr(tab + 1));
    return calls;
}

std::string Ours(const std::string& call) {
    // The form a call made by this process has in the kept text: its pid, a tab, then the call.
    return std::to_string(getpid()) + "\t" + call;
}

// Re-reads the whole log on every poll, since the service appends to it from its own process.
bool Logged(const std::string& log, const std::function<bool(const std::string&)>& match,
            int timeoutMs = 60000) {
    return WaitUntil(
        [&] {
            const auto calls = ServiceCalls(log);
            return std::any_of(calls.begin(), calls.end(), match);
        },
        timeoutMs);
}

class VoiceService {
public:
    // The old log is removed first so that calls from an earlier run can't match.
    VoiceService() : m_log(DataRoot() + "/vocalix.log") {
        std::filesystem::remove(m_log);
        EXPECT_TRUE(m_process.Start({HelperPath("vocalix-service"), "--port", "41000", "--log", m_log}));
        // Waits for "ready" so no test calls the service before it can answer.
        EXPECT_EQ(m_process.ReadLine(std::chrono::seconds(30)), std::optional<std::string>("ready"));
    }
    ~VoiceService() {
        // Signal 15 is SIGTERM; the wait reaps the child so no process outlives the test.
        m_process.Kill(15);
        m_process.Wait();
    }
    const std::string& Log() const { return m_log; }
    std::vector<std::string> Calls() const { return ServiceCalls(m_log); }
    // Runs the helper's ctl subcommand and returns its standard output; a command that took effect
    // prints "ok".
    std::string Ctl(const std::vector<std::string>& words) const {
        std::vector<std::string> argv{HelperPath("vocalix-service"), "ctl"};
        argv.insert(argv.end(), words.begin(), words.end());
        return RunProgram(argv).out;
    }

private:
    std::string m_log;
    ChildProcess m_process;
};

} // namespace

TEST(VoiceE2E, WithoutTheServiceBothCommandsSayTheyCannot) {
    platform::CMessageBoxRecorder boxes;
    CPanelApp app;
    PanelDoubles doubles = InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    const HWND window = app.MainWindow()->GetSafeHwnd();
    platform::SendMessage(window, WM_COMMAND, ID_ENABLE_VOICE_CALL, 0);
    platform::SendMessage(window, WM_COMMAND, ID_VOICE_CALL_SETTINGS, 0);
    // Each command shows exactly one box when no service can be reached.
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, "Cannot enable Voice Call!");
    EXPECT_EQ(boxes.Records()[1].text, "Cannot get Voice Settings!");
    // A failed switch leaves no voice object and doesn't show the voice buttons.
    EXPECT_EQ(app.MainWindow()->VoiceCall(), nullptr);
    EXPECT_FALSE(doubles.layout->voiceButtons);
    app.ExitInstance();
}

TEST(VoiceE2E, TheSwitchTurnsVoiceOnAndOffTheSettingsGetTheWindowAndTheExitTurnsItOff) {
    VoiceService service;
    platform::CMessageBoxRecorder boxes;
    CPanelApp app;
    PanelDoubles doubles = InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    const HWND window = app.MainWindow()->GetSafeHwnd();
    // Message 6 reports the voice switch: 0 off, 1 on, as the toggles below confirm.
    EXPECT_EQ(platform::SendMessage(window, WM_APP_PANEL, 6, 0), 0);
    platform::SendMessage(window, WM_COMMAND, ID_ENABLE_VOICE_CALL, 0);
    EXPECT_TRUE(doubles.layout->voiceButtons);
    EXPECT_EQ(platform::SendMessage(window, WM_APP_PANEL, 6, 0), 1);
    platform::SendMessage(window, WM_COMMAND, ID_ENABLE_VOICE_CALL, 0);
    EXPECT_FALSE(doubles.layout->voiceButtons);
    EXPECT_EQ(platform::SendMessage(window, WM_APP_PANEL, 6, 0), 0);
    platform::SendMessage(window, WM_COMMAND, ID_ENABLE_VOICE_CALL, 0);
    platform::SendMessage(window, WM_COMMAND, ID_VOICE_CALL_SETTINGS, 0);
    EXPECT_TRUE(boxes.Records().empty());
    // The close path turns voice off, which appears as the last EnableVoIp 0 in the log.
    app.MainWindow()->close();
    ASSERT_TRUE(WaitUntil([&] { return app.MainWindow()->IsDestroyed(); }));
    app.ExitInstance();

    // Only switch and settings calls are compared; the status queries the panel makes meanwhile
    // would vary between runs.
    std::vector<std::string> switches;
    for (const std::string& call : service.Calls())
        if (call.find("\tEnableVoIp") != std::string::npos ||
            call.find("\tShowSettings") != std::string::npos)
            switches.push_back(call);
    // ShowSettings receives the main window's handle as its number.
    EXPECT_EQ(switches, (std::vector<std::string>{
                            Ours("EnableVoIp\t1"), Ours("EnableVoIp\t0"), Ours("EnableVoIp\t1"),
                            Ours("ShowSettings\t" + std::to_string(window)), Ours("EnableVoIp\t0")}));
}

TEST(VoiceE2E, ACallThatTakesTooLongFailsAfterItsBound) {
    VoiceService service;
    std::unique_ptr<IVoiceCall> voice = CVocalixCallFactory().Create();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->EnableVoIp(1), S_OK);
    EXPECT_EQ(voice->IsVoIpEnabled(), S_OK);
    // From now on the service holds each IsVoIpEnabled answer for 6000 ms.
    EXPECT_EQ(service.Ctl({"delay", "IsVoIpEnabled", "6000"}), "ok\n");
    QElapsedTimer timer;
    timer.start();
    // The call gives up with E_FAIL instead of waiting for the delayed answer.
    EXPECT_EQ(voice->IsVoIpEnabled(), CVocalixCall::E_FAIL);
    // It fails no earlier than its bound, less 100 ms of slack.
    EXPECT_GE(timer.elapsed(), CVocalixCall::kCallTimeoutMs - 100);
    // Once the service has left the bus, the factory can't connect and returns null.
    EXPECT_EQ(service.Ctl({"bus", "leave"}), "ok\n");
    EXPECT_EQ(CVocalixCallFactory().Create(), nullptr);
}

// The camera places its call back to the viewer, the cell its own to the camera; off hangs up.
TEST(VoiceE2E, ARemoteCellTalksWithLumivue) {
    VoiceService service;
    ASSERT_EQ(CreateAccountStore(), 1);
    // A tracking-group account, with guests off below, so the cell has to log in with these
    // credentials.
    ASSERT_EQ(AddAccount("track1", "pw-1", "q", "a", "track"), 0);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 320);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 240);
    StoreDword(CameraKey("cam1") + "\\HttpSvr", "AllowGuests", 0);
    const std::filesystem::path root = DataRoot() + "/HTTPRoot";
    // The camera host serves pages from this root, so the login and voice pages are copied in from
    // the camera site's sources.
    std::filesystem::create_directories(root / "temp");
    std::filesystem::create_directories(root / "VoIP");
    const std::string pages = std::string(CORVANTA_SOURCE_DIR) + "/camera/webroot";
    std::filesystem::copy_file(pages + "/login.php3", root / "login.php3",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* page : {"voip_start.php", "voip_stop.php", "voip_initiate.php", "voip_terminate.php"})
        std::filesystem::copy_file(pages + "/VoIP/" + page, root / "VoIP" / page,
                                   std::filesystem::copy_options::overwrite_existing);
    HeadService head{{"--heads", "1", "--speed", "0"}};
    Host host{"cam1"};
    // The host is ready once it logs a line beginning "record code 0 ".
    host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; });
    const int port = static_cast<int>(ReadDword(CameraKey("cam1") + "\\HttpSvr", "Port"));
    // The test goes on only when the camera's port and the one after it both accept connections.
    ASSERT_TRUE(WaitFor([&] { return Accepts(port) && Accepts(port + 1); }, 60000));

    std::unique_ptr<IVoiceCall> voice = CVocalixCallFactory().Create();
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->EnableVoIp(1), S_OK);
    QWidget window;
    window.resize(340, 280);
    window.show();
    // The cell gets id 1, which its call tag must carry.
    CBuddyWnd cell(&window, QRect(0, 0, 340, 280), "Lumivue", "127.0.0.1", port, "track1", "pw-1", 1, false,
                   voice.get());
    ASSERT_TRUE(WaitUntil([&] { return cell.LoggedIn(); }, 60000)) << cell.StatusText().toStdString();

    // wParam 0 on the talk switch (control 2006) starts talking.
    platform::SendMessage(cell.Id(), CBuddyWnd::kTalkSwitched, 0, 2006);
    const std::string us = std::to_string(getpid()) + "\t";
    // The camera's call is a PlaceCall to loopback logged by another process, since it doesn't
    // begin with our pid.
    EXPECT_TRUE(Logged(service.Log(), [&](const std::string& call) {
        return call.rfind(us, 0) != 0 && call.find("\tPlaceCall\t127.0.0.1\t") != std::string::npos;
    })) << "the camera's call";
    // Our own call also goes to loopback and is tagged with the cell's id.
    EXPECT_TRUE(Logged(service.Log(), [&](const std::string& call) {
        return call.rfind(us + "PlaceCall\t127.0.0.1\t", 0) == 0 &&
               call.find("\tgridvue_buddy_wnd_id=1") != std::string::npos;
    })) << "the panel's call";

    // wParam 1 turns talking off, and our process must hang up.
    platform::SendMessage(cell.Id(), CBuddyWnd::kTalkSwitched, 1, 2006);
    EXPECT_TRUE(Logged(service.Log(), [&](const std::string& call) { return call == us + "HangUp"; }));
}
