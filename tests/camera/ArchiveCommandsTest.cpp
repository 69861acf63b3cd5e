// The capture settings and archive query codes of a main window, the archive query file and the
// archived frames, on archives written on a simulated clock.
#include "tests/camera/MainWindowFixture.h"

#include "common/Clock.h"
#include "recording/ImageArchive.h"
#include "tests/fixtures/cs/CommandClient.h"
#include "tests/support/UserSpace.h"
#include "tests/webserver/WebServerTestSupport.h"

#include <QTemporaryDir>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace corvanta::test;

namespace {

// Reads the whole file as binary bytes, so the CRLF line ends of the query file are kept; a path
// that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A frame as the archive keeps them: the JFIF start, then bytes that tell the frames apart.
std::vector<BYTE> Frame(int number, std::size_t size = 64) {
    std::vector<BYTE> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};
    // Every byte after the ten-byte start takes the low byte of the number, so size must be more
    // than 10 for the next line to stay in range.
    bytes.resize(size, static_cast<BYTE>(number));
    // Byte 10 takes the high byte, so numbers 256 apart still differ: 1099 (0x44B) gives 0x04 at
    // byte 10 and 0x4B in every later byte.
    bytes[10] = static_cast<BYTE>(number >> 8);
    return bytes;
}

// A features stand-in that notes the tracking switches.
class TrackingRecorder : public IMainWindowFeatures {
public:
    BOOL IsTracking() const override { return FALSE; }
    // Appends the argument's digits, so a switch off then on leaves "01" in calls for the last
    // test to look for.
    int EnableTracking(int on) override {
        calls += std::to_string(on);
        return 1;
    }
    void SFCSetFullAuto(int) override {}
    void ResumeGuardTour() override {}
    void CheckMotionAlarms() override {}
    void CheckStatus() override {}
    BOOL IsMotionCaptureActive() override { return FALSE; }
    void CloseRecordingDialog() override {}
    LRESULT OnCaptureFinished(WPARAM, LPARAM) override { return 0; }
    int HTTPImageRequest(const std::string&, const std::string&, std::string&, int, int) override {
        return 1;
    }
    BOOL StartFtpUpload(CFTPThread&) override { return FALSE; }
    void ExpireSessions() override {}
    std::string calls;
};

// Runs a main window on one camera, cam1, whose still archive and web root both lie in one
// temporary directory and whose time comes from the simulated clock.
class ArchiveCommands : public MainWindowFixture {
protected:
    void SetUp() override {
        // The clock goes in before the camera is prepared, so everything the window stamps or
        // compares reads simulated time.
        InstallClock(&clock);
        PrepareCamera("cam1", port);
        StoreString(CameraKey("cam1") + "\\Capture\\Stillness", "Directory", dir());
        // The web root is the parent of the still archive, which the file route test relies on.
        StoreString(CameraKey("cam1") + "\\HttpSvr", "Home", root.path().toStdString());
    }
    void TearDown() override {
        // The window is stopped before the clock is removed, so it never runs on without the
        // simulated time it started with.
        Stop();
        InstallClock(nullptr);
    }
    std::string dir() const { return root.path().toStdString() + "/still"; }
    // count frames of kind 4 in the hour folder of the moment, one a second from its start.
    void Write(const COleDateTime& at, int count, int first = 0) {
        // Each frame is stamped with the clock, so the first frame lands at at and the clock ends
        // count seconds later; callers reset it afterwards.
        clock.Set(at);
        std::filesystem::create_directories(dir());
        CImageArchive writer;
        writer.SetRoot(dir());
        char name[16];
        // The hour folder is named yyyymmdd_hh, e.g. 2006-03-14 09:00 gives "20060314_09", 11
        // characters inside the 16-byte buffer.
        std::snprintf(name, sizeof name, "%04d%02d%02d_%02d", at.GetYear(), at.GetMonth(), at.GetDay(),
                      at.GetHour());
        ASSERT_TRUE(writer.PrepareFolder(name));
        for (int i = 0; i < count; ++i) {
            const std::vector<BYTE> frame = Frame(first + i);
            ASSERT_GE(writer.AddFrame(4, frame.data(), static_cast<std::int64_t>(frame.size())), 0);
            clock.Advance(1000);
        }
        // Both files are closed so the window's query reads complete indexes.
        writer.CloseIndex();
        writer.CloseData();
    }
    std::string DataName(const std::string& folder) {
        // Returns the stem of the first entry other than the index, which is unambiguous only
        // while a folder holds one data file.
        for (const auto& entry : std::filesystem::directory_iterator(dir() + "/" + folder))
            if (entry.path().filename() != "index.idx")
                return entry.path().stem().string();
        return "";
    }
    std::string QueryFile() { return ReadBytes(dir() + "/file.txt"); }
    // Returns the second line of the query file, the one that holds the range and the counts.
    std::string RangeLine() {
        const std::string file = QueryFile();
        const std::size_t start = file.find("\r\n") + 2;
        return file.substr(start, file.find("\r\n", start) - start);
    }

    // 09:40 on Tuesday 2006-03-14 is the moment the queries treat as now.
    CSimulatedClock clock{COleDateTime(2006, 3, 14, 9, 40, 0)};
    QTemporaryDir root;
};

TEST_F(ArchiveCommands, HourQueryWritesTheExampleFileAndOnlyAdminsGetIt) {
    // With these folders the counts are 12 for the hour, 12+238=250 for the day, 250+650=900 for
    // the week that starts Sunday the 12th, and 900+1100=2000 for the month.
    Write(COleDateTime(2006, 3, 1, 0, 0, 0), 1100);
    Write(COleDateTime(2006, 3, 12, 10, 0, 0), 650);
    Write(COleDateTime(2006, 3, 14, 8, 0, 0), 238);
    Write(COleDateTime(2006, 3, 14, 9, 0, 0), 12);
    Write(COleDateTime(2006, 2, 28, 23, 0, 0), 5); // last month: counted nowhere
    // Write left the clock past the last frame, so it is put back to now.
    clock.Set(COleDateTime(2006, 3, 14, 9, 40, 0));
    Start();
    window->GetOnlineUsers().Add("root", "127.0.0.1", FALSE, "admin");
    window->GetOnlineUsers().Add("ann", "127.0.0.1", FALSE, "track");
    // The command server listens one port above the web server.
    const cstest::CCsClient client(port + 1);

    // Blanks around the period are ignored, and only an admin gets the reply with the archive
    // directory.
    EXPECT_EQ(client.cs("GI", "root", "127.0.0.1", " hour ", "", "no"),
              "Succ=TRUE&surveillanceDir=" + dir() + "\n");
    // The first line is 0 because the last argument is "no"; the folder line gives the folder, its
    // data file, first frame 0, kind 4 and count 12, and only the current hour's folder is listed.
    EXPECT_EQ(QueryFile(),
              "0\r\nArray(\"20060314090000\",\"20060314095959\",\"000012\",\"0000250\",\"00000900\","
              "\"00002000\")\r\nArray(\"20060314_09\",\"" +
                  DataName("20060314_09") + "\",\"0\",\"4\",\"12\")\r\n");
    // "yes" exactly asks for the last frames.
    client.cs("GI", "root", "127.0.0.1", "hour", "", "yes");
    EXPECT_EQ(QueryFile().substr(0, 3), "1\r\n");
    // The match is case-sensitive, so "Yes" counts as no.
    client.cs("GI", "root", "127.0.0.1", "hour", "", "Yes");
    EXPECT_EQ(QueryFile().substr(0, 3), "0\r\n");
    // Quotes and tags of an explicit range stay inside their script string.
    client.cs("GI", "root", "127.0.0.1", "2006\"<0314", "x", "");
    // The quote becomes \" and < becomes \x3C, so the value cannot end its script string or open a
    // tag.
    EXPECT_EQ(RangeLine().substr(0, 35), "Array(\"2006\\\"\\x3C0314\",\"x\",\"000012\"");

    // "track" passes the group test, is touched, and is refused.
    clock.Advance(5000);
    EXPECT_EQ(client.cs("GI", "ann", "127.0.0.1", "hour", "", ""), "Succ=FALSE\n");
    EXPECT_EQ(window->GetOnlineUsers().GetSlot(1).lastAccess, COnlineUserTable::Now());

    // An archive query file that cannot be written: FALSE, the old one stays.
    std::filesystem::remove(dir() + "/file.txt");
    // A directory in place of the query file makes the write fail.
    std::filesystem::create_directory(dir() + "/file.txt");
    EXPECT_EQ(client.cs("GI", "root", "127.0.0.1", "hour", "", ""), "Succ=FALSE\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir() + "/file.txt"));

    // Archived frames: frame 5 for an admin, found by session id from elsewhere too.
    std::vector<BYTE> frame;
    EXPECT_EQ(window->HTTPSurveillanceImage(frame, "20060314_08", 5, "root", "127.0.0.1", "", FALSE), 64);
    EXPECT_EQ(frame, Frame(5));
    // Slot 0 is root's session, so a request from another address is accepted when it carries that
    // text.
    const std::string session = window->GetOnlineUsers().GetSessionText(0);
    EXPECT_EQ(window->HTTPSurveillanceImage(frame, "20060301_00", 1099, "root", "10.0.0.9", session, FALSE),
              64);
    EXPECT_EQ(frame, Frame(1099));
    // From an address that is not logged in, an empty or unknown session is refused with -1.
    for (const std::string& bad : {std::string(), std::string("x")})
        EXPECT_EQ(window->HTTPSurveillanceImage(frame, "20060314_08", 5, "root", "10.0.0.9", bad, FALSE), -1);
    EXPECT_EQ(window->HTTPSurveillanceImage(frame, "20060314_08", 5, "ann", "127.0.0.1", "", FALSE), -1);
    // Frames run from 0 to 237 in that folder, so -1 and 238 give 0 rather than -1.
    for (int number : {-1, 238})
        EXPECT_EQ(window->HTTPSurveillanceImage(frame, "20060314_08", number, "root", "127.0.0.1", "", FALSE),
                  0);
    // An hour with no folder also gives 0.
    EXPECT_EQ(window->HTTPSurveillanceImage(frame, "20060314_07", 0, "root", "127.0.0.1", "", FALSE), 0);
}

TEST_F(ArchiveCommands, TheFileRouteServesNothingOfTheArchivesButTheQueryFile) {
    // Both archives lie in the web root, as they do by default; a link in the root leads into one.
    const std::string web = root.path().toStdString();
    // The motion directory is given with a trailing slash, and it too lies under the web root.
    StoreString(CameraKey("cam1") + "\\Capture\\Motion", "Directory", web + "/motion/");
    Write(COleDateTime(2006, 3, 14, 9, 0, 0), 3);
    std::filesystem::create_directories(web + "/motion/20060314_09");
    std::ofstream(web + "/motion/20060314_09/clip.image") << "motion frames";
    // The link reaches the still archive by a second name, so the filter has to look at where a
    // path really leads.
    std::filesystem::create_directory_symlink(dir(), web + "/link");
    std::ofstream(web + "/page.html") << "a page";
    clock.Set(COleDateTime(2006, 3, 14, 9, 40, 0));
    Start();
    ASSERT_TRUE(window->QueryArchive("hour", ""));
    std::string data;
    for (const auto& entry : std::filesystem::directory_iterator(dir() + "/20060314_09"))
        if (entry.path().filename() != "index.idx")
            data = entry.path().filename().string();
    ASSERT_FALSE(data.empty());
    auto get = [&](const std::string& path) {
        // --path-as-is sends dot segments and doubled slashes to the server unchanged, so the
        // filter sees them raw.
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
        return webtest::SplitReply(
            webtest::Curl({"-i", "--path-as-is", QString::fromStdString(url)}).out.toStdString());
    };
    // Direct paths, paths with dot segments, encoded slashes, paths through the link and paths
    // into the motion archive must all be refused with an empty body.
    for (const std::string& path :
         {"/still/20060314_09/" + data, std::string("/still/20060314_09/index.idx"),
          std::string("/still//./20060314_09/../20060314_09/index.idx"),
          std::string("/still%2F20060314_09%2Findex.idx"), std::string("/link/20060314_09/index.idx"),
          "/link/20060314_09/" + data, std::string("/motion/20060314_09/clip.image"),
          std::string("/motion/./20060314_09/clip.image")}) {
        const webtest::Reply reply = get(path);
        EXPECT_EQ(reply.Status(), "HTTP/1.1 403 Forbidden") << path;
        EXPECT_EQ(reply.body, "") << path;
    }
    // The archive query's file is for the web player; other files are served as ever.
    EXPECT_EQ(get("/still/file.txt").body, QueryFile());
    EXPECT_EQ(get("/link/file.txt").body, QueryFile());
    EXPECT_EQ(get("/page.html").body, "a page");
}

TEST_F(ArchiveCommands, PeriodsByTheCalendarAndTheLastHundredFrames) {
    Write(COleDateTime(2006, 3, 13, 7, 0, 0), 60);
    Write(COleDateTime(2006, 3, 13, 8, 30, 0), 40);
    clock.Set(COleDateTime(2006, 3, 1, 12, 0, 0));
    Start();
    // Wednesday 2006-03-01 lies in the week from Sunday the 26th to Saturday the 4th, so the range
    // crosses into February.
    ASSERT_TRUE(window->QueryArchive("week", ""));
    EXPECT_EQ(RangeLine().substr(0, 39), "Array(\"20060226000000\",\"20060304235959\"");
    clock.Set(COleDateTime(2000, 2, 10, 12, 0, 0));
    // 2000 is divisible by 400 and has February 29, while 2100 is not a leap year and ends at the
    // 28th.
    ASSERT_TRUE(window->QueryArchive("Month", ""));
    EXPECT_EQ(RangeLine().substr(0, 39), "Array(\"20000201000000\",\"20000229235959\"");
    clock.Set(COleDateTime(2100, 2, 10, 12, 0, 0));
    ASSERT_TRUE(window->QueryArchive("month", ""));
    EXPECT_EQ(RangeLine().substr(0, 39), "Array(\"21000201000000\",\"21000228235959\"");

    // Exactly 100 frames: from the oldest one; 99: from the start of that folder's day.
    clock.Set(COleDateTime(2006, 3, 14, 9, 40, 0));
    // An empty period asks for the last 100 frames; 60+40 is exactly 100, so the range starts at
    // the oldest frame and the week and month counts are 100.
    ASSERT_TRUE(window->QueryArchive("", ""));
    EXPECT_EQ(RangeLine(), "Array(\"20060313070000\",\"20060313235959\",\"000000\",\"0000000\",\"00000100\","
                           "\"00000100\")");
    std::filesystem::remove_all(dir() + "/20060313_08");
    // 60+39=99 frames are fewer than 100, so the range starts at the beginning of the oldest
    // folder's day.
    Write(COleDateTime(2006, 3, 13, 8, 30, 0), 39);
    clock.Set(COleDateTime(2006, 3, 14, 9, 40, 0));
    ASSERT_TRUE(window->QueryArchive("", ""));
    EXPECT_EQ(RangeLine().substr(0, 39), "Array(\"20060313000000\",\"20060313235959\"");

    // No hour folder at all.
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    // With no hour folder the range is today, every count is zero and the first line is 1.
    ASSERT_TRUE(window->QueryArchive("", ""));
    EXPECT_EQ(QueryFile(),
              "1\r\nArray(\"20060314000000\",\"20060314235959\",\"000000\",\"0000000\",\"00000000\","
              "\"00000000\")\r\n");
}

TEST_F(ArchiveCommands, CaptureSettingsReadAndSetByAdmins) {
    Start();
    TrackingRecorder features;
    window->SetFeatures(&features);
    window->GetOnlineUsers().Add("root", "127.0.0.1", FALSE, "admin");
    window->GetOnlineUsers().Add("ann", "127.0.0.1", FALSE, "track");
    const cstest::CCsClient client(port + 1);
    // The address the camera publishes, as the system commands choose it.
    std::string published;
    // Index 0 is the address the system commands publish, and the expected URL is built from it.
    window->GetLocalIP(published, 0);
    // Space is sampled before and after the command, so the reported free disk can be checked
    // against a window of values.
    const UserSpace before = SpaceOf(root.path().toStdString());
    const std::string ga = client.cs("GA", " root ", "127.0.0.1");
    const UserSpace after = SpaceOf(root.path().toStdString());
    // The blanks around root are ignored, and the reply starts from the default capture settings.
    const std::string head = "Succ=TRUE&OnOff=off&Interval=5000&URL=http://" + published + ":" +
                             std::to_string(port) + "/&SaveViewpointPictureOnly=&DiskLeftLimit=600&FreeDisk=";
    ASSERT_EQ(ga.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(ga.substr(head.size()), std::regex("[0-9]+\n"))) << ga;
    // The free disk is what the user may write there, as df and the capture page show it (told
    // apart from the free blocks where the file system keeps some for root).
    if (TellsFreeFromAvailable(before))
        EXPECT_TRUE(IsUserSpace(std::stoull(ga.substr(head.size())), before, after))
            << ga << ", the user may write " << before.availableMB << " to " << after.availableMB << " MB";
    // The lower-case command reports the motion settings instead.
    const std::string gA = client.cs("gA", "root", "127.0.0.1");
    EXPECT_NE(gA.find("&TrackMotion=no&Sensitivity=20\n"), std::string::npos) << gA;
    EXPECT_EQ(client.cs("GA", "ann", "127.0.0.1"), "Succ=FALSE\n");

    // The interval -7 is stored as its DWORD bit pattern.
    EXPECT_EQ(client.cs("SA", "root", "127.0.0.1", "turn on", "-7", "300", "", ""), "Succ=TRUE\n");
    EXPECT_EQ(Number("Capture\\Stillness\\Capture"), 1u);
    EXPECT_EQ(Number("Capture\\Stillness\\TimeInterval"), static_cast<DWORD>(-7));
    EXPECT_EQ(Number("Capture\\FreeDiskSpaceLimit"), 300u);

    // "ontmt" turns motion capture on and also sets tracking mode 6 along with the rate and
    // threshold.
    EXPECT_EQ(client.cs("sA", "root", "127.0.0.1", "ontmt", "8", "30", "500", "", ""), "Succ=TRUE\n");
    EXPECT_EQ(Number("Capture\\Motion\\Capture"), 1u);
    EXPECT_EQ(Number("Capture\\Motion\\FrameRate"), 8u);
    EXPECT_EQ(Number("Tracking\\DetectionThreshold"), 30u);
    EXPECT_EQ(Number("Tracking\\TrackingMode"), 6u);
    // Tracking off, then on; the viewpoint thread's pause at the window's start queues one more call
    // (0 or 2), delivered whenever the test's loop runs.
    const auto ons = [&] { return std::count(features.calls.begin(), features.calls.end(), '1'); };
    EXPECT_NE(features.calls.find("01"), std::string::npos) << features.calls;
    EXPECT_EQ(ons(), 1) << features.calls;
    EXPECT_NE(client.cs("gA", "root", "127.0.0.1").find("&TrackMotion=yes&Sensitivity=30\n"),
              std::string::npos);
    // Turning motion capture off makes no further call to switch tracking on.
    EXPECT_EQ(client.cs("sA", "root", "127.0.0.1", "off", "8", "30", "500", "", ""), "Succ=TRUE\n");
    EXPECT_EQ(Number("Capture\\Motion\\Capture"), 0u);
    EXPECT_EQ(ons(), 1) << features.calls;
    EXPECT_EQ(client.cs("sA", "ann", "127.0.0.1", "on", "1", "1", "1", "", ""), "Succ=FALSE\n");
    // The refused request leaves the frame rate at 8.
    EXPECT_EQ(Number("Capture\\Motion\\FrameRate"), 8u);
    // The window lets go of the recorder before the recorder goes out of scope.
    window->SetFeatures(nullptr);
}

} // namespace
