/*
 * Tests the SMTP mailer's base64 and quoted-printable encoders, its extension-to-content-type
 * lookup, and SendEmailMessage against a local SmtpFixture server that records each connection's
 * commands and DATA text. Each test starts its own fixture and may install a one-shot rule that
 * fails, splits or stalls one reply. It then reads the recorded sessions with NextSession in the
 * order the fixture reports them, so the assertions follow that order. When message boxes are
 * checked, a CMessageBoxRecorder captures their text instead of showing them.
 */
#include "recording/SmtpMailer.h"

#include "platform/MessageBox.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace corvanta::test;

namespace {

// Fills the file with bytes i*7+1 (1, 8, 15, ...) so its contents vary. Sizes 57 and 58 are chosen
// to fill exactly one 76-character base64 line, or to spill one byte past it.
std::string WriteBytes(const std::string& name, std::size_t size) {
    std::string path = DataRoot() + "/" + name;
    std::ofstream file(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i)
        file.put(static_cast<char>(i * 7 + 1));
    return path;
}

// A session without a "commands" array gives an empty vector, which the callers check with size or
// empty.
std::vector<std::string> Commands(const QJsonObject& session) {
    std::vector<std::string> commands;
    for (const auto& value : session["commands"].toArray())
        commands.push_back(value.toString().toStdString());
    return commands;
}

// Latin-1 maps each character to one byte, so high bytes such as 0xE9 compare as they were sent.
std::string Data(const QJsonObject& session) {
    return session["data"].toString().toLatin1().toStdString();
}

bool Has(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The commands of the next two sessions that end, the one that is first's before the other: the
// fixture serves each connection on a thread of its own, so two that end together (a failed attempt
// and the retry right after it) are reported in either order.
using Session = std::vector<std::string>;
std::pair<Session, Session> TwoSessions(SmtpFixture& smtp, const std::function<bool(const Session&)>& first) {
    Session a = Commands(smtp.NextSession());
    Session b = Commands(smtp.NextSession());
    // The sessions are swapped only when the predicate picks b alone. If both or neither match,
    // the reported order is kept.
    if (!first(a) && first(b))
        std::swap(a, b);
    return {a, b};
}

// Undoes quoted-printable soft breaks and escapes.
std::string DecodeQuotedPrintable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A soft break "=\r\n" marks a wrapped line and adds nothing to the output.
        if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else if (text[i] == '=' && i + 2 < text.size()) {
            // The two hex digits become one byte, for example "=3D" gives '=' and "=20" gives a
            // space.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The sender is the text before the first ';', so "a@x;b@y" gives "a@x". Without a ';', find
// returns npos and the whole address is used. The server is loopback, where the fixture listens.
CEmailMessage Message(const std::string& to) {
    CEmailMessage message;
    message.m_server = "127.0.0.1";
    message.m_to = to;
    message.m_from = to.substr(0, to.find(';'));
    message.m_subject = "Motion";
    message.m_body = "Something moved.";
    return message;
}

} // namespace

TEST(SmtpMailerTest, EncodingsAndContentTypes) {
    std::string fiftySeven(57, 'x');
    std::string encoded = Base64Encode(fiftySeven, true);
    // 57 bytes encode to exactly 76 characters, and wrapping adds one CRLF, for 78 in all.
    EXPECT_EQ(encoded.size(), 78u);
    EXPECT_EQ(encoded.substr(76), "\r\n");
    encoded = Base64Encode(fiftySeven + "y", true);
    EXPECT_EQ(encoded.substr(76, 2), "\r\n");
    // The 58th byte 'y' starts a new line on its own and is padded to "eQ==".
    EXPECT_EQ(encoded.substr(78), "eQ==");
    // With wrapping off, no CRLF is added.
    EXPECT_EQ(Base64Encode("user", false), "dXNlcg==");

    // ".JPG" matches ".jpg" but ".z" does not match ".Z", so case matters for some extensions.
    // Unknown extensions return FALSE but still set octet-stream.
    struct {
        const char* extension;
        const char* type;
        BOOL known;
    } cases[] = {{".JPG", "image/jpeg", TRUE},           {".jpe", "image/jpeg", TRUE},
                 {".Z", "application/compress", TRUE},   {".z", "application/octet-stream", FALSE},
                 {".cpp", "text/plain", TRUE},           {".xyz", "application/octet-stream", FALSE},
                 {"", "application/octet-stream", FALSE}};
    for (const auto& c : cases) {
        std::string type;
        EXPECT_EQ(ContentTypeFromExtension(c.extension, type), c.known) << c.extension;
        EXPECT_EQ(type, c.type) << c.extension;
    }

    // The body mixes a trailing space before a bare LF, a lone dot line, a line starting with a
    // dot, a 100-character line that needs soft breaks, and a non-ASCII byte.
    std::string body = "a=b \n.\n..x\r\n" + std::string(100, 'k') + "\xe9";
    std::string wire = EncodeMailBody(body);
    // No encoded line may exceed 76 characters before its CRLF.
    for (std::size_t start = 0, end; (end = wire.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 76u);
    // '=' becomes =3D, the trailing space becomes =20, LF becomes CRLF, and a leading dot is
    // doubled.
    EXPECT_NE(wire.find("a=3Db=20\r\n..\r\n...x\r\n"), std::string::npos) << wire;
    // What the receiver reads after undoing the dot-stuffing.
    std::string received;
    for (std::size_t start = 0; start < wire.size();) {
        auto end = wire.find("\r\n", start);
        std::string line = wire.substr(start, end == std::string::npos ? std::string::npos : end - start + 2);
        // Each line keeps its CRLF, so it is never empty and line[0] is valid.
        received += line[0] == '.' ? line.substr(1) : line;
        start = end == std::string::npos ? wire.size() : end + 2;
    }
    // Decoding restores the body with CRLF line ends, which shows the encoding loses nothing.
    EXPECT_EQ(DecodeQuotedPrintable(received), "a=b \r\n.\r\n..x\r\n" + std::string(100, 'k') + "\xe9");
}

TEST(SmtpMailerTest, OneConnectionPerRecipientAndTheMessageAsSent) {
    SmtpFixture smtp;
    ASSERT_TRUE(smtp.Started());
    CEmailMessage message = Message("a@x;b@y");
    message.m_bcc = "c@z";
    message.m_body = "first\n.\nlast";
    std::string jpg = WriteBytes("snap.JPG", 57);
    std::string z = WriteBytes("pack.Z", 58);
    std::string other = WriteBytes("notes.xyz", 3);
    message.m_attachments = jpg + ";" + z + ";" + other;
    // With To "a@x;b@y" and Bcc "c@z", three recipients are expected, one session each.
    ASSERT_TRUE(SendEmailMessage(message, FALSE));

    const char* recipients[] = {"RCPT TO: <a@x>", "RCPT TO: <b@y>", "RCPT TO: <c@z>"};
    for (const char* recipient : recipients) {
        QJsonObject session = smtp.NextSession();
        std::vector<std::string> commands = Commands(session);
        ASSERT_EQ(commands.size(), 5u) << recipient;
        EXPECT_EQ(commands[0], "HELO 127.0.0.1");
        EXPECT_EQ(commands[1], "MAIL FROM: <a@x>");
        EXPECT_EQ(commands[2], recipient);
        EXPECT_EQ(commands[3], "DATA");
        EXPECT_EQ(commands[4], "QUIT");
        std::string data = Data(session);
        // The To header joins m_to with ", " and keeps a trailing separator. The Bcc address
        // appears nowhere in the data.
        EXPECT_NE(data.find("\r\nTo: a@x, b@y, \r\nFrom: a@x\r\n"), std::string::npos);
        EXPECT_EQ(data.find("c@z"), std::string::npos);
        EXPECT_NE(data.find("Content-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n"), std::string::npos);
        EXPECT_NE(data.find("quoted-printable\r\n\r\nfirst\r\n.\r\nlast"), std::string::npos);
        EXPECT_NE(data.find("Content-Type: image/jpeg; name=snap.JPG\r\n"), std::string::npos);
        EXPECT_NE(data.find("Content-Type: application/compress; name=pack.Z\r\n"), std::string::npos);
        EXPECT_NE(data.find("Content-Type: application/octet-stream; name=notes.xyz\r\n"), std::string::npos);
        // The expected attachment text is built with the same encoder, so this checks placement,
        // not the encoding.
        std::string jpgBase64 = Base64Encode(ReadWholeFile(jpg), true);
        std::string zBase64 = Base64Encode(ReadWholeFile(z), true);
        EXPECT_NE(data.find("filename=snap.JPG\r\n\r\n" + jpgBase64 + "\r\n\r\n--#BOUNDARY#"),
                  std::string::npos);
        EXPECT_NE(data.find("filename=pack.Z\r\n\r\n" + zBase64 + "\r\n\r\n--#BOUNDARY#"), std::string::npos);
        // The message ends with the closing boundary "--#BOUNDARY#--", 18 characters including its
        // CRLFs.
        EXPECT_EQ(data.substr(data.size() - 18), "\r\n--#BOUNDARY#--\r\n");
    }
}

TEST(SmtpMailerTest, AFailedStepEndsItsConnectionOnlyAndIsShown) {
    SmtpFixture smtp;
    ASSERT_TRUE(smtp.Started());
    platform::CMessageBoxRecorder boxes;
    ASSERT_TRUE(smtp.Rule("fail RCPT 550 once"));
    // One refused RCPT makes the whole send return FALSE, even though b@y is still delivered on
    // its own connection.
    EXPECT_FALSE(SendEmailMessage(Message("a@x;b@y"), TRUE));
    auto [failed, served] = TwoSessions(smtp, [](const Session& c) { return Has(c, "RSET"); });
    ASSERT_GE(failed.size(), 5u);
    // The failed connection sends RSET and then QUIT instead of dropping.
    EXPECT_EQ(failed[failed.size() - 2], "RSET");
    EXPECT_EQ(failed.back(), "QUIT");
    EXPECT_TRUE(Has(served, "RCPT TO: <b@y>"));
    EXPECT_EQ(served.back(), "QUIT");
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Error:  Failed to Recv 250 after sending RCPT TO");

    // A reply in two pieces is read to its final line; missing attachments and an unknown server fail.
    ASSERT_TRUE(smtp.Rule("split HELO once"));
    EXPECT_TRUE(SendEmailMessage(Message("a@x"), FALSE));
    EXPECT_EQ(Commands(smtp.NextSession()).back(), "QUIT");
    CEmailMessage missing = Message("a@x");
    missing.m_attachments = DataRoot() + "/none.jpg;";
    EXPECT_FALSE(SendEmailMessage(missing, TRUE));
    // The missing-attachment attempt still shows up as a session, and it is taken here.
    smtp.NextSession();
    EXPECT_EQ(boxes.Records().back().text, "Error:  Failed to attachment_file_item");
    CEmailMessage unknown = Message("a@x");
    // The .invalid top-level domain never resolves.
    unknown.m_server = "no-such-host.invalid";
    EXPECT_FALSE(SendEmailMessage(unknown, TRUE));
    EXPECT_EQ(boxes.Records().back().text, "Error:  hostent *mailhost = 0");
}

TEST(SmtpMailerTest, AStalledServerFailsAtTheTimeLimitAndTheNextMailGoesOut) {
    SmtpFixture smtp;
    ASSERT_TRUE(smtp.Started());
    // The server goes quiet after the end-of-data dot. The first send must give up, and the second
    // must go through on a fresh connection.
    ASSERT_TRUE(smtp.Rule("stall DOT once"));
    EXPECT_FALSE(SendEmailMessage(Message("a@x"), FALSE));
    EXPECT_TRUE(SendEmailMessage(Message("a@x"), FALSE));
}

TEST(SmtpMailerTest, InjectedLinesAndPasswordsNeverReachTheServer) {
    SmtpFixture smtp;
    ASSERT_TRUE(smtp.Started());
    CEmailMessage injected = Message("a@x");
    // A CRLF in the subject or in an address makes the send fail before any of that text is sent.
    injected.m_subject = "hi\r\nBcc: victim@y";
    EXPECT_FALSE(SendEmailMessage(injected, FALSE));
    CEmailMessage address = Message("a@x\r\nRCPT TO: <victim@y>");
    EXPECT_FALSE(SendEmailMessage(address, FALSE));

    // The silent attempt fails; the greeting then refuses to send the password in the clear.
    platform::CMessageBoxRecorder boxes;
    CEmailMessage withPassword = Message("a@x");
    withPassword.m_authUser = "user";
    withPassword.m_authPassword = "secret";
    // 530 is the SMTP reply for authentication required. It is refused once, on the first MAIL.
    ASSERT_TRUE(smtp.Rule("fail MAIL 530 once"));
    EXPECT_FALSE(SendEmailMessage(withPassword, TRUE));
    // The first two sessions the server saw are the silent attempt and the greeted one: nothing of
    // the injected messages.
    auto [silent, greeted] =
        TwoSessions(smtp, [](const Session& c) { return !c.empty() && c[0] == "MAIL FROM: <a@x>"; });
    ASSERT_FALSE(silent.empty());
    EXPECT_EQ(silent[0], "MAIL FROM: <a@x>");
    ASSERT_FALSE(greeted.empty());
    EXPECT_EQ(greeted[0], "EHLO 127.0.0.1");
    // The password is never offered, because no AUTH command appears in the greeted session.
    for (const std::string& command : greeted)
        EXPECT_EQ(command.find("AUTH"), std::string::npos);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Error:  Failed to send AUTH LOGIN");
}
