// The motion check's alarm rules on a scripted tracker and clock, and the alarm senders of the main
// window on the synthetic camera: snapshots mailed to the SMTP fixture and stored on the FTP
// fixture, the FTP password's decoding, a sender that outlives the window, and the disk space
// watch.
#include "camera/AlarmSenders.h"
#include "camera/LumivueWnd.h"
#include "camera/MotionAlarms.h"
#include "common/Buffer.h"
#include "common/Clock.h"
#include "platform/DriveKey.h"
#include "platform/NamedMapping.h"
#include "tests/camera/MainWindowFixture.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"

#include <QJsonArray>

#include <filesystem>

using namespace corvanta::test;

namespace {

using Poll = CMotionAlarms::Poll;

Poll Moving(std::int64_t now, int x = 100) {
    Poll poll;
    poll.trackOk = true;
    poll.status = 1;
    poll.subjectX = x;
    poll.subjectY = 50;
    poll.now = now;
    for (auto& alarm : poll.alarms)
        alarm.enabled = true;
    return poll;
}

Poll Quiet(std::int64_t now) {
    Poll poll = Moving(now);
    poll.status = CMotionAlarms::kNothingMoves;
    return poll;
}

} // namespace

TEST(MotionAlarms, EachAlarmOncePerEpisodeAfterItsDelay) {
    CMotionAlarms alarms;
    auto email = [&](Poll poll) {
        poll.alarms[CMotionAlarms::kEmail].delayEnabled = true;
        poll.alarms[CMotionAlarms::kEmail].delaySeconds = 20;
        return alarms.OnPoll(poll).start[CMotionAlarms::kEmail];
    };
    // The last send time starts at 0: the first moving poll raises it.
    EXPECT_TRUE(email(Moving(1000)));
    EXPECT_FALSE(email(Moving(1030))); // same episode
    EXPECT_FALSE(email(Quiet(1031)));
    EXPECT_FALSE(email(Moving(1015 + 5))); // a new episode, but only 20 s after the send
    EXPECT_TRUE(email(Moving(1021)));      // the delay passed while the motion went on

    // Without a delay: once per episode; sound has no delay at all.
    CMotionAlarms plain;
    Poll poll = Moving(5);
    poll.alarms[CMotionAlarms::kSound].delayEnabled = true;
    poll.alarms[CMotionAlarms::kSound].delaySeconds = 1000;
    CMotionAlarms::Actions first = plain.OnPoll(poll);
    for (bool start : first.start)
        EXPECT_TRUE(start);
    EXPECT_FALSE(plain.OnPoll(Moving(6)).start[CMotionAlarms::kPager]);
    plain.OnPoll(Quiet(7));
    EXPECT_TRUE(plain.OnPoll(Moving(8)).start[CMotionAlarms::kPager]);

    // A closed gate holds an alarm back; reopened in the same episode it goes at the next poll.
    CMotionAlarms gated;
    Poll closed = Moving(1);
    closed.alarms[CMotionAlarms::kFtp].gateOpen = false;
    EXPECT_FALSE(gated.OnPoll(closed).start[CMotionAlarms::kFtp]);
    EXPECT_TRUE(gated.OnPoll(Moving(2)).start[CMotionAlarms::kFtp]);
}

TEST(MotionAlarms, QuietSpellsAndSubjectsAtRest) {
    // With colour re-adjustment, 150 quiet polls call for it; a moving poll starts the count again.
    CMotionAlarms alarms;
    auto quiet = [](bool autoAdjust) {
        Poll poll = Quiet(0);
        poll.autoAdjust = autoAdjust;
        return poll;
    };
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(alarms.OnPoll(quiet(true)).fullAuto);
    Poll moving = Moving(0);
    moving.autoAdjust = true;
    alarms.OnPoll(moving);
    for (int i = 1; i < 150; ++i)
        ASSERT_FALSE(alarms.OnPoll(quiet(true)).fullAuto) << i;
    EXPECT_TRUE(alarms.OnPoll(quiet(true)).fullAuto);
    CMotionAlarms without;
    for (int i = 0; i < 400; ++i)
        ASSERT_FALSE(without.OnPoll(quiet(false)).fullAuto);

    // A subject that stops within 40 pixels, with the head within 20, for 11 polls ends the episode.
    struct {
        int status;
        bool end;
        bool restart;
    } cases[] = {{1, true, true},
                 {CMotionAlarms::kNothingMoves, true, false},
                 {CMotionAlarms::kDetecting, false, false}};
    for (const auto& c : cases) {
        CMotionAlarms rest;
        rest.OnPoll(Moving(0, 400)); // the subject arrives
        for (int i = 0; i < 11; ++i) {
            Poll poll = Moving(0, 400 + (i % 2) * 30);
            poll.status = c.status;
            poll.headX = i % 2 * 15;
            CMotionAlarms::Actions actions = rest.OnPoll(poll);
            EXPECT_EQ(actions.endEpisode, i == 10 && c.end) << c.status << " " << i;
            EXPECT_EQ(actions.restartTracker, i == 10 && c.restart) << c.status << " " << i;
        }
    }
}

namespace {

class AlarmSenders : public MainWindowFixture {
protected:
    void SetUp() override {
        PrepareCamera("cam1", port);
        const std::string video = CameraKey("cam1") + "\\VideoDriver";
        StoreDword(video, "ResolutionX", 160);
        StoreDword(video, "ResolutionY", 120);
    }
    void Set(const std::string& path, const std::string& text) {
        ASSERT_TRUE(app->Settings()->SetString(path, text, 0));
    }
    void Set(const std::string& path, DWORD value) { ASSERT_TRUE(app->Settings()->SetDWord(path, value, 0)); }
    void WaitForFrames() {
        ASSERT_TRUE(window->IsVideoReady());
        ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }));
    }
    static std::string Sealed(const std::string& password, const std::string& user) {
        CBuffer buffer;
        buffer.Append(password);
        buffer.Encrypt(user);
        buffer.Char2Hex();
        return buffer.GetString();
    }
};

} // namespace

TEST_F(AlarmSenders, SnapshotsGoByMailAndToTheFtpServer) {
    SmtpFixture smtp;
    FtpFixture ftp;
    ASSERT_TRUE(smtp.Started());
    ASSERT_TRUE(ftp.Started());
    Start();
    WaitForFrames();
    Set("Alarms\\EmailAlarmAddress", "a@x;b@y");
    Set("Alarms\\EmailAlarmServer", "127.0.0.1");
    Set("Alarms\\EmailAlarmSubject", "Motion");
    Set("Alarms\\EmailAlarmBody", "Seen.");
    Set("Alarms\\EmailAlarmImages", 1);
    EXPECT_EQ(window->EmailAlarmThread(), 1);
    for (const char* recipient : {"RCPT TO: <a@x>", "RCPT TO: <b@y>"}) {
        QJsonObject session = smtp.NextSession();
        QJsonArray commands = session["commands"].toArray();
        ASSERT_GE(commands.size(), 3);
        EXPECT_EQ(commands[1].toString(), "MAIL FROM: <a@x>");
        EXPECT_EQ(commands[2].toString(), recipient);
        std::string data = session["data"].toString().toLatin1().toStdString();
        EXPECT_NE(data.find("To: a@x, b@y, \r\nFrom: a@x\r\n"), std::string::npos);
        EXPECT_NE(data.find("Content-Type: image/jpeg; name=(cam1-00)"), std::string::npos);
    }
    // A server that stalls fails the mail at the reply time limit; the busy flag is free again and
    // the next alarm's mail goes out.
    Set("Alarms\\EmailAlarmAddress", "a@x");
    ASSERT_TRUE(smtp.Rule("stall DOT once"));
    EXPECT_EQ(window->EmailAlarmThread(), 1);
    EXPECT_FALSE(window->EmailGate().IsBusy());
    EXPECT_TRUE(smtp.NextSession()["closed_early"].toBool());
    EXPECT_EQ(window->EmailAlarmThread(), 1);
    EXPECT_FALSE(smtp.NextSession()["closed_early"].toBool());

    // The password as the settings page writes it; the files keep their names on the server.
    std::filesystem::create_directories(ftp.Root() + "/pub");
    Set("Alarms\\FtpAlarmServer", "127.0.0.1");
    Set("Alarms\\FtpAlarmUser", "alarm");
    Set("Alarms\\FtpAlarmPassword", Sealed("secret", "alarm"));
    Set("Alarms\\FtpAlarmDirectory", "pub");
    Set("Alarms\\FtpAlarmImages", 2);
    Set("Alarms\\FtpAlarmNameAsTime", DWORD(0));
    Set("Alarms\\FtpAlarmPassive", 1);
    EXPECT_EQ(window->FtpAlarmThread(), 2);
    for (const char* name : {"/pub/cam1_00.jpg", "/pub/cam1_01.jpg"}) {
        std::string stored = ReadWholeFile(ftp.Root() + name);
        ASSERT_GE(stored.size(), 4u) << name;
        EXPECT_EQ(stored.substr(0, 3), "\xFF\xD8\xFF") << name;
    }
    // Not decodable, or no user to decode with: nothing goes out, nothing is thrown.
    for (auto [user, password] : {std::pair{"alarm", "ZZ"}, std::pair{"", "0A1B"}}) {
        Set("Alarms\\FtpAlarmUser", user);
        Set("Alarms\\FtpAlarmPassword", password);
        EXPECT_EQ(window->FtpAlarmThread(), 0);
    }
    EXPECT_FALSE(window->FtpGate().IsBusy());
    EXPECT_FALSE(window->EmailGate().IsBusy());
}

// A motion alarm's sender still taking its snapshots when the program ends: the end waits its
// bound, then cuts the sender off from the window, and the window and the application go. The
// sender holds only its own object: it stops taking snapshots, still mails (its connection reaches
// the server), and touches nothing of the window (the address sanitizer fails the test at a touch
// of freed memory).
TEST_F(AlarmSenders, ASenderThatOutlivesTheWindowTouchesNothingOfIt) {
    SmtpFixture smtp;
    ASSERT_TRUE(smtp.Started());
    Start();
    WaitForFrames();
    Set("Alarms\\EmailAlarm", 1);
    Set("Alarms\\EmailAlarmAddress", "a@x");
    Set("Alarms\\EmailAlarmServer", "127.0.0.1");
    // Far more snapshots than a test's time allows.
    Set("Alarms\\EmailAlarmImages", 1000000);
    const std::string temp = window->WindowSettings().TempFolder();
    auto snapshots = [&] {
        int count = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator it(temp, error), end; !error && it != end;
             it.increment(error))
            count += it->path().filename().string().rfind("(cam1-", 0) == 0 ? 1 : 0;
        return count;
    };
    CAlarmSenders& alarms = window->Alarms();
    const std::weak_ptr<CAlarmSenders> held = alarms.weak_from_this();
    Poll moving = Moving(TheClock().NowSeconds());
    ASSERT_TRUE(alarms.CheckMotionAlarms(moving).start[CMotionAlarms::kEmail]);
    ASSERT_TRUE(WaitFor([&] { return snapshots() >= 2; }));
    EXPECT_FALSE(alarms.Stop(0));
    Stop();
    EXPECT_FALSE(smtp.NextSession().isEmpty());
    EXPECT_TRUE(WaitFor([&] { return held.expired(); }));
}

TEST_F(AlarmSenders, TheSpaceWarningComesOnTheThirdFailedCheckAndGoesOnAGoodOne) {
    Start();
    // The panel has written no free-space record: an absolute folder counts as short of space.
    Set("Capture\\Motion\\Directory", DataRoot() + "/motion");
    Set("Capture\\Stillness\\Directory", DataRoot() + "/stillness");
    while (window->LowSpaceCount() < 2) {
        window->CheckStatus();
        EXPECT_FALSE(window->IsNoSpaceDialogShown());
    }
    window->CheckStatus();
    EXPECT_TRUE(window->IsNoSpaceDialogShown());
    window->CheckStatus();
    EXPECT_TRUE(window->IsNoSpaceDialogShown());
    // Relative folders are never tested: both have room.
    Set("Capture\\Motion\\Directory", "motion");
    Set("Capture\\Stillness\\Directory", "stillness");
    window->CheckStatus();
    EXPECT_FALSE(window->IsNoSpaceDialogShown());
    EXPECT_EQ(window->LowSpaceCount(), 0);
}

// Each check looks at both archives' drives, whatever the other's state: the motion archive stops
// writing on a drive marked low and writes again once it recovered, also while the stillness
// archive's drive is low.
TEST_F(AlarmSenders, EachSpaceCheckSetsBothArchivesWritingFromTheirOwnDrives) {
    Start();
    const std::string motion = DataRoot() + "/motion";
    std::filesystem::create_directories(motion);
    bool needsPair = false;
    const BYTE key = platform::DriveKey(motion, needsPair);
    // The stillness archive lies on another local file system, which the record gives no pair:
    // short of space at every check.
    std::string stillness;
    for (const auto& system : platform::MountedFileSystems())
        if (system.local && system.key != 0 && system.key != key && stillness.empty())
            stillness = (system.mountPoint == "/" ? "" : system.mountPoint) + "/corvanta-stillness";
    if (!needsPair || key == 0 || stillness.empty())
        GTEST_SKIP() << "needs two local file systems, the data root on one of them";
    platform::CNamedMapping block;
    ASSERT_EQ(block.Open("{FDA5D270-41D3-4cb5-9FAF-11D4D04D589F}", sizeof(FreeSpaceBlock)), ERROR_SUCCESS);
    BYTE* pairs = static_cast<FreeSpaceBlock*>(block.Data())->pairs;
    pairs[0] = key;
    Set("Capture\\Stillness\\Directory", stillness);
    Set("Capture\\Motion\\Directory", motion);
    for (BYTE low : {1, 0, 1}) {
        pairs[1] = low;
        window->CheckStatus();
        EXPECT_EQ(window->IsWritingAllowed(0), low ? FALSE : TRUE) << int(low);
        EXPECT_GT(window->LowSpaceCount(), 0);
    }
}

TEST_F(AlarmSenders, APagerCallReportsToItsOwnWindowNotToTheMainWindow) {
    PtyModem modem;
    ASSERT_FALSE(modem.Path().empty());
    SetTelephonyPorts(modem.Path());
    setenv("CORVANTA_MODEM_REPLY_MS", "1500", 1);
    Start();
    ASSERT_NE(window->GetDisplayWindow(), nullptr);
    const float zoom = window->GetDisplayWindow()->GetZoomFactor();
    ASSERT_TRUE(modem.Script("CONNECT"));
    Set("Alarms\\PagerAlarmPhoneNumber", "1");
    EXPECT_EQ(window->PagerAlarmThread(), 1);
    EXPECT_EQ(modem.Commands(), (std::vector<std::string>{"cmd ATD1", "cmd ATH"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->GetDisplayWindow()->GetZoomFactor(), zoom);
    EXPECT_FALSE(window->PagerGate().IsBusy());
    // An empty number: nothing reaches the modem.
    Set("Alarms\\PagerAlarmPhoneNumber", "");
    EXPECT_EQ(window->PagerAlarmThread(), 1);
    EXPECT_TRUE(modem.Commands().empty());
}
