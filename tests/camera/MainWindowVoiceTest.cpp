// The main window's side of a voice call, in this process on a session bus of its own with the
// voice-call service stand-in: the talk-clear timer hangs up, and the window's end ends the session.

#include "camera/RegisteredMessages.h"
#include "remote/VoiceCallCommands.h"
#include "tests/camera/MainWindowFixture.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace corvanta::test;

class MainWindowVoiceTest : public MainWindowFixture {
protected:
    void SetUp() override {
        m_log = DataRoot() + "/vocalix.log";
        ASSERT_TRUE(m_voice.Start({HelperPath("vocalix-service"), "--port", "40000", "--log", m_log}));
        ASSERT_EQ(m_voice.ReadLine(std::chrono::seconds(30)).value_or("<none>"), "ready");
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        m_voice.Kill(SIGTERM);
        m_voice.Wait();
    }
    // The methods the service was asked for, one a line.
    std::string Methods() const {
        std::ifstream in(m_log);
        std::string methods;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string time, pid, method;
            std::getline(fields, time, '\t');
            std::getline(fields, pid, '\t');
            std::getline(fields, method, '\t');
            methods += method + "\n";
        }
        return methods;
    }

    std::string m_log;
    ChildProcess m_voice;
};

TEST_F(MainWindowVoiceTest, TheTalkClearTimerHangsUpAndTheEndEndsTheSession) {
    PrepareCamera("cam1", port);
    Start();
    ASSERT_TRUE(PHPVoiceCall(*window, "console", "127.0.0.1", TRUE, "5004", TRUE));
    ASSERT_TRUE(WaitFor([&] { return Methods() == "BeginSession\nHangUp\nPlaceCall\nGetCallInfo\n"; }, 60000))
        << Methods();
    window->SetTalkButtonRequest(1);
    platform::SendMessage(window->GetSafeHwnd(), WM_TIMER, RegMsg("TALK_CLEAR_TIMER"), 0);
    EXPECT_EQ(window->GetTalkButtonAction(), 0);
    EXPECT_TRUE(
        WaitFor([&] { return Methods() == "BeginSession\nHangUp\nPlaceCall\nGetCallInfo\nHangUp\n"; }, 60000))
        << Methods();
    Stop();
    EXPECT_EQ(Methods(), "BeginSession\nHangUp\nPlaceCall\nGetCallInfo\nHangUp\nEndSession\n");
}

} // namespace
