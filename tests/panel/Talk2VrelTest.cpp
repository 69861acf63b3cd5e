// The camera host protocol against the scripted camera host: logins, status, frames, control and
// viewpoints, with the replies a host may send.

#include "panel/Talk2Vrel.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using corvanta::test::CamHostFake;

namespace {

// Each test gets a new scripted host and a protocol object aimed at it on loopback; most checks
// compare the host's recorded request list with what the protocol should have sent.
class Talk2Vrel : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so a fake that never started can't show up as
        // a protocol failure.
        ASSERT_TRUE(m_host.Started());
        m_talk.SetAddress("127.0.0.1", m_host.Port());
    }
    // The body the fake answers for requests beginning with prefix.
    void Body(const std::string& prefix, const std::string& body) {
        // Clearing first drops the previous case's script, so only this body can answer the next
        // request.
        ASSERT_TRUE(m_host.Command("clear"));
        // The body goes over hex-encoded so that spaces, ampersands and control bytes in it can't
        // break the space-separated command.
        ASSERT_TRUE(m_host.Command("script " + prefix + " body " + CamHostFake::Hex(body)));
    }
    CamHostFake m_host;
    CTalk2Vrel m_talk;
};

} // namespace

// Login takes two requests: a GET for the nonce page, then a POST whose password field carries a
// digest instead of the password.
TEST_F(Talk2Vrel, LoginSendsOnlyTheDigestAndSetsTheFlagsOfTheGroup) {
    ASSERT_TRUE(m_host.Command("account ann secret admin"));
    m_talk.m_userName = "ann";
    m_talk.m_password = "secret";
    EXPECT_EQ(m_talk.Login(), 1);
    // The exact POST is pinned, so any change in how the digest or the form fields are built fails
    // here; the clear password never appears in either request.
    EXPECT_EQ(m_host.Requests(),
              (std::vector<std::string>{"GET //applet/applet/appletlogin.md5var.html",
                                        "POST /login.php3 whichbutton=RemoteControl&userID=ann&password="
                                        "c62594e82fb6eea3c99400a28b98530e&filler=1"}));
    EXPECT_STREQ(m_talk.m_userId, "ann");
    // The session comes from the fake's login reply and is sent back later with frame requests.
    EXPECT_STREQ(m_talk.m_session, "77");
    EXPECT_EQ(m_talk.m_admin, 1);
    EXPECT_EQ(m_talk.m_track, 1);

    struct Case {
        const char* group;
        int admin;
        int track;
    };
    // Each group maps to a flag pair: "see" sets neither flag, "track" only tracking, "admin"
    // both.
    for (const Case& c : {Case{"see", 0, 0}, Case{"track", 0, 1}, Case{"admin", 1, 1}}) {
        ASSERT_TRUE(m_host.Command(std::string("account bob pw ") + c.group));
        m_talk.m_userName = "bob";
        m_talk.m_password = "pw";
        EXPECT_EQ(m_talk.Login(), 1) << c.group;
        EXPECT_EQ(m_talk.m_admin, c.admin) << c.group;
        EXPECT_EQ(m_talk.m_track, c.track) << c.group;
    }
    // A refused login returns 0, unlike the -1 of a failed request.
    m_talk.m_password = "wrong";
    EXPECT_EQ(m_talk.Login(), 0);
    EXPECT_EQ(m_talk.m_admin, 1); // flags change only on a successful login
}

// When the nonce can't be fetched, Login stops with -1 before the POST, so no credentials are
// sent.
TEST_F(Talk2Vrel, LoginWithoutANonceSendsNoPost) {
    ASSERT_TRUE(m_host.Command("set md5var fail"));
    m_talk.m_userName = "ann";
    m_talk.m_password = "secret";
    EXPECT_EQ(m_talk.Login(), -1);
    EXPECT_EQ(m_host.Requests(), std::vector<std::string>{"GET //applet/applet/appletlogin.md5var.html"});
    // A nonce too long for its buffer is no nonce.
    ASSERT_TRUE(m_host.Command("set md5var " + std::string(256, '7')));
    EXPECT_EQ(m_talk.Login(), -1);
    // 255 characters is the longest nonce taken: GetMd5Var accepts it and copies it whole.
    ASSERT_TRUE(m_host.Command("set md5var " + std::string(255, '7')));
    char md5var[CTalk2Vrel::kMd5VarSize];
    EXPECT_EQ(m_talk.GetMd5Var(md5var), 1);
    EXPECT_EQ(std::strlen(md5var), 255u);
}

TEST_F(Talk2Vrel, GuestLoginNeedsAllThreeCredentialsWithinTheirBuffers) {
    struct Case {
        const char* settings;
        int result;
    };
    // Guest login needs the guest switch on and the user id, session and the third value present;
    // each case removes one, and "long" makes the user id 255 characters.
    const Case cases[] = {
        {"set guests on", 1},
        {"set guests off", 0},
        {"set keys missing", 0},
        {"set keys long", 0}, // a 255-character user id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ASSERT_TRUE(m_host.Command("clear"));
        ASSERT_TRUE(m_host.Command(c.settings));
        // Zeroing the id keeps a previous case's "guest17" from satisfying this case's checks.
        std::memset(m_talk.m_userId, 0, sizeof m_talk.m_userId);
        EXPECT_EQ(m_talk.GuestLogin(), c.result);
        if (c.result == 1) {
            EXPECT_STREQ(m_talk.m_userId, "guest17");
        }
        // Whatever the reply, the stored id stays terminated inside its buffer; for the "long"
        // case that means the 255-character id was not copied in.
        EXPECT_LT(std::strlen(m_talk.m_userId), sizeof m_talk.m_userId);
    }
    // No host: no reply.
    m_talk.SetAddress("127.0.0.1", 65536);
    // A port past 65535 can't be reached, so no reply comes back: -1, as opposed to 0 for a
    // refusal.
    EXPECT_EQ(m_talk.GuestLogin(), -1);
}

TEST_F(Talk2Vrel, TheRemoteAccessAddressIsLookedUpBeforeEachLogin) {
    m_talk.SetRemoteAccessService({"localhost", m_host.Port()});
    // The address names the service, so SetAddress lowercases it into m_remoteAccess; the last
    // path part, "bob", becomes the user id of the lookup.
    m_talk.SetAddress("LocalHost/Cams/Bob/", m_host.Port());
    EXPECT_EQ(m_talk.m_remoteAccess, "localhost/cams/bob/");
    // The fake's lookup answers with loopback, which becomes the host used for the login.
    ASSERT_TRUE(m_host.Command("set ip 127.0.0.1"));
    EXPECT_EQ(m_talk.GuestLogin(), 1);
    // The lookup carries the user id and the port and goes out before the login request.
    const std::string lookup = "GET //check_ip.php?user_id=bob&port=" + std::to_string(m_host.Port());
    EXPECT_EQ(m_host.Requests(),
              (std::vector<std::string>{lookup, "GET //applet/applet/appletlogin.login.something"}));

    // A failed lookup still applies its address and message.
    ASSERT_TRUE(m_host.Command("set checkip fail"));
    ASSERT_TRUE(m_host.Command("set ip 127.0.0.2"));
    // -2 marks a failed lookup; no login request follows, yet the address and message from the
    // failed reply are stored.
    EXPECT_EQ(m_talk.GuestLogin(), -2);
    EXPECT_EQ(m_talk.m_host, "127.0.0.2");
    EXPECT_EQ(m_talk.m_errorMessage, "no such user");
    EXPECT_EQ(m_host.Requests(), std::vector<std::string>{lookup});

    // An address without the service's name, or no service configured: no lookup.
    m_talk.SetAddress("127.0.0.1", m_host.Port());
    EXPECT_EQ(m_talk.GuestLogin(), 1);
    m_talk.SetRemoteAccessService({});
    // With no service configured, even a name-like address is taken literally as the host.
    m_talk.SetAddress("anything/bob", m_host.Port());
    EXPECT_TRUE(m_talk.m_remoteAccess.empty());
    EXPECT_EQ(m_talk.m_host, "anything/bob");
}

TEST_F(Talk2Vrel, StatusReadsItsKeysInOrder) {
    // 9 is a sentinel that no reply produces, so a 9 afterwards shows the output was not written.
    int talkToMe = 9, talkButton = 9;
    ASSERT_TRUE(m_host.Command("set rate 15"));
    // The third argument picks voip_enabled=True or False in the query, as the two requests
    // checked below show.
    EXPECT_EQ(m_talk.GetStatus(&talkToMe, &talkButton, true), 1);
    EXPECT_EQ(m_talk.m_frameRate, 15);
    EXPECT_EQ(m_talk.m_enabled, 1);
    EXPECT_EQ(m_talk.m_talk, 0);
    EXPECT_EQ(talkToMe, 0);
    EXPECT_EQ(talkButton, -1);
    m_talk.m_userName = "ann";
    // Null outputs are accepted; the user name goes into the query as userID.
    m_talk.GetStatus(nullptr, nullptr, false);
    EXPECT_EQ(m_host.Requests(),
              (std::vector<std::string>{
                  "GET //image/video/skeyravideo/appletvideo.fru?userID=&voip_enabled=True",
                  "GET //image/video/skeyravideo/appletvideo.fru?userID=ann&voip_enabled=False"}));

    struct Case {
        const char* body;
        int result;
        int mode;
        int talkToMe;
        int talkButton;
    };
    // Tracking "color" gives mode 1 and "motion" mode 2, while an unknown word keeps the previous
    // mode (1). initiate or start give 1, terminate -1, and an absent talk key 0. With tracking
    // absent, reading stops there: result 0, mode still 2, both outputs left at 9.
    const Case cases[] = {
        {"enable=yes&talk=yes&FrameRate=3&users=2&timeout=9&tracking=color&talk_to_me=initiate&"
         "talk_button_action=start",
         1, 1, 1, 1},
        {"enable=yes&talk=yes&FrameRate=3&users=2&timeout=9&tracking=weird&talk_to_me=terminate", 1, 1, -1,
         0},
        {"enable=yes&talk=yes&FrameRate=4&users=2&timeout=9&tracking=motion", 1, 2, 0, 0},
        {"enable=yes&talk=yes&FrameRate=7&users=2&timeout=9", 0, 2, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Body("/", c.body);
        talkToMe = talkButton = 9;
        EXPECT_EQ(m_talk.GetStatus(&talkToMe, &talkButton, false), c.result);
        EXPECT_EQ(m_talk.m_trackingMode, c.mode);
        EXPECT_EQ(talkToMe, c.talkToMe);
        EXPECT_EQ(talkButton, c.talkButton);
        // The timeout comes before the tracking key in the reply, so it is stored in every case,
        // including the one that fails.
        EXPECT_EQ(m_talk.m_timeout, 9);
    }
    // Keys are stored one by one as they are read, so the last case keeps its frame rate although
    // the tracking key it lacks made the call fail.
    EXPECT_EQ(m_talk.m_frameRate, 7); // stored before the missing key
}

TEST_F(Talk2Vrel, FramesAreCopiedWholeOrNotAtAll) {
    ASSERT_TRUE(m_host.Command("set guests on"));
    ASSERT_EQ(m_talk.GuestLogin(), 1);
    // 3 << 20 is 3,145,728 bytes, room enough for the 955,501-byte frame.
    std::vector<char> frame(3 << 20);
    std::mutex lock;
    ASSERT_TRUE(m_host.Command("set frame 955501"));
    EXPECT_EQ(m_talk.GetFrame(frame.data(), static_cast<int>(frame.size()), lock), 955501);
    // The first byte is the start of the JPEG start marker and the last, at index 955,500, the
    // second byte of its end marker: the frame arrived whole and in place.
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(frame[955500]), 0xD9);
    // The frame request carries the guest id and the session the login stored.
    EXPECT_EQ(m_host.Requests().back(),
              "GET //image/video/skeyravideo/appletvideo.jpg?userID=guest17&session=77&ver=3.0");

    // A frame that doesn't fit returns 0 and nothing partial is copied.
    EXPECT_EQ(m_talk.GetFrame(frame.data(), 1000, lock), 0); // longer than the destination
    EXPECT_EQ(m_talk.GetFrame(nullptr, 0, lock), 0);
    ASSERT_TRUE(m_host.Command("script /image oversize"));
    EXPECT_EQ(m_talk.GetFrame(frame.data(), static_cast<int>(frame.size()), lock), 0);
    ASSERT_TRUE(m_host.Command("clear"));
    // A reset connection is a failed receive: -1, not the 0 of a frame that wasn't taken.
    ASSERT_TRUE(m_host.Command("script /image reset"));
    EXPECT_EQ(m_talk.GetFrame(frame.data(), static_cast<int>(frame.size()), lock), -1);
}

// A frame cut short (the host closed early, with or without the length in its head, or sent a JPEG
// without its end) is no frame: a result of its own, not a failed receive's -1, and the buffer keeps
// the last good frame.
// A whole frame is taken with or without a length, also with a line end or zero bytes after it.
TEST_F(Talk2Vrel, AFrameCutShortIsNoFrameAndLeavesTheLastOne) {
    ASSERT_TRUE(m_host.Command("set guests on"));
    ASSERT_EQ(m_talk.GuestLogin(), 1);
    // The test JPEG is 3006 bytes: 4 head bytes, 3000 filler bytes from 1 to 97 (never 0xFF, so no
    // false end marker) and the end marker.
    std::string jpeg = "\xff\xd8\xff\xe0";
    for (int i = 0; i < 3000; ++i)
        jpeg += static_cast<char>(i % 97 + 1);
    jpeg += "\xff\xd9";
    // Half of 3006 is 1503 bytes, which stops well before the end marker.
    const std::string cut = jpeg.substr(0, jpeg.size() / 2);
    const std::string padding(2, '\0');
    const auto head = [](std::size_t length) {
        return "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(length) +
               "\r\n\r\n";
    };
    struct Case {
        const char* name;
        std::string reply;
        std::string taken; // empty: no frame
    };
    // Having the length its header announces is not enough: without the end marker a frame is cut
    // short. One that has the marker is taken with up to two trailing bytes, which count in the
    // returned length (3008).
    const Case cases[] = {
        {"announced whole, half sent", head(jpeg.size()) + cut, ""},
        {"no length, half sent", "HTTP/1.0 200 OK\r\n\r\n" + cut, ""},
        {"the length of a JPEG without its end", head(cut.size()) + cut, ""},
        {"no length, whole", "HTTP/1.0 200 OK\r\n\r\n" + jpeg, jpeg},
        {"announced whole, whole", head(jpeg.size()) + jpeg, jpeg},
        {"a line end after the end", head(jpeg.size() + 2) + jpeg + "\r\n", jpeg + "\r\n"},
        {"two zero bytes after the end", head(jpeg.size() + 2) + jpeg + padding, jpeg + padding},
        {"no length, two zero bytes after the end", "HTTP/1.0 200 OK\r\n\r\n" + jpeg + padding,
         jpeg + padding},
        {"zero bytes after a JPEG without its end", head(cut.size() + 2) + cut + padding, ""},
        // No JPEG at all goes on to the decoder, which shows it as no picture.
        {"not a JPEG", head(12) + "ERROR=busy&\n", "ERROR=busy&\n"},
    };
    std::mutex lock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filling with 'k' makes any byte written during a rejected frame visible.
        std::vector<char> frame(64 << 10, 'k');
        ASSERT_TRUE(m_host.Command("clear"));
        ASSERT_TRUE(m_host.Command("script /image raw " + CamHostFake::Hex(c.reply)));
        const int length = m_talk.GetFrame(frame.data(), static_cast<int>(frame.size()), lock);
        if (c.taken.empty()) {
            EXPECT_EQ(length, CTalk2Vrel::kFrameCutShort);
            // Every byte still 'k' shows a frame that was cut short wrote nothing, so the previous
            // picture stays.
            EXPECT_EQ(std::count(frame.begin(), frame.end(), 'k'), static_cast<long>(frame.size()));
        } else {
            ASSERT_EQ(length, static_cast<int>(c.taken.size()));
            EXPECT_EQ(std::string(frame.data(), c.taken.size()), c.taken);
        }
    }
}

TEST_F(Talk2Vrel, ControlBodiesAndReplies) {
    ASSERT_EQ(m_talk.GuestLogin(), 1);
    ControlReply reply;
    // kPan sends RequestType=move with the step size; the unused functions field is always
    // "unknown".
    EXPECT_EQ(m_talk.SendControl(-10, 0, 150, 5, CTalk2Vrel::kPan, reply, false), 1);
    EXPECT_EQ(m_host.Requests().back(),
              "POST /RemoteProcessN.skeyracontrol XPos=-10&YPos=0&ZPos=150&UserID=guest17&"
              "RequestType=move&StepSize=5&WhereIsTheFunctions=unknown");
    EXPECT_EQ(reply.x, -10);
    // The fake's default reply gives zoom 100 although 150 was asked for; the reply, not the
    // request, fills in the result.
    EXPECT_EQ(reply.zoom, 100);
    // ControlBody only builds the text; kMoveByPixels adds the absolute pixel-move field at the
    // end.
    EXPECT_EQ(
        m_talk.ControlBody(70, 0, 100, 1, CTalk2Vrel::kMoveByPixels, false),
        "XPos=70&YPos=0&ZPos=100&UserID=guest17&RequestType=move&StepSize=1&WhereIsTheFunctions=unknown&"
        "PixelMove=Absolute");

    struct Case {
        const char* body;
        int kind;
        int result;
        ControlReply expected;
    };
    // Failed replies must leave this exact sentinel untouched.
    const ControlReply before{1, 2, 3, 0};
    // Success needs the four fields of f(...), all non-empty and short enough; a word before them
    // sets headMissing and still succeeds, except ILLEGAL, which fails. Color tracking doesn't
    // parse its reply at all and returns 1.
    const Case cases[] = {
        {"f('SUCC','12','-3','150')", CTalk2Vrel::kPositionQuery, 1, {12, -3, 150, 0}},
        {"NOTILTRAX f('SUCC','0','0','100')", CTalk2Vrel::kPositionQuery, 1, {0, 0, 100, 1}},
        {"ILLEGAL f('SUCC','12','-3','150')", CTalk2Vrel::kPan, 0, before},
        {"f('SUCC','12','-3')", CTalk2Vrel::kPan, 0, before},
        {"f('SUCC','12','','150')", CTalk2Vrel::kPan, 0, before},
        {"f('SUCC','12345678','0','150')", CTalk2Vrel::kPan, 0, before},
        {"anything", CTalk2Vrel::kColorTracking, 1, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Body("/", c.body);
        reply = before;
        EXPECT_EQ(m_talk.SendControl(0, 0, 100, 1, c.kind, reply, false), c.result);
        EXPECT_EQ(reply.x, c.expected.x);
        EXPECT_EQ(reply.y, c.expected.y);
        EXPECT_EQ(reply.zoom, c.expected.zoom);
        // Only successful replies say anything about the head, so headMissing is checked only for
        // them.
        if (c.result) {
            EXPECT_EQ(reply.headMissing, c.expected.headMissing);
        }
    }
}

TEST_F(Talk2Vrel, ViewpointsInOrder) {
    ASSERT_EQ(m_talk.GuestLogin(), 1);
    std::vector<CViewPoint> list;
    EXPECT_EQ(m_talk.GetViewpoints(list), 1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Tiltrax Home");
    EXPECT_EQ(list[1].name, "Door");
    EXPECT_EQ(list[1].pan, 70);
    EXPECT_EQ(list[2].pan, -30);
    EXPECT_EQ(list[2].tilt, 10);
    // The viewpoint list is asked for with the guest id alone, without a session.
    EXPECT_EQ(m_host.Requests().back(), "GET /image/video/skeyravideo/viewpoints.lst?userID=guest17");

    struct Case {
        std::string body;
        int result;
        std::size_t count;
    };
    // SUCC=FALSE returns 0 and keeps the previous three entries; SUCC=TRUE empties the list before
    // reading. Entries are fields split by \x01, and the second one here lacks its third field, so
    // only the first is added.
    const Case cases[] = {
        {"SUCC=FALSE", 0, 3},
        {"SUCC=TRUE and no entries", 1, 0},
        {"SUCC=TRUE\r\nTiltrax Home\x01"
         "0\x01"
         "0\x01"
         "Cut\x01"
         "5",
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Body("image", c.body);
        EXPECT_EQ(m_talk.GetViewpoints(list), c.result);
        EXPECT_EQ(list.size(), c.count);
    }
    ASSERT_TRUE(m_host.Command("clear"));
    // The status line is checked as well: a 404 fails even though its body says success.
    ASSERT_TRUE(
        m_host.Command("script image raw " + CamHostFake::Hex("HTTP/1.0 404 Not Found\r\n\r\nSUCC=TRUE")));
    EXPECT_EQ(m_talk.GetViewpoints(list), 0);
}
