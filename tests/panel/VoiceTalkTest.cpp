// Voice talk of the camera cells against the scripted camera host: the requests sent, what each
// start reply does to the button, the call and the boxes, failed connections, oversized replies, the
// host's talk requests, and the request socket's limits.
#include "panel/BuddyWnd.h"
#include "panel/MyCheckButton.h"
#include "panel/PanelMessages.h"
#include "panel/VoIpSocket.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"
#include "tests/panel/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <algorithm>
#include <functional>

using corvanta::test::CamHostFake;

namespace {

// The voice-call service as the cell sees it, each call recorded with its arguments.
class CRecordingVoice final : public IVoiceCall {
public:
    HRESULT PlaceCall(const std::u16string& host, LONG port, const std::u16string& tag) override {
        return Note("PlaceCall " + QString::fromStdU16String(host).toStdString() + " " +
                    std::to_string(port) + " " + QString::fromStdU16String(tag).toStdString());
    }
    HRESULT HangUp() override { return Note("HangUp"); }
    HRESULT GetCallInfo(VoiceCallInfo& info) override {
        // 7000 is the local port the cell then sends as port=7000 in its start request.
        info.values[1] = 7000;
        return Note("GetCallInfo");
    }
    HRESULT ShowSettings(LONG) override { return Note("ShowSettings"); }
    HRESULT EnableVoIp(LONG enable) override {
        enabled = enable != 0;
        return Note("EnableVoIp");
    }
    // Not noted, because the cell asks this often and the tests don't count it.
    HRESULT IsVoIpEnabled() override { return enabled ? S_OK : S_FALSE; }
    HRESULT QueryCallState(const std::u16string& tag) override {
        Note("QueryCallState " + QString::fromStdU16String(tag).toStdString());
        // callActive decides the answer, so a test can pretend a call is up.
        return callActive ? S_OK : S_FALSE;
    }
    HRESULT Note(const std::string& call) {
        calls.push_back(call);
        return S_OK;
    }
    bool enabled = true;
    bool callActive = false;
    std::vector<std::string> calls;
};

bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class VoiceTalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_host.Started());
        // By default the host's statuses offer a talk button that can start.
        ASSERT_TRUE(m_host.Command("set talk-button start"));
        m_main.Attach(&m_mainObject, [this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == WM_APP_TALKING)
                m_talking.push_back(static_cast<int>(lParam));
            return 0;
        });
        m_window.resize(400, 340);
        m_window.show();
        // Empty credentials make the cell log in as a guest, which the fake names guest17.
        m_cell = std::make_unique<CBuddyWnd>(&m_window, QRect(0, 0, 400, 340), "Front", "127.0.0.1",
                                             m_host.Port(), "", "", 7, false, &m_voice);
        // The cell's talking messages go to this parent, which is what m_talking records.
        m_cell->SetParentWindow(m_main.Id());
        ASSERT_TRUE(WaitUntil([&] { return m_cell->LoggedIn(); }));
        // The login's requests are read off here, so later checks of the list start after them.
        m_host.Requests();
    }
    void TearDown() override { m_cell.reset(); }

    CMyCheckButton* TalkButton() const { return dynamic_cast<CMyCheckButton*>(m_cell->Control(2006)); }
    // wParam 0 asks the cell to start talking (voip_start), 1 to stop (voip_stop); lParam is the
    // talk button's id.
    void Switch(int wParam) { platform::SendMessage(m_cell->Id(), CBuddyWnd::kTalkSwitched, wParam, 2006); }
    // Runs the cell's events until the host logged a request beginning with prefix (and its close).
    bool Served(const std::string& prefix) {
        std::vector<std::string> log;
        const bool seen = WaitUntil([&] {
            for (std::string line = m_host.NextLog(std::chrono::milliseconds(20)); !line.empty();
                 line = m_host.NextLog(std::chrono::milliseconds(20)))
                log.push_back(line);
            // The log is read in 20 ms slices until empty, then both lines are looked for in all
            // that was gathered.
            return Has(log, prefix) && Has(log, "closed by");
        });
        m_served.insert(m_served.end(), log.begin(), log.end());
        // On a timeout, the VoIP lines and every line that isn't a close are reported to show how
        // far the exchange got.
        if (!seen)
            for (const std::string& line : log)
                if (line.find("VoIP") != std::string::npos || line.find("closed") == std::string::npos)
                    ADD_FAILURE() << line;
        return seen;
    }

    CamHostFake m_host;
    QObject m_mainObject;
    platform::CMessageWindow m_main;
    std::vector<int> m_talking;
    QWidget m_window;
    CRecordingVoice m_voice;
    std::unique_ptr<CBuddyWnd> m_cell;
    std::vector<std::string> m_served;
};

TEST_F(VoiceTalk, StartRepliesDecideTheCallTheButtonAndTheBox) {
    const struct {
        const char* reply;
        const char* call; // the call placed, "" for none
        int button;       // afterwards
        std::vector<std::string> boxes;
    } cases[] = {
        {"succ=true&port=5000", "PlaceCall 127.0.0.1 5000 gridvue_buddy_wnd_id=7", 1, {}},
        {"SUCC=TRUE&PORT=5001-x", "PlaceCall 127.0.0.1 5001 gridvue_buddy_wnd_id=7", 1, {}},
        {"succ=false&reason=busy", "", 0, {"busy"}},
        {"succ=false&reason=<b>Busy</b>", "", 0, {"<p>&lt;b&gt;busy&lt;/b&gt;</p>"}},
        {"succ=false", "", 0, {}},
        {"succ=true", "", 0, {"Cannot get reomte UDP port"}},
        {"succ=maybe", "", 1, {}},
        {"nothing here", "", 0, {}},
    };
    for (const auto& c : cases) {
        platform::CMessageBoxRecorder boxes;
        ASSERT_TRUE(m_host.Command(std::string("set voip-start ") + c.reply));
        m_voice.calls.clear();
        m_talking.clear();
        // The button is checked first, as a user's click would leave it before the switch arrives.
        TalkButton()->SetCheck(1);
        Switch(0);
        // The start request carries the guest id and the local port that GetCallInfo gave.
        ASSERT_TRUE(Served("GET //VoIP/voip_start.php?UserID=guest17&port=7000")) << c.reply;
        const bool placed =
            std::string(c.call).empty() || WaitUntil([&] { return Has(m_voice.calls, c.call); });
        EXPECT_TRUE(placed) << c.reply;
        WaitUntil(
            [&] { return TalkButton()->GetCheck() == c.button && boxes.Records().size() == c.boxes.size(); },
            5000);
        EXPECT_EQ(TalkButton()->GetCheck(), c.button) << c.reply;
        std::vector<std::string> texts;
        for (const auto& box : boxes.Records()) {
            texts.push_back(box.text);
            EXPECT_EQ(box.caption, "Gridvue");
        }
        EXPECT_EQ(texts, c.boxes) << c.reply;
        if (std::string(c.call).empty()) {
            EXPECT_FALSE(Has(m_voice.calls, "PlaceCall")) << c.reply;
        }
        // Whatever the reply, the cell reports its talking change once, with its id.
        EXPECT_TRUE(WaitUntil([&] { return m_talking == std::vector<int>{7}; })) << c.reply;
    }
}

TEST_F(VoiceTalk, FailedOrOversizedRepliesLeaveTheButtonAsTheUserSetIt) {
    // A reset, a reply too long for the socket and a plain close each end the exchange without a
    // usable reply.
    for (const char* script : {"reset", "oversize", "close"}) {
        platform::CMessageBoxRecorder boxes;
        ASSERT_TRUE(m_host.Command("clear"));
        ASSERT_TRUE(m_host.Command("set talk-button start"));
        ASSERT_TRUE(m_host.Command(std::string("script VoIP/voip_start ") + script));
        m_voice.calls.clear();
        TalkButton()->SetCheck(1);
        Switch(0);
        ASSERT_TRUE(Served("GET //VoIP/voip_start.php")) << script;
        // The next request on the same socket shows the first one's end was taken in.
        ASSERT_TRUE(m_host.Command("clear"));
        ASSERT_TRUE(m_host.Command("set talk-button start"));
        Switch(1);
        ASSERT_TRUE(Served("GET //VoIP/voip_stop.php")) << script;
        // Stopping still hangs up after each of those failures.
        ASSERT_TRUE(WaitUntil([&] { return Has(m_voice.calls, "HangUp"); })) << script;
        EXPECT_FALSE(Has(m_voice.calls, "PlaceCall")) << script;
        EXPECT_TRUE(boxes.Records().empty()) << script;
        // Without a reply the cell doesn't second-guess the user: the button stays as it was set.
        EXPECT_EQ(TalkButton()->GetCheck(), 1) << script;
    }
}

TEST_F(VoiceTalk, StopHangsUpAfterTheReplyAndDisabledVoiceSendsNothing) {
    Switch(1);
    ASSERT_TRUE(Served("GET //VoIP/voip_stop.php?UserID=guest17"));
    // HangUp follows only once the stop reply has come in.
    ASSERT_TRUE(WaitUntil([&] { return Has(m_voice.calls, "HangUp"); }));

    // With voice off, switching still tells the parent but sends no request and makes no voice
    // call.
    m_voice.enabled = false;
    m_voice.calls.clear();
    m_talking.clear();
    Switch(0);
    EXPECT_TRUE(WaitUntil([&] { return m_talking == std::vector<int>{7}; }));
    const std::vector<std::string> requests = m_host.Requests();
    EXPECT_FALSE(Has(requests, "GET //VoIP")) << requests.size();
    EXPECT_TRUE(m_voice.calls.empty());
}

TEST_F(VoiceTalk, TheHostsTalkRequestsStartAndStopAndADisabledButtonHangsUpItsCall) {
    // The host's talk_to_me initiate makes the cell start on its own, with the same request as the
    // button.
    ASSERT_TRUE(m_host.Command("set talk-to-me initiate"));
    ASSERT_TRUE(Served("GET //VoIP/voip_start.php?UserID=guest17&port=7000"));
    ASSERT_TRUE(WaitUntil([&] { return Has(m_voice.calls, "PlaceCall 127.0.0.1 5000"); }));
    ASSERT_TRUE(m_host.Command("set talk-to-me terminate"));
    ASSERT_TRUE(Served("GET //VoIP/voip_stop.php"));
    ASSERT_TRUE(WaitUntil([&] { return Has(m_voice.calls, "HangUp"); }));

    m_voice.calls.clear();
    // A call the service reports as active is what a disabled button must end.
    m_voice.callActive = true;
    ASSERT_TRUE(m_host.Command("set talk-button disabled"));
    ASSERT_TRUE(WaitUntil([&] { return Has(m_voice.calls, "HangUp"); }));
    // The cell asks for the state of its own call by its tag before hanging up.
    EXPECT_TRUE(Has(m_voice.calls, "QueryCallState gridvue_buddy_wnd_id=7"));
    EXPECT_FALSE(m_cell->TalkButtonEnabled());
}

// The status requests say whether this machine can talk (a voice-call service that is on), whatever
// the talk button shows; the host answers as a camera does: the button only for a viewer that can.
TEST(VoiceFlag, StatusRequestsFollowTheVoiceServiceNotTheTalkButton) {
    const struct {
        bool service, on;
        const char* flag; // of the later statuses
        bool allowed;
    } cases[] = {
        {true, true, "True", true},
        {true, false, "False", false},
        {false, false, "False", false},
    };
    for (const auto& c : cases) {
        CamHostFake host;
        ASSERT_TRUE(host.Started());
        // In "follow" mode the fake offers the talk button only to statuses that say
        // voip_enabled=True.
        ASSERT_TRUE(host.Command("set talk-button follow"));
        CRecordingVoice voice;
        voice.enabled = c.on;
        QWidget window;
        window.resize(400, 340);
        window.show();
        // A null voice object stands for a machine without the service.
        CBuddyWnd cell(&window, QRect(0, 0, 400, 340), "Front", "127.0.0.1", host.Port(), "", "", 7, false,
                       c.service ? &voice : nullptr);
        // Three statuses make sure at least two were sent after the cell learned whether the
        // service is on.
        ASSERT_TRUE(WaitUntil([&] { return cell.StatusCount() >= 3; })) << c.flag;
        std::vector<std::string> statuses;
        for (const std::string& line : host.Requests())
            if (line.find("appletvideo.fru") != std::string::npos)
                statuses.push_back(line);
        ASSERT_GE(statuses.size(), 3u);
        // The first goes before the cell knows; every one after says what the service says.
        for (std::size_t i = 1; i < statuses.size(); ++i)
            EXPECT_NE(statuses[i].find(std::string("&voip_enabled=") + c.flag), std::string::npos)
                << statuses[i];
        EXPECT_EQ(cell.TalkAllowed(), c.allowed) << c.flag;
    }
}

// The request socket alone: a refused connection, a request too long to send, and its notifications.
class VoIpSocketWindow {
public:
    VoIpSocketWindow() {
        m_window.Attach(&m_object, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // The handler acts only on the message the requests were given, and keeps the latest
            // positive result of OnSocketMessage as the completed length.
            if (message == 0x1513) {
                ++notifications;
                if (const int n = socket.OnSocketMessage(wParam, lParam); n > 0)
                    complete = n;
            }
            return 0;
        });
    }
    HWND Id() const { return m_window.Id(); }
    CVoIpSocket socket;
    int notifications = 0;
    int complete = 0;

private:
    QObject m_object;
    platform::CMessageWindow m_window;
};

TEST(VoIpSocket, ARefusedConnectionAndAnOverlongRequestGiveNoReply) {
    // Listening and then closing leaves a port that nothing listens on, so connecting is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    VoIpSocketWindow window;
    window.socket.Request("127.0.0.1", port, "GET // HTTP/1.0\r\n\r\n", window.Id(), 0x1513, 0);
    ASSERT_TRUE(WaitUntil([&] { return window.notifications > 0; }));
    // The refusal still notifies the window, but it never reports a completed reply.
    EXPECT_EQ(window.complete, 0);

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int accepted = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++accepted; });
    // A 4096-byte request is too long to send and opens no connection; the 4095-byte one with kind
    // 1 is sent.
    window.socket.Request("127.0.0.1", server.serverPort(), std::string(4096, 'x'), window.Id(), 0x1513, 0);
    window.socket.Request("127.0.0.1", server.serverPort(), std::string(4095, 'x'), window.Id(), 0x1513, 1);
    ASSERT_TRUE(WaitUntil([&] { return accepted >= 1; }));
    // A further 100 ms of events gives a late second connection the chance to be counted.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(accepted, 1);
    // The socket keeps the kind of the request it actually sent.
    EXPECT_EQ(window.socket.Kind(), 1);
}

TEST(VoIpSocket, ReplyValuesEndAtTheirDelimitersAndAreCutAt255Bytes) {
    const struct {
        std::string text, key;
        bool found;
        std::string value;
    } cases[] = {
        {"succ=true&port=5000", "port=", true, "5000"},
        {"succ=false&reason=the-host", "reason=", true, "the"},
        {"a=\"q\"&reason=x\"y", "reason=", true, "x"},
        {"succ=true", "port=", false, ""},
        {"reason=" + std::string(300, 'r'), "reason=", true, std::string(255, 'r')},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(GetVoiceReplyValue(c.text, c.key, value), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

} // namespace
