// The remote viewers' pictures of a main window on the synthetic camera: live images and their
// files, "OI", the applet's paced frames and status line, thumbnails and the board's snapshots.
#include "tests/camera/MainWindowFixture.h"

#include "camera/LiveImageEncoders.h"
#include "camera/RegisteredMessages.h"
#include "camera/RemoteImageRing.h"
#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/Tiltrax.h"
#include "platform/DataRoot.h"
#include "tests/fixtures/cs/CommandClient.h"
#include "tests/webserver/WebServerTestSupport.h"

#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace corvanta::test;

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an error.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the bytes unchanged, replacing any file at path; the temporary stream closes at the end
// of the statement.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Decoded size of an image file, or an invalid QSize when it cannot be loaded, so a missing or
// broken file never equals a real size.
QSize ImageSize(const std::string& path) {
    QImage image;
    return image.load(QString::fromStdString(path)) ? image.size() : QSize();
}

// Joins every file under the data root's Log folder; the error_code overload makes a missing
// folder give an empty string instead of throwing.
std::string ProgramLog() {
    std::string all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::DataRoot() + "/Log", error))
        all += ReadBytes(entry.path().string());
    return all;
}

// Records the peers' questions; answers as set.
class PeerRecorder : public IImagePeers {
public:
    // Stands in for the window's peers: each getter returns the field the test set, and
    // QueryVoiceState also counts its calls in queries.
    int GetHeadState() override { return headState; }
    double GetZoom() override { return zoom; }
    int QueryVoiceState() override {
        ++queries;
        return voiceState;
    }
    int headState = 0;
    double zoom = 100;
    int voiceState = 0;
    int queries = 0;
};

// Each test gets a simulated clock and a camera cam1 on port, with 640x480 frames and its HTTP
// home in a fresh temporary folder.
class LiveImages : public MainWindowFixture {
protected:
    void SetUp() override {
        // The clock is installed before the camera is prepared and started, so every stamp and
        // pacing interval follows clock.Advance.
        InstallClock(&clock);
        PrepareCamera("cam1", port);
        StoreString(CameraKey("cam1") + "\\HttpSvr", "Home", home());
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 640);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 480);
    }
    void TearDown() override {
        // Stop comes before InstallClock(nullptr), so the window ends while the clock it started
        // with is still installed.
        Stop();
        InstallClock(nullptr);
    }
    std::string home() const { return root.path().toStdString(); }
    // Fails the test unless video is ready and at least one frame has arrived, since the tests
    // below ask for pictures of that frame.
    void StartWithFrames() {
        Start();
        ASSERT_TRUE(window->IsVideoReady());
        ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }));
    }
    // Returns the index Add gives, which the pacing test uses to read the login's session text.
    int Login(const std::string& user, const std::string& address, const std::string& group) {
        return window->GetOnlineUsers().Add(user, address, FALSE, group);
    }

    // A GET of the window's HTTP server by curl (the camera's own user, as its console's browser).
    webtest::Reply Get(const std::string& path, QStringList extra = {}) {
        // curl's -i keeps the status line and headers in the output for SplitReply to separate
        // from the body; extra arguments go before the URL.
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
        return webtest::SplitReply(
            webtest::Curl(QStringList{"-i"} + extra + QStringList{QString::fromStdString(url)})
                .out.toStdString());
    }

    // A fixed starting moment makes stamped text and pacing the same on every run.
    CSimulatedClock clock{COleDateTime(2006, 3, 14, 9, 40, 0)};
    QTemporaryDir root;
};

// Two requests write the picture under the two names in turn, and an unknown user gets 2 with an
// ILLEGAL reply. Once the temp folder is replaced by a plain file, the write fails: a call with
// last argument 0 still returns 0 and names the previous picture, while one with 1 returns 1, and
// the failure is logged.
TEST_F(LiveImages, ImageRequestsWriteStampedFilesUnderAlternatingNames) {
    StartWithFrames();
    Login("ann", "127.0.0.1", "track");
    std::string reply;
    EXPECT_EQ(window->HTTPImageRequest("ann", "127.0.0.1", FALSE, reply, 0), 0);
    EXPECT_EQ(reply,
              "Filename=cam1test.jpeg&XPos=0&YPos=0&ZPos=100&OnlineUsers=1&ConsoleSize=640:480&SUCC=TRUE&"
              "Group=track&UserID=ann");
    const std::string first = home() + "/temp/cam1test.jpeg.jpg";
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(first)));
    EXPECT_EQ(image.size(), QSize(640, 480));
    // White text with a black outline at the top left.
    int white = 0, black = 0;
    // Counts near-white and near-black pixels in the 120x16 top-left block; more than 20 of each
    // shows stamped text with its outline over the picture.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb p = image.pixel(x, y);
            white += qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220;
            black += qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 20);

    EXPECT_EQ(window->HTTPImageRequest("ann", "127.0.0.1", FALSE, reply, 0), 0);
    EXPECT_EQ(reply.rfind("Filename=cam1test.jpeh&", 0), 0u) << reply;
    EXPECT_EQ(ImageSize(home() + "/temp/cam1test.jpeh.jpg"), QSize(640, 480));
    // Only whole files are ever in the folder under their own names.
    for (const auto& entry : std::filesystem::directory_iterator(home() + "/temp"))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos);

    EXPECT_EQ(window->HTTPImageRequest("bob", "127.0.0.1", FALSE, reply, 0), 2);
    EXPECT_EQ(reply, "SUCC=ILLEGAL&Reason=you need to login again&");

    // A picture that cannot be written: the previous one is named again, the ring keeps it.
    std::filesystem::remove_all(home() + "/temp");
    // A plain file where the folder was makes every attempt to create the picture file fail.
    WriteBytes(home() + "/temp", "plain file");
    EXPECT_EQ(window->HTTPImageRequest("ann", "127.0.0.1", FALSE, reply, 0), 0);
    EXPECT_EQ(reply.rfind("Filename=cam1test.jpeh&", 0), 0u) << reply;
    EXPECT_EQ(window->HTTPImageRequest("ann", "127.0.0.1", FALSE, reply, 1), 1);
    EXPECT_NE(ProgramLog().find("Live image: cannot write"), std::string::npos);
}

// No file of the folder is a part left behind.
bool NoParts(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().find(".part") != std::string::npos)
            return false;
    return true;
}

// Counts stamp-coloured pixels in the same top-left block as the first test: white ones when white
// is true, otherwise black ones.
int StampPixels(const QImage& image, bool white) {
    int count = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb p = image.pixel(x, y);
            count += white ? qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220
                           : qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40;
        }
    return count;
}

// Nine requests are started before any is answered. Each callback reads the file its reply names
// at that moment, so a later picture written under the same name cannot stand in for it.
TEST_F(LiveImages, RequestsInFlightAreAnsweredInTheirOrderWithTheirOwnPictures) {
    StartWithFrames();
    constexpr int kRequests = 9;
    for (int i = 0; i < kRequests; ++i)
        Login("u" + std::to_string(i), "127.0.0.1", "track");
    struct Answer {
        std::string reply;
        std::string picture; // the file the reply names, read as the answer came
    };
    std::vector<Answer> answers;
    for (int i = 0; i < kRequests; ++i) {
        clock.Advance(1); // each picture its own stamp
        // The fourth is refused at once, yet answered in its turn.
        const std::string user = i == 3 ? "bob" : "u" + std::to_string(i);
        window->BeginImageRequest(user, "127.0.0.1", FALSE, [&answers, this](const std::string* reply) {
            Answer answer{reply ? *reply : "<none>", {}};
            std::smatch m;
            if (std::regex_search(answer.reply, m, std::regex("^Filename=([^&]+)&")))
                answer.picture = ReadBytes(home() + "/temp/" + m[1].str() + ".jpg");
            answers.push_back(answer);
        });
    }
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(answers.size()) == kRequests; }, 60000));
    std::set<std::string> pictures;
    // taken counts only accepted requests, so the refused fourth does not shift the turns:
    // requests 0, 1, 2, 4, 5, 6, 7 and 8 get jpeg, jpeh, jpeg, jpeh, jpeg, jpeh, jpeg and jpeh.
    int taken = 0;
    for (int i = 0; i < kRequests; ++i) {
        const std::string& reply = answers[static_cast<std::size_t>(i)].reply;
        if (i == 3) {
            EXPECT_EQ(reply, "SUCC=ILLEGAL&Reason=you need to login again&");
            continue;
        }
        // The two names take turns in the order of the requests.
        const std::string name = taken++ % 2 ? "cam1test.jpeh" : "cam1test.jpeg";
        // OnlineUsers is kRequests because all nine u-users were logged in, even though u3 sent no
        // request.
        EXPECT_EQ(reply, "Filename=" + name +
                             "&XPos=0&YPos=0&ZPos=100&OnlineUsers=" + std::to_string(kRequests) +
                             "&ConsoleSize=640:480&SUCC=TRUE&Group=track&UserID=u" + std::to_string(i))
            << i;
        const std::string& picture = answers[static_cast<std::size_t>(i)].picture;
        QImage image;
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(picture.data()),
                                       static_cast<int>(picture.size()), "JPEG"))
            << i;
        EXPECT_EQ(image.size(), QSize(640, 480));
        EXPECT_GT(StampPixels(image, true), 20) << i;
        EXPECT_GT(StampPixels(image, false), 20) << i;
        pictures.insert(picture);
    }
    // Eight accepted requests must give eight different byte strings; the clock step before each
    // request makes their stamps differ.
    EXPECT_EQ(pictures.size(), static_cast<std::size_t>(kRequests - 1)); // every one fresh
    EXPECT_TRUE(NoParts(home() + "/temp"));
    // The newest picture is the ring's current one, under the name the last reply gave.
    int x = 0, y = 0;
    // The last accepted request is the eighth, so by the turns traced above it took the second
    // name.
    EXPECT_EQ(window->ImageRing().GetCurrent(x, y), "cam1test.jpeh");
    EXPECT_TRUE(ReadBytes(home() + "/temp/cam1test.jpeh.jpg") == answers.back().picture);
}

// At 1280x720 twenty-four requests are queued, and Stop is called before the event loop has
// delivered any answer.
TEST_F(LiveImages, TheEndWaitsForTheEncodesInFlight) {
    // Large frames: each encode takes a while, so the end meets them running.
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 1280);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 720);
    StartWithFrames();
    Login("ann", "127.0.0.1", "track");
    int answered = 0, unanswered = 0;
    constexpr int kRequests = 24;
    for (int i = 0; i < kRequests; ++i)
        window->BeginImageRequest("ann", "127.0.0.1", FALSE,
                                  [&](const std::string* reply) { ++(reply ? answered : unanswered); });
    // Answers come through the event loop, which has not run: all are in flight.
    ASSERT_EQ(answered + unanswered, 0);
    Stop();
    // No encode runs on after the camera ended, and each request was answered once (or dropped).
    EXPECT_EQ(CLiveImageEncoders::RunningTasks(), 0);
    EXPECT_EQ(answered + unanswered, kRequests);
    EXPECT_TRUE(NoParts(home() + "/temp"));
}

// The first request's socket is aborted right after sending; the second request must still get a
// full script reply, so the dropped answer neither blocks nor breaks the route.
TEST_F(LiveImages, TheImageRouteAnswersLaterAndDropsTheAnswerToAClosedConnection) {
    StartWithFrames();
    Login("ann", "127.0.0.1", "track");
    // A request whose connection is gone before its picture is made.
    {
        QTcpSocket gone;
        gone.connectToHost("127.0.0.1", static_cast<quint16>(port));
        ASSERT_TRUE(gone.waitForConnected(10000));
        gone.write("GET /x.skeyraimage?UserID=ann HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(gone.waitForBytesWritten(10000));
        // abort resets the connection at once, so the answer prepared for this request finds it
        // closed.
        gone.abort();
    }
    const webtest::Reply reply = Get("/x.skeyraimage?UserID=ann&WhereIsTheFunctions=fn");
    EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK");
    std::smatch m;
    // The reply is a script calling fn.ResponseImageRequest with the user's fields, the picture
    // path under either name with a count query, and the console size. The captured name must then
    // be a readable 640x480 file.
    ASSERT_TRUE(
        std::regex_search(reply.body, m,
                          std::regex("^<script language='JavaScript'>\n\t\t\t\tfn\\.ResponseImageRequest\\("
                                     "'TRUE','ann', 'track', '0','0', '1', '100','/temp/(cam1test\\.jpe[gh])"
                                     "\\.jpg\\?count=\\d+','640:480','','0'\\) ;\n\t\t\t\t</script>\n$")))
        << reply.body;
    EXPECT_EQ(ImageSize(home() + "/temp/" + m[1].str() + ".jpg"), QSize(640, 480));
}

// OI trims the spaces around the user and appends a dot to the prefix fn. The prefixes "", "a&b"
// and "x(1)" all come back empty, and an address with no login gets ILLEGAL with empty fields.
TEST_F(LiveImages, OIAnswersTheImageKeysWithASafePrefix) {
    StartWithFrames();
    Login("ann", "127.0.0.1", "track");
    const cstest::CCsClient client(port + 1);
    EXPECT_EQ(
        client.cs("OI", " ann ", "", "", "", "", "", "", "fn", "127.0.0.1"),
        "Succ=True&strWhereIsTheFunctions=fn.&strSucc=TRUE&strUserID=ann&strGroup=track&strXPos=0&"
        "strYPos=0&strOnlineUsers=1&strZPos=100&strTmp=/temp/&strFileName=cam1test.jpeg&strConsole=640:480&"
        "strErrMsg=&glnMessageFileSize=0\n");
    for (const char* prefix : {"", "a&b", "x(1)"}) {
        const std::string line = client.cs("OI", "ann", "", "", "", "", "", "", prefix, "127.0.0.1");
        EXPECT_EQ(line.rfind("Succ=True&strWhereIsTheFunctions=&strSucc=TRUE&", 0), 0u) << line;
    }
    EXPECT_EQ(client.cs("OI", "ann", "", "", "", "", "", "", "fn", "127.0.0.9"),
              "Succ=True&strWhereIsTheFunctions=fn.&strSucc=ILLEGAL&strUserID=&strGroup=&strXPos=&strYPos=&"
              "strOnlineUsers=&strZPos=&strTmp=/temp/&strFileName=&strConsole=&strErrMsg=You need to log in "
              "again&glnMessageFileSize=0\n");
}

// Pacing is kept per stream index. A call 199 ms after stream 0's frame returns the previous size
// and leaves the buffer untouched, stream 1 keeps its own schedule, and one more millisecond, 200
// in all, gives stream 0 a fresh frame.
TEST_F(LiveImages, AppletFramesArePacedPerStream) {
    StartWithFrames();
    const int index = Login("ann", "127.0.0.2", "track");
    const std::string session = window->GetOnlineUsers().GetSessionText(index);
    std::vector<BYTE> frame;
    // Empty session and stream index 0; the return value is the frame's byte count, and frame
    // holds the bytes.
    const int size = window->HTTPAppletFrame(frame, "ann", "127.0.0.2", FALSE, "", 0);
    ASSERT_GT(size, 0);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(frame.data(), size, "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(640, 480));

    // Rate 5: within 200 ms the stream answers its last size and leaves its destination alone.
    std::vector<BYTE> marked(frame.size(), 0x55);
    clock.Advance(199);
    EXPECT_EQ(window->HTTPAppletFrame(marked, "ann", "127.0.0.2", FALSE, "", 0), size);
    EXPECT_EQ(marked, std::vector<BYTE>(frame.size(), 0x55));
    // The other stream keeps its own time and size; found by its session from another address.
    std::vector<BYTE> other;
    const int otherSize = window->HTTPAppletFrame(other, "ann", "127.0.0.7", FALSE, session, 1);
    ASSERT_GT(otherSize, 0);
    ASSERT_TRUE(decoded.loadFromData(other.data(), otherSize, "JPEG"));
    clock.Advance(1);
    const int again = window->HTTPAppletFrame(marked, "ann", "127.0.0.2", FALSE, "", 0);
    ASSERT_GT(again, 0);
    ASSERT_TRUE(decoded.loadFromData(marked.data(), again, "JPEG"));

    // An address with no login gets -1, whether the session is empty or matches none.
    EXPECT_EQ(window->HTTPAppletFrame(frame, "ann", "127.0.0.3", FALSE, "", 0), -1);
    EXPECT_EQ(window->HTTPAppletFrame(frame, "ann", "127.0.0.3", FALSE, "12x", 0), -1);
}

// At 1280x720 the returned size must equal the vector's size and decode to the full frame, so the
// buffer has grown to fit.
TEST_F(LiveImages, ALargeAppletFrameComesWhole) {
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 1280);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 720);
    StartWithFrames();
    Login("ann", "127.0.0.1", "track");
    std::vector<BYTE> frame;
    const int size = window->HTTPAppletFrame(frame, "ann", "127.0.0.1", FALSE, "", 1);
    ASSERT_GT(size, 0);
    EXPECT_EQ(static_cast<std::size_t>(size), frame.size());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(frame.data(), size, "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(1280, 720));
}

TEST_F(LiveImages, StatusLineAndTheTalkControlOfRemoteViewers) {
    StartWithFrames();
    PeerRecorder peers;
    window->SetImagePeers(&peers);
    Login("ann", "127.0.0.1", "track");
    std::string reply;
    EXPECT_EQ(window->HTTPStatus("127.0.0.1", "ann", FALSE, "", FALSE, reply), 1);
    EXPECT_EQ(reply, "enable=no&talk=no&FrameRate=5&users=1&timeout=300&tracking=off&talk_to_me=nothing&"
                     "talk_button_action=disabled");
    // RunningTimerPeriod gives 0 while TALK_CLEAR_TIMER is not running.
    const UINT timer = RegMsg("TALK_CLEAR_TIMER");
    EXPECT_EQ(window->RunningTimerPeriod(timer), 0u);
    // The console of this machine allows talk.
    window->HTTPStatus("127.0.0.1", "ann", FALSE, "", TRUE, reply);
    EXPECT_EQ(window->ConsoleAllowsTalk(), 1);
    EXPECT_EQ(window->RunningTimerPeriod(timer), 0u);

    Login("ann", "127.0.0.2", "track");
    window->SetTalkButtonRequest(1);
    window->HTTPStatus("127.0.0.2", "ann", FALSE, "", TRUE, reply);
    EXPECT_EQ(window->RunningTimerPeriod(timer), 5000u);
    EXPECT_NE(reply.find("&talk_to_me=initiate&talk_button_action=stop"), std::string::npos) << reply;
    EXPECT_EQ(peers.queries, 1);
    peers.voiceState = 3;
    window->HTTPStatus("127.0.0.2", "ann", FALSE, "", TRUE, reply);
    EXPECT_NE(reply.find("&talk_to_me=nothing&talk_button_action=start"), std::string::npos) << reply;
    window->HTTPStatus("127.0.0.2", "ann", FALSE, "", FALSE, reply);
    EXPECT_NE(reply.find("&talk_button_action=disabled"), std::string::npos) << reply;
    window->SetImagePeers(nullptr);

    std::string message;
    EXPECT_TRUE(window->HTTPAppletMessage("127.0.0.2", "ann", "1", "hi", message));
    EXPECT_EQ(message, "SUCC=true\n");
    EXPECT_FALSE(window->HTTPAppletMessage("127.0.0.5", "ann", "1", "hi", message));
    EXPECT_EQ(message, "SUCC=false\n");
}

TEST_F(LiveImages, TheConsolesOwnAppletIsServedOnEveryRoute) {
    StartWithFrames();
    PeerRecorder peers;
    window->SetImagePeers(&peers);
    const webtest::Reply list = Get("/image/video/skeyravideo/viewpoints.lst?userID=console");
    EXPECT_EQ(list.body.rfind("SUCC=TRUE&\x01Tiltrax Home\x01", 0), 0u) << list.body;
    const webtest::Reply frame = Get("/image/video/skeyravideo/appletvideo.jpg?userID=console&ver=3.0");
    QImage decoded;
    EXPECT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(frame.body.data()),
                                     static_cast<int>(frame.body.size()), "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(640, 480));
    // The console's status poll allows talk, so a remote viewer's talk button works.
    Get("/image/video/skeyravideo/appletvideo.fru?userID=console&voip_enabled=True");
    EXPECT_EQ(window->ConsoleAllowsTalk(), 1);
    Login("ann", "127.0.0.2", "track");
    const webtest::Reply status = Get("/image/video/skeyravideo/appletvideo.fru?userID=ann&voip_enabled=True",
                                      {"--interface", "127.0.0.2"});
    EXPECT_NE(status.body.find("&talk_button_action=stop"), std::string::npos) << status.body;

    // A page of another site gets no console through the browser.
    EXPECT_EQ(
        Get("/image/video/skeyravideo/viewpoints.lst?userID=console", {"-H", "Origin: http://evil.example"})
            .body,
        "SUCC=ILLEGAL&Reason=you need to login again");
    EXPECT_EQ(Get("/image/video/skeyravideo/appletvideo.jpg?userID=console&ver=3.0",
                  {"-H", "Origin: http://evil.example"})
                  .body,
              "");
    window->SetImagePeers(nullptr);
}

// The head is moved to pan 9.5 and tilt 4.5, with the fields of view divided by 2.5 to match zoom
// 250. The reply must then give about 9 and 4 degrees, with ZPos 250.
TEST_F(LiveImages, TheHeadPositionIsGivenInTheViewInForce) {
    StartWithFrames();
    ASSERT_TRUE(WaitFor([&] { return app->HeadClient()->get_device_handle() == 0; }, 20000));
    ASSERT_TRUE(app->HeadClient()->move_to(9.5f, 4.5f));
    ASSERT_TRUE(WaitFor(
        [&] {
            float pan = 0, tilt = 0;
            return app->HeadClient()->get_position(pan, tilt) && std::fabs(pan - 9.5f) < 0.2f &&
                   std::fabs(tilt - 4.5f) < 0.2f;
        },
        30000));
    // Zoomed to 250: the view in force is 2.5 times narrower than the stored field of view.
    const HeadEngineState saved = HeadEngineSettings();
    HeadEngineChange([](HeadEngineState& s) {
        for (int i = 0; i < 4; ++i)
            s.degreesPerImage[i] /= 2.5f;
    });
    PeerRecorder peers;
    peers.headState = 1;
    peers.zoom = 250;
    window->SetImagePeers(&peers);
    Login("ann", "127.0.0.1", "track");
    std::string reply;
    EXPECT_EQ(window->HTTPImageRequest("ann", "127.0.0.1", FALSE, reply, 0), 0);
    std::smatch m;
    // YPos is compared by magnitude, so either sign of tilt passes.
    ASSERT_TRUE(std::regex_search(reply, m, std::regex("&XPos=(-?\\d+)&YPos=(-?\\d+)&ZPos=250&"))) << reply;
    // Whole degrees, each conversion truncating.
    EXPECT_NEAR(std::stoi(m[1].str()), 9, 1) << reply;
    EXPECT_NEAR(std::abs(std::stoi(m[2].str())), 4, 1) << reply;
    window->SetImagePeers(nullptr);
    // Restores the four saved values, so later tests see the original fields of view.
    HeadEngineChange([&saved](HeadEngineState& s) {
        for (int i = 0; i < 4; ++i)
            s.degreesPerImage[i] = saved.degreesPerImage[i];
    });
}

// Capture writes three sizes: 640x480 in thumbnail_l, 120x90 in thumbnail and 32x32 in
// thumbnail32. Backup, a second capture and Undo must restore all three and keep the replaced
// small thumbnail as thumbnail.bak. A 60 KB backup comes back whole, and Undo fails once
// thumbnail32.bak is gone.
TEST_F(LiveImages, ThumbnailsBackUpAndUndoWholeFiles) {
    StartWithFrames();
    std::string path, path32;
    BITMAPINFOHEADER header{};
    ASSERT_TRUE(window->CaptureLiveCamThumbnails(&path, &path32, &header));
    EXPECT_EQ(path, home() + "/thumbnail.jpg");
    EXPECT_EQ(path32, home() + "/thumbnail32.jpg");
    EXPECT_EQ(header.biWidth, 640);
    EXPECT_EQ(ImageSize(home() + "/thumbnail_l.jpg"), QSize(640, 480));
    EXPECT_EQ(ImageSize(path), QSize(120, 90));
    EXPECT_EQ(ImageSize(path32), QSize(32, 32));

    std::map<std::string, std::string> before;
    for (const char* name : {"thumbnail", "thumbnail32", "thumbnail_l"})
        before[name] = ReadBytes(home() + "/" + name + ".jpg");
    ASSERT_TRUE(window->BackupLiveCamThumbnails());
    // Null pointers are accepted when the caller wants no paths or header back.
    ASSERT_TRUE(window->CaptureLiveCamThumbnails(nullptr, nullptr, nullptr));
    const std::string after = ReadBytes(path);
    ASSERT_TRUE(window->UndoLiveCamThumbnails());
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(ReadBytes(home() + "/" + name + ".jpg"), bytes) << name;
    EXPECT_EQ(ReadBytes(home() + "/thumbnail.bak"), after);

    // A backup larger than any thumbnail comes back whole.
    const std::string large(60 * 1024, 'b');
    WriteBytes(home() + "/thumbnail.bak", large);
    ASSERT_TRUE(window->UndoLiveCamThumbnails());
    EXPECT_EQ(ReadBytes(path), large);
    std::filesystem::remove(home() + "/thumbnail32.bak");
    EXPECT_FALSE(window->UndoLiveCamThumbnails());
}

// TM writes a 120x90 _s and a 640x480 _l snapshot into MessageBoard under the given name. Names
// with a separator, a leading dot or a parent reference, and the empty name, are refused. A guest
// is refused a snapshot but still gets a live image.
TEST_F(LiveImages, BoardSnapshotsTakeOnlyPlainNames) {
    StartWithFrames();
    std::filesystem::create_directories(home() + "/MessageBoard");
    Login("ann", "127.0.0.1", "track");
    const cstest::CCsClient client(port + 1);
    EXPECT_EQ(client.cs("TM", "ann", "127.0.0.1", "snap1"), "Succ=TRUE\n");
    EXPECT_EQ(ImageSize(home() + "/MessageBoard/snap1_s.jpg"), QSize(120, 90));
    EXPECT_EQ(ImageSize(home() + "/MessageBoard/snap1_l.jpg"), QSize(640, 480));
    for (const char* name : {"../x", "a/b", ".x", ""})
        EXPECT_EQ(client.cs("TM", "ann", "127.0.0.1", name), "Succ=FALSE\n") << name;
    // The "../x" case must have written nothing into the home folder itself.
    EXPECT_FALSE(std::filesystem::exists(home() + "/x_s.jpg"));
    // Guests need "HttpSvr\AllowGuests" here, unlike for live images.
    Login("guest00", "127.0.0.1", "guest");
    EXPECT_EQ(client.cs("TM", "guest00", "127.0.0.1", "snap2"), "Succ=FALSE\n");
    std::string reply;
    EXPECT_EQ(window->HTTPImageRequest("guest00", "127.0.0.1", FALSE, reply, 0), 0);
}

} // namespace

// Each talk-button page is copied from the source tree into the home's VoIP folder and fetched. It
// must answer Succ=TRUE and leave the matching talk-button request on the window.
TEST_F(LiveImages, TheTalkButtonPagesAnswerOnceTheCameraHasAnswered) {
    // "CI" and "CT" answer without a line end and the command socket keeps its connection open, so
    // a page that waited for either would answer only at its own 30 s bound. Page runs are cut at
    // 20 s here: such a page fails with 500 instead of answering.
    setenv("CORVANTA_PHP_TIMEOUT_MS", "20000", 1);
    std::filesystem::create_directories(home() + "/VoIP");
    std::filesystem::create_directories(home() + "/temp");
    for (const char* page : {"voip_initiate.php", "voip_terminate.php"})
        std::filesystem::copy_file(std::string(CORVANTA_SOURCE_DIR) + "/camera/webroot/VoIP/" + page,
                                   home() + "/VoIP/" + page);
    Start();
    struct Case {
        const char* page;
        int action; // the talk-button request the camera keeps for the next status poll
    };
    for (const Case& c : {Case{"voip_initiate.php", 1}, Case{"voip_terminate.php", 2}}) {
        const webtest::Reply reply = Get(std::string("/VoIP/") + c.page + "?hwnd=7");
        EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK") << c.page;
        EXPECT_EQ(reply.body, "Succ=TRUE") << c.page;
        EXPECT_EQ(window->GetTalkButtonAction(), c.action) << c.page;
    }
    // Unset so the limit does not carry into later tests in the same process.
    unsetenv("CORVANTA_PHP_TIMEOUT_MS");
}
