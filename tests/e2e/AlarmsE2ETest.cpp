// The motion alarms of the whole camera: lumivue under camera-host, in motion detection on the
// synthetic camera's moving squares, mails snapshots to the SMTP fixture and stores one on the FTP
// fixture. The head stays still (no fixate); the head service only answers.
// One square covers about 2 % of the picture, less than the changed share that counts as "much
// moves" at the stored threshold, so the alarm comes the other way: the detector settles for a
// second, finds the square as a mover and hands it over once it has travelled far enough (a fifth of
// the picture), which the square's swing does within its 6 s period.
#include "common/Buffer.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <filesystem>
#include <iterator>

using namespace corvanta::test;

namespace {

const std::string kSceneKey = "Software\\Corvanta\\Capturio\\Synthetic\\0";

// The FTP password as the settings page writes it: hex of its Blowfish form under the user name.
std::string Sealed(const std::string& password, const std::string& user) {
    CBuffer buffer;
    buffer.Append(password);
    buffer.Encrypt(user);
    buffer.Char2Hex();
    return buffer.GetString();
}

bool IsJpeg(const std::string& bytes) {
    return bytes.size() > 4 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0 &&
           bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
}

} // namespace

TEST(AlarmsE2E, MovingShapesMailASnapshotAndStoreOneOnTheFtpServer) {
    SmtpFixture smtp;
    FtpFixture ftp;
    ASSERT_TRUE(smtp.Started());
    ASSERT_TRUE(ftp.Started());
    std::filesystem::create_directories(ftp.Root() + "/pub");
    HeadService service({"--heads", "1", "--speed", "60"});
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);

    // Moving squares only: the subject is far out of view.
    StoreString(kSceneKey, "Subject", "60,0");
    StoreString(kSceneKey, "Drift", "0,0");
    StoreString(kSceneKey, "Discs", "");
    StoreDword(kSceneKey, "Shapes", 1);
    StoreDword(kSceneKey, "Head", 0);
    const std::string camera = CameraKey("cam1");
    StoreDword(camera + "\\VideoDriver", "ResolutionX", 176);
    StoreDword(camera + "\\VideoDriver", "ResolutionY", 144);
    StoreDword(camera + "\\Tracking", "TrackingMode", 6);
    const std::string alarms = camera + "\\Alarms";
    StoreDword(alarms, "EmailAlarm", 1);
    StoreString(alarms, "EmailAlarmAddress", "guard@example.org");
    StoreString(alarms, "EmailAlarmServer", "127.0.0.1");
    StoreString(alarms, "EmailAlarmSubject", "Motion");
    StoreString(alarms, "EmailAlarmBody", "Something moves.");
    StoreDword(alarms, "EmailAlarmImages", 1);
    StoreDword(alarms, "FtpAlarm", 1);
    StoreString(alarms, "FtpAlarmServer", "127.0.0.1");
    StoreString(alarms, "FtpAlarmUser", "alarm");
    StoreString(alarms, "FtpAlarmPassword", Sealed("secret", "alarm"));
    StoreString(alarms, "FtpAlarmDirectory", "pub");
    StoreDword(alarms, "FtpAlarmImages", 1);
    StoreDword(alarms, "FtpAlarmPassive", 1);
    StoreDword(alarms, "FtpAlarmNameAsTime", 0);

    Host host("cam1");
    ASSERT_TRUE(host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));

    const QJsonObject session = smtp.NextSession(std::chrono::seconds(90));
    const QJsonArray commands = session["commands"].toArray();
    ASSERT_GE(commands.size(), 3) << "no mail came";
    EXPECT_EQ(commands[1].toString(), "MAIL FROM: <guard@example.org>");
    EXPECT_EQ(commands[2].toString(), "RCPT TO: <guard@example.org>");
    const std::string data = session["data"].toString().toLatin1().toStdString();
    EXPECT_NE(data.find("Subject: Motion\r\n"), std::string::npos);
    // The snapshot: a whole JPEG in the part's base64.
    const std::size_t part = data.find("Content-Type: image/jpeg; name=(cam1-00)");
    ASSERT_NE(part, std::string::npos);
    const std::size_t begin = data.find("\r\n\r\n", part);
    const std::size_t end = data.find("\r\n--#BOUNDARY#", begin);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(IsJpeg(
        QByteArray::fromBase64(QByteArray::fromStdString(data.substr(begin, end - begin))).toStdString()));

    ASSERT_FALSE(ftp.LogUntil("STOR", std::chrono::seconds(60)).empty()) << "nothing stored";
    // One picture, under the instance's name, complete once the server has it.
    EXPECT_TRUE(WaitFor([&] { return IsJpeg(ReadWholeFile(ftp.Root() + "/pub/cam1_00.jpg")); }, 30000));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ftp.Root() + "/pub"),
                            std::filesystem::directory_iterator()),
              1);

    host.Ctl({"send", "8"});
    EXPECT_TRUE(host.WaitLine("lumivue ended with code 0", std::chrono::seconds(30)));
}
