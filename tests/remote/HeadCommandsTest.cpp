// The command socket's head codes (tracking, guard tour, head parameters) against a recording main
// window: the shared checks, the conversions between degrees and head units, and each code's effect.

#include "remote/HeadCommands.h"

#include "remote/HeadControl.h"
#include "tests/support/TestSupport.h"

#include "common/Clock.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteHeadCommandWindow.h"
#include "tests/remote/FakeHeadWindow.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Returns the file's first line, or "missing" when the file does not exist.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    // getline fails on an empty file, so the existence check keeps an empty file (giving "") apart
    // from an absent one (giving "missing"). A text without a final newline still reads in full.
    return in ? text : std::string(std::filesystem::exists(path) ? text : "missing");
}

// Records each guard-tour call as a line in the vector it is given, which is the window's m_calls,
// so tour calls and head calls land in one order. m_running follows the last PostContinue or
// PostPause.
class CFakeTour : public IGuardTourControl {
public:
    explicit CFakeTour(std::vector<std::string>& calls) : m_calls(calls) {}
    void Reset(bool test) override { m_calls.push_back(std::string("tour reset ") + (test ? "1" : "0")); }
    void Parse(const std::string& positions) override { m_calls.push_back("tour parse " + positions); }
    void SetSpeed(int speed) override { m_calls.push_back("tour speed " + std::to_string(speed)); }
    void PostContinue() override {
        m_running = true;
        m_calls.push_back("tour continue");
    }
    void PostPause() override {
        m_running = false;
        m_calls.push_back("tour pause");
    }
    bool IsRunning() override { return m_running; }
    bool m_running = false;

private:
    std::vector<std::string>& m_calls;
};

// Adds the head-command queries to the recorder. Setters store into m_values or the setting maps,
// so a following query or a test reads them back.
class CFakeCommandHeadWindow : public CFakeHeadWindow<IRemoteHeadCommandWindow> {
public:
    // The replies below are worked from these scales and unit limits. The tilt scale is negative,
    // so tilt degrees and tilt units have opposite signs.
    CFakeCommandHeadWindow() {
        m_values.panScale = 1.56f;
        m_values.tiltScale = -2.16f;
        m_values.panMin = -80;
        m_values.panMax = 80;
        m_values.tiltMin = -55;
        m_values.tiltMax = 55;
        m_values.nudgePan = 20;
        m_values.nudgeTilt = 20;
        m_strings["Surveillance\\GuardTour\\Pos"] = "82:75:7:89:157";
        m_strings["Surveillance\\GuardTour\\Names"] = " : : : : ";
        m_strings["Surveillance\\GuardTour\\MotionType"] = "viewpoint";
        m_dwords["Surveillance\\GuardTour\\MotionSpeed"] = 5;
        m_dwords["Surveillance\\GuardTour\\StillnessTimeout"] = 60;
    }
    RemoteHeadValues GetHeadValues() override { return m_values; }
    void SetHeadHome(int pan, int tilt) override {
        m_values.homePan = pan;
        m_values.homeTilt = tilt;
    }
    void SetHeadLimits(int panMin, int panMax, int tiltMin, int tiltMax) override {
        m_values.panMin = panMin;
        m_values.panMax = panMax;
        m_values.tiltMin = tiltMin;
        m_values.tiltMax = tiltMax;
    }
    void SetNudge(int pan, int tilt) override {
        m_values.nudgePan = pan;
        m_values.nudgeTilt = tilt;
    }
    void SetLights(int mode) override { m_values.lights = mode; }
    void SendHeadCommand(const std::string& text) override { Log("head " + text); }
    void HeadLinkCommand(char letter, int value) override {
        Log(std::string("link ") + letter + " " + std::to_string(value));
    }
    void SetFieldOfView(double x, double y) override {
        m_dx = static_cast<float>(x);
        m_dy = static_cast<float>(y);
        Log("fov");
    }
    double GetHeadSpeed() override { return m_speed; }
    void SetHeadSpeed(double speed) override { m_speed = speed; }
    float GetDigitalZoomFactor() override { return 1.0f; }
    RemoteZoomSettings GetZoomSettings() override { return m_zoomSettings; }
    void SetZoomSettings(const RemoteZoomSettings& settings) override { m_zoomSettings = settings; }
    // operator[] adds a missing path, so any setting never written reads as 0; the Enable check
    // after SP reads it this way.
    DWORD GetSettingDWord(const char* path) override { return m_dwords[path]; }
    void SetSettingDWord(const char* path, DWORD value) override { m_dwords[path] = value; }
    std::string GetSettingString(const char* path) override { return m_strings[path]; }
    void SetSettingString(const char* path, const std::string& value) override { m_strings[path] = value; }
    IGuardTourControl& GetGuardTour() override { return m_tour; }
    void ArmGuardTourTimeout() override { Log("arm tour"); }
    bool IsCameraBusy() override { return m_busy; }
    std::string GetWebRoot() override { return m_webRoot; }
    // Writes the text "frame" as the picture.
    int CaptureFramePicture(const std::string& path) override {
        // With no frame the call answers -1 before any file is touched, and an empty path answers
        // 0 without writing. Otherwise it answers 0 only if the file now exists, and 1 if not.
        if (!m_frame)
            return -1;
        if (path.empty())
            return 0;
        std::ofstream(path) << "frame";
        return std::filesystem::exists(path) ? 0 : 1;
    }

    bool m_busy = false;
    bool m_frame = true;
    std::string m_webRoot;
    RemoteHeadValues m_values;
    double m_speed = 6.0;
    RemoteZoomSettings m_zoomSettings;
    std::map<std::string, DWORD> m_dwords;
    std::map<std::string, std::string> m_strings;
    // m_calls belongs to the base class, which is built before this member, so the tour's
    // reference is to a live vector.
    CFakeTour m_tour{m_calls};
};

// Hands every code to the head codes, as the camera does.
class CHeadHandlers : public CPHPCommandHandlers {
public:
    explicit CHeadHandlers(CHeadCommands& commands) : m_commands(commands) {}
    // When Handle answers false, the reply is "not a head code", which lets a test tell a code
    // outside this family from a refusal.
    void OnCommand(const PHPCommand& command, CPHPRequestSocket& socket) override {
        if (!m_commands.Handle(command, socket))
            socket.GetText() = "not a head code";
    }

private:
    CHeadCommands& m_commands;
};

class HeadCommands : public ::testing::Test {
protected:
    // The simulated clock is installed before the five users join, one per group. The web root is
    // wiped and refilled, so every test starts with an empty temp folder and three substitute
    // pictures. Each of those pictures holds its own name, so Temp shows which one was copied.
    void SetUp() override {
        InstallClock(&m_clock);
        const std::pair<const char*, const char*> users[] = {{"tune1", "admin"},
                                                             {"track1", "track"},
                                                             {"move1", "remotecontrol"},
                                                             {"see1", "video"},
                                                             {"guest00", "guest"}};
        for (const auto& [user, group] : users)
            m_window.m_users.Add(user, "127.0.0.1", FALSE, group);
        m_clock.Advance(100000);
        m_window.m_webRoot = corvanta::test::DataRoot() + "/www";
        std::filesystem::remove_all(m_window.m_webRoot);
        std::filesystem::create_directories(m_window.m_webRoot + "/temp");
        std::filesystem::create_directories(m_window.m_webRoot + "/Remote/Images");
        for (const char* name : {"errmsg", "errmsg2", "errmsg3"})
            std::ofstream(m_window.m_webRoot + "/Remote/Images/" + name + ".jpg") << name;
    }
    // Installs no clock again, so nothing is left pointing at m_clock once the fixture is gone.
    void TearDown() override { InstallClock(nullptr); }
    // The code with user, address and the fields, each ended by 0x01 (unless cut short).
    std::string cs(const std::string& code, const std::string& user, std::vector<std::string> fields = {},
                   bool lastTerminated = true) {
        fields.insert(fields.begin(), {user, "127.0.0.1"});
        return raw(code, fields, lastTerminated);
    }
    // The code and the fields as they are.
    std::string raw(const std::string& code, const std::vector<std::string>& fields,
                    bool lastTerminated = true) {
        // Every field but the last gets its 0x01. The last one gets it only when lastTerminated is
        // true, which lets a test check how a cut-short field is read.
        std::string text = "\x01" + code + "\x01";
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += fields[i] + (i + 1 < fields.size() || lastTerminated ? "\x01" : "");
        // Each request uses a new socket that shares m_shared's handlers, so no received bytes
        // carry over between calls. The reply is the socket's text after Dispatch.
        CPHPRequestSocket socket(m_shared);
        socket.Receive(text.data(), text.size());
        socket.Dispatch();
        return socket.GetText();
    }
    std::int64_t LastAccess(const std::string& user) {
        std::string group;
        const int index = m_window.m_users.Find(user, "127.0.0.1", FALSE, group);
        // Answers -1 when the user has no session at that address.
        return index < 0 ? -1 : m_window.m_users.GetSlot(index).lastAccess;
    }

    std::string Temp(const std::string& name) const { return ReadFile(m_window.m_webRoot + "/temp/" + name); }
    void PutTemp(const std::string& name) const {
        std::ofstream(m_window.m_webRoot + "/temp/" + name) << "old";
    }

    CSimulatedClock m_clock;
    CFakeCommandHeadWindow m_window;
    // Members are built in declaration order, and each one here refers to those above it: the
    // control to the window, the commands to both, and the handlers to the commands.
    CHeadControl m_control{m_window};
    CHeadCommands m_commands{m_window, m_control};
    std::shared_ptr<PHPSocketShared> m_shared =
        std::make_shared<PHPSocketShared>(PHPSocketShared{std::make_shared<CHeadHandlers>(m_commands)});
};

TEST_F(HeadCommands, RightsOfEachFamily) {
    struct Case {
        const char* code;
        const char* passing; // the users that pass, by the first letter of their group
    };
    // a admin, t track, r remotecontrol, v video, g guest
    const Case cases[] = {{"GH", "atrvg"}, {"GT", "a"}, {"GN", "a"},  {"ZG", "a"}, {"Gt", "a"},
                          {"gt", "a"},     {"GP", "a"}, {"TR", "at"}, {"FL", "a"}, {"st", "a"}};
    const std::pair<char, const char*> users[] = {
        {'a', "tune1"}, {'t', "track1"}, {'r', "move1"}, {'v', "see1"}, {'g', "guest00"}};
    // Each code is sent once per group with one field "x". A passing user's reply must begin with
    // Succ=TRUE, and a refused one must be exactly Succ=FALSE and a newline. A user with no
    // session is refused by every code.
    for (const Case& c : cases) {
        for (const auto& [letter, user] : users) {
            const bool passes = std::string(c.passing).find(letter) != std::string::npos;
            const std::string reply = cs(c.code, user, {"x"});
            // rfind with position 0 finds the text only at the start, so a result of 0 means the
            // reply begins with it.
            EXPECT_EQ(reply.rfind(passes ? "Succ=TRUE" : "Succ=FALSE\n", 0), 0u) << c.code << " " << user;
        }
        EXPECT_EQ(cs(c.code, "nobody"), "Succ=FALSE\n") << c.code;
    }
    // Guests off: GH refuses the guest too, and a refused setter changes and touches nothing.
    m_window.m_allowGuests = FALSE;
    // With guests off only the guest loses GH; the video user still passes.
    EXPECT_EQ(cs("GH", "guest00"), "Succ=FALSE\n");
    EXPECT_EQ(cs("GH", "see1").rfind("Succ=TRUE&XPos=", 0), 0u);
    m_clock.Advance(10000);
    // SH is refused for the remotecontrol user, and the refusal leaves both the home and the
    // session's last access as they were. The allowed GH afterwards moves the access time forward.
    const std::int64_t before = LastAccess("move1");
    EXPECT_EQ(cs("SH", "move1", {"10", "10"}), "Succ=FALSE\n");
    EXPECT_EQ(m_window.m_values.homePan, 0);
    EXPECT_EQ(LastAccess("move1"), before);
    EXPECT_EQ(cs("GH", "move1"), "Succ=TRUE&XPos=0&YPos=0&XMin=-51&XMax=51&YMin=-25&YMax=25\n");
    EXPECT_GT(LastAccess("move1"), before);
    // Codes of other families are not these.
    EXPECT_EQ(cs("GZ", "tune1"), "not a head code");
}

TEST_F(HeadCommands, HomeAndLimitsInWholeDegreesOfTheScales) {
    // Limits come back in whole degrees: 80 / 1.56 = 51.28 gives 51, and 55 / 2.16 = 25.46 gives
    // 25.
    EXPECT_EQ(cs("GT", "tune1"), "Succ=TRUE&HMin=-51&HMax=51&VMax=25&VMin=-25\n");
    // ST takes pan min, pan max, tilt min and tilt max in degrees. Each is multiplied by its scale
    // and rounded to the nearest unit, so 30 x -2.16 = -64.8 gives -65.
    EXPECT_EQ(cs("ST", "tune1", {"-51", "51", "-20", "30"}), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_values.tiltMax, 43); // -20 x -2.16 = 43.2: the ends turn round
    EXPECT_EQ(m_window.m_values.tiltMin, -65);
    EXPECT_EQ(m_window.m_values.panMin, -80); // -51 x 1.56 = -79.56
    // Going back to degrees, the quotient is cut toward zero: -65 / -2.16 = 30.09 gives 30, and 43
    // / -2.16 = -19.91 gives -19, not -20.
    EXPECT_EQ(cs("GT", "tune1"), "Succ=TRUE&HMin=-51&HMax=51&VMax=30&VMin=-19\n");

    // The fields are cut to whole degrees before scaling, so 12.7 is taken as 12.
    EXPECT_EQ(cs("SH", "tune1", {"12.7", "-5"}), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_values.homePan, 19);  // 12 x 1.56 = 18.72
    EXPECT_EQ(m_window.m_values.homeTilt, 11); // -5 x -2.16 = 10.8
    // GH reports the home in degrees from the stored units: 19 / 1.56 = 12.18 gives 12, and 11 /
    // -2.16 = -5.09 gives -5. The limits are the ones set above.
    EXPECT_EQ(cs("GH", "guest00"), "Succ=TRUE&XPos=12&YPos=-5&XMin=-51&XMax=51&YMin=-19&YMax=30\n");
    // The last field without its 0x01 reads as empty: tilt home 0.
    EXPECT_EQ(cs("SH", "tune1", {"3", "7"}, false), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_values.homeTilt, 0);

    // A scale of 0 (or not a number) gives 0 degrees, not a division by zero.
    for (float scale : {0.0f, std::nanf("")}) {
        // Only the pan scale is spoiled, so the tilt limits still read 30 and -19.
        m_window.m_values.panScale = scale;
        EXPECT_EQ(cs("GT", "tune1"), "Succ=TRUE&HMin=0&HMax=0&VMax=30&VMin=-19\n") << scale;
    }
}

TEST_F(HeadCommands, FieldOfViewLightsNudgeSpeedAndHeadLink) {
    // The field of view is reported to two decimals from m_dx and m_dy.
    EXPECT_EQ(cs("GF", "tune1"), "Succ=TRUE&XDegree=44.76&YDegree=38.60\n");
    // Zero, NaN, infinity, 180, a negative, a hex number or an empty field in either place refuses
    // the whole request. The GF that follows shows nothing was stored.
    for (const char* bad : {"0", "nan", "inf", "180", "-5", "0x10", ""}) {
        EXPECT_EQ(cs("SF", "tune1", {bad, "30"}), "Succ=FALSE\n") << bad;
        EXPECT_EQ(cs("SF", "tune1", {"30", bad}), "Succ=FALSE\n") << bad;
    }
    EXPECT_EQ(cs("GF", "tune1"), "Succ=TRUE&XDegree=44.76&YDegree=38.60\n");
    EXPECT_EQ(cs("SF", "tune1", {"50.5", "7"}), "Succ=TRUE\n");
    // Each degree is padded to five characters, so 7 reads " 7.00".
    EXPECT_EQ(cs("GF", "tune1"), "Succ=TRUE&XDegree=50.50&YDegree= 7.00\n");

    struct Light {
        const char* mode;
        int stored;
        const char* sent;
        const char* reported;
    };
    // " ON " shows the word is read past spaces and case. Any word but on or off counts as
    // automatic, stored as 1 and reported as Auto. Every mode but off sends the led on.
    const Light lights[] = {{" ON ", 2, "head led on", "On"},
                            {"off", 0, "head led off", "Off"},
                            {"Auto", 1, "head led on", "Auto"},
                            {"bright", 1, "head led on", "Auto"}};
    for (const Light& l : lights) {
        m_window.m_calls.clear();
        EXPECT_EQ(cs("SL", "tune1", {l.mode}), "Succ=TRUE\n");
        EXPECT_EQ(m_window.m_values.lights, l.stored) << l.mode;
        EXPECT_EQ(m_window.m_calls, std::vector<std::string>{l.sent}) << l.mode;
        EXPECT_EQ(cs("GL", "tune1"), std::string("Succ=TRUE&Light=") + l.reported + "\n");
    }

    EXPECT_EQ(cs("GN", "tune1"), "Succ=TRUE&XNudge=20&YNudge=20\n");
    // A field that is not a number sets its nudge to 0.
    EXPECT_EQ(cs("SN", "tune1", {"-7", "x"}), "Succ=TRUE\n");
    EXPECT_EQ(cs("GN", "tune1"), "Succ=TRUE&XNudge=-7&YNudge=0\n");

    EXPECT_EQ(cs("GS", "tune1"), "Succ=TRUE&Speed= 6.00\n");
    EXPECT_EQ(cs("SS", "tune1", {"2.5"}), "Succ=TRUE\n");
    EXPECT_EQ(cs("GS", "tune1"), "Succ=TRUE&Speed= 2.50\n");
    // NaN is accepted but stored as a speed of 0, since ReadDecimal turns it into 0.
    EXPECT_EQ(cs("SS", "tune1", {"nan"}), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_speed, 0.0);

    struct Link {
        const char* field;
        std::vector<std::string> calls;
    };
    // The first character picks the head-link calls. A gives + 0 then H 255, Cx gives H 255, and -
    // gives X 0 then H 0. U and + send one call each. A lower-case letter or an empty field sends
    // nothing, yet each of these requests is answered Succ=TRUE.
    const Link links[] = {{"A", {"link + 0", "link H 255"}},
                          {"Cx", {"link H 255"}},
                          {"-", {"link X 0", "link H 0"}},
                          {"U", {"link U 0"}},
                          {"+", {"link + 0"}},
                          {"a", {}},
                          {"", {}}};
    for (const Link& l : links) {
        m_window.m_calls.clear();
        EXPECT_EQ(cs("FL", "tune1", {l.field}), "Succ=TRUE\n") << l.field;
        EXPECT_EQ(m_window.m_calls, l.calls) << l.field;
    }
}

TEST_F(HeadCommands, ZoomPositionAndSettings) {
    // The zoom is padded to five characters.
    EXPECT_EQ(cs("GJ", "tune1"), "Succ=TRUE&ZoomPos=  100\n");
    // No zoom source: the manager answers 2 and the zoom stays.
    EXPECT_EQ(cs("SJ", "tune1", {"250"}), "Succ=TRUE&ZoomPos=  100\n");
    // The steps come from the step size of 10: (250 - 100) / 10 = 15.
    EXPECT_EQ(m_window.m_calls.back(), "zoom 15.00");

    EXPECT_EQ(cs("ZG", "tune1"), "Succ=TRUE&zmax=100000&zmin=10&zhome=100&enablezoom=yes&homewithhome=no\n");
    // ZS takes max, min, home and two flags. Only the exact lower-case yes turns a flag on, so
    // "Yes" stores no.
    EXPECT_EQ(cs("ZS", "tune1", {"400", "50", "120", "Yes", "yes"}), "Succ=TRUE\n");
    EXPECT_EQ(cs("ZG", "tune1"), "Succ=TRUE&zmax=400&zmin=50&zhome=120&enablezoom=no&homewithhome=yes\n");
}

TEST_F(HeadCommands, TrackingSwitchAndSettings) {
    // The two TR requests turn tracking on and then off. Of the two TO requests only the first
    // adds a line.
    EXPECT_EQ(cs("TR", "tune1"), "Succ=TRUE\n");
    EXPECT_EQ(cs("TR", "track1"), "Succ=TRUE\n");
    EXPECT_EQ(cs("TO", "tune1", {"ON"}), "Succ=TRUE\n");
    EXPECT_EQ(cs("TO", "tune1", {"on"}), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_calls, (std::vector<std::string>{"track on", "track off", "track on"}));

    struct Mode {
        DWORD mode;
        const char* kind;
    };
    // The Tracking word depends on the mode: 2 reads color, 6 reads motion, and 0 or 4 read off.
    // The timeout reads 60 before any St.
    for (const Mode& m : {Mode{0, "off"}, Mode{2, "color"}, Mode{6, "motion"}, Mode{4, "off"}}) {
        m_window.m_mode = m.mode;
        EXPECT_EQ(cs("Gt", "tune1"), std::string("Succ=TRUE&Timeout=60&Tracking=") + m.kind + "\n");
    }
    m_window.m_mode = 4;
    EXPECT_EQ(cs("St", "tune1", {"30", "off"}), "Succ=TRUE\n");
    EXPECT_EQ(cs("Gt", "tune1"), "Succ=TRUE&Timeout=30&Tracking=motion\n");
    EXPECT_EQ(cs("gt", "tune1"), "Succ=TRUE&Timeout=0\n");
    EXPECT_EQ(cs("st", "tune1", {"9"}), "Succ=TRUE\n");
}

TEST_F(HeadCommands, GuardTourTestAndStoredTours) {
    // The first GP field picks the test tour on yes in any case, and the stored tour otherwise.
    // Before any test run the test positions are empty.
    EXPECT_EQ(cs("GP", "tune1", {"yes"}),
              "Succ=TRUE&TTPos=&TTSpeed=5&VNames= : : : : &TrackingTimeout=60&Enabled=enabled\n");
    // A fourth field of TEST runs the fields as a test tour: reset with 1, parse, continue and
    // arm, with no speed call. GP "YES" then shows speed 3 and timeout 20, while GP "no" still
    // shows the stored positions.
    EXPECT_EQ(cs("SP", "tune1", {"7:157", "3", "20", "TEST", "a:b"}), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_calls,
              (std::vector<std::string>{"tour reset 1", "tour parse 7:157", "tour continue", "arm tour"}));
    EXPECT_EQ(cs("GP", "tune1", {"YES"}),
              "Succ=TRUE&TTPos=7:157&TTSpeed=3&VNames= : : : : &TrackingTimeout=20&Enabled=enabled\n");
    EXPECT_EQ(cs("GP", "tune1", {"no"}).substr(0, 30), "Succ=TRUE&TTPos=82:75:7:89:157");

    // Stored, not a viewpoint tour: the running tour stops before it is armed again.
    m_window.m_calls.clear();
    // Speed -4 is passed on as it is and the timeout x stores 0. The motion type and names are
    // stored as given, and Enable is set to 1.
    EXPECT_EQ(cs("SP", "tune1", {"1:2", "-4", "x", "home", "Door:Hall"}), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_calls, (std::vector<std::string>{"tour reset 0", "tour speed -4", "tour parse 1:2",
                                                          "tour pause", "arm tour"}));
    EXPECT_EQ(m_window.m_strings["Surveillance\\GuardTour\\MotionType"], "home");
    EXPECT_EQ(m_window.m_strings["Surveillance\\GuardTour\\Names"], "Door:Hall");
    EXPECT_EQ(m_window.m_dwords["Surveillance\\GuardTour\\StillnessTimeout"], 0u);
    EXPECT_EQ(m_window.m_dwords["Surveillance\\GuardTour\\Enable"], 1u);

    m_window.m_calls.clear();
    // The word Yes stores the motion type viewpoint. This time no pause is logged, and the tour is
    // armed twice.
    EXPECT_EQ(cs("SP", "tune1", {"5", "2", "9", "Yes", ""}), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_strings["Surveillance\\GuardTour\\MotionType"], "viewpoint");
    EXPECT_EQ(m_window.m_calls, (std::vector<std::string>{"tour reset 0", "tour speed 2", "tour parse 5",
                                                          "arm tour", "arm tour"}));
}

TEST_F(HeadCommands, ClickMoveToAPositionWritesTheFrameAndDropsTheOldPicture) {
    // The head at 64, -10 pixels: 8.95 and -1.6 degrees at 320 x 240 and 44.76 x 38.6.
    m_window.m_px = 64;
    m_window.m_py = -10;
    PutTemp("127.0.0.1n0.jpg");
    // The fields are channel, target x and y in degrees, user, address, new and old picture names,
    // and the action word. The padded address and word are accepted, and pictures are named
    // address, then name, then .jpg in temp.
    EXPECT_EQ(raw("MH", {"r", "10", "-5", "tune1", " 127.0.0.1 ", "n1", "n0", " MOVE"}),
              "Succ=TRUE&mvResult=&NewX=8&NewY=-1&Size=Small\n");
    // 10 and -5 degrees are 71 and -31 pixels; the move goes by the difference.
    EXPECT_EQ(m_window.m_calls, std::vector<std::string>{"by -21 7"});
    EXPECT_EQ(Temp("127.0.0.1n1.jpg"), "frame");
    EXPECT_EQ(Temp("127.0.0.1n0.jpg"), "missing");

    struct Case {
        const char* code;
        std::vector<std::string> fields;
        const char* reply;
        const char* move; // "" for none
    };
    const Case cases[] = {
        // M1: an offset, no subtraction; the old picture need not exist.
        {"M1",
         {"10", "-5", "tune1", "127.0.0.1", "n2", "n9", "move"},
         "Succ=TRUE&mvResult=&NewX=8&NewY=-1&Size=Small\n",
         "by -31 71"},
        // Mh: no picture; pan only on channel p, nothing on another letter.
        {"Mh",
         {"10", "-5", "tune1", "127.0.0.1", "move"},
         "Succ=TRUE&mvResult=&NewX=8&NewY=-1&\n",
         "by -21 7"},
        {"Mh", {"10", "-5", "tune1", "127.0.0.1", "x"}, "Succ=TRUE&mvResult=&NewX=8&NewY=-1&\n", "by -21 7"},
        // Home: the home degrees (0, 0) as the target.
        {"MH",
         {"H", "H", "tune1", "127.0.0.1", "n3", "n2", "look"},
         "Succ=TRUE&mvResult=&NewX=8&NewY=-1&Size=Small\n",
         "by 10 -64"},
    };
    // The channel letter sent with each case in turn.
    const char channels[] = {'r', 'l', 'p', 'r'};
    int i = 0;
    for (const Case& c : cases) {
        m_window.m_calls.clear();
        std::vector<std::string> fields = c.fields;
        fields.insert(fields.begin(), std::string(1, channels[i]));
        EXPECT_EQ(raw(c.code, fields), c.reply) << c.code << i;
        const std::vector<std::string> moved =
            c.move[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.move};
        // On channel p only the pan moves: "by 0 7" keeps the 7 pixels and drops the -21.
        EXPECT_EQ(m_window.m_calls, i == 2 ? std::vector<std::string>{"by 0 7"} : moved) << c.code << i;
        ++i;
    }
    // M1 wrote n2. The home move then removed it as its old picture and wrote n3.
    EXPECT_EQ(Temp("127.0.0.1n2.jpg"), "missing");
    EXPECT_EQ(Temp("127.0.0.1n3.jpg"), "frame");
}

TEST_F(HeadCommands, RefusedClickMovesGetTheSubstitutePictures) {
    struct Case {
        const char* user;
        bool allowMove, tracking, video;
        const char* word;
        const char* result;
        const char* picture;
    };
    const Case cases[] = {
        {"guest00", false, false, true, "move", "&mvResult=", "errmsg3"}, // no right to move
        {"see1", true, false, true, "move", "&mvResult=", "errmsg3"},
        {"move1", true, true, true, "move", "&mvResult=***", "errmsg"}, // busy tracking
        {"move1", true, true, true, "look", "&mvResult=***", "frame"},  // a refresh shows the frame
        {"tune1", true, false, false, "move", "&mvResult=", "errmsg2"}, // no video
        {"tune1", true, true, false, "look", "&mvResult=", "errmsg2"},  // tracking without video moves
    };
    // Each case refuses the move for a different reason, and the new picture is that reason's
    // substitute. The old picture is deleted in each case, and only the admin without video still
    // moves the head.
    for (const Case& c : cases) {
        m_window.m_calls.clear();
        m_window.m_allowMove = c.allowMove;
        m_window.m_tracking = c.tracking;
        m_window.m_video = c.video;
        PutTemp("127.0.0.1old.jpg");
        EXPECT_EQ(raw("MH", {"r", "10", "-5", c.user, "127.0.0.1", "new", "old", c.word}),
                  std::string("Succ=TRUE") + c.result + "&NewX=0&NewY=0&Size=Small\n")
            << c.user << " " << c.word;
        EXPECT_EQ(Temp("127.0.0.1new.jpg"), c.picture) << c.user << " " << c.word;
        EXPECT_EQ(Temp("127.0.0.1old.jpg"), "missing");
        const bool moves = std::string(c.user) == "tune1" && !c.video;
        EXPECT_EQ(m_window.m_calls.size(), moves ? 1u : 0u) << c.user << " " << c.word;
    }
    m_window.m_video = TRUE;
    m_window.m_tracking = FALSE;

    // Names that leave the temp folder, no session, a busy camera and a missing frame.
    PutTemp("127.0.0.1old.jpg");
    m_window.m_calls.clear();
    const std::string longName(200, 'n');
    // A new or old name with .., either slash, or 200 characters is refused as ILLEGAL.
    for (const std::string& name : {std::string("../x"), std::string("a/b"), std::string("a\\b"), longName}) {
        EXPECT_EQ(raw("MH", {"r", "1", "1", "tune1", "127.0.0.1", name, "old", "move"}), "Succ=ILLEGAL\n")
            << name;
        EXPECT_EQ(raw("M1", {"r", "1", "1", "tune1", "127.0.0.1", "new", name, "move"}), "Succ=ILLEGAL\n")
            << name;
    }
    // No session, and a guest while guests are off, are also ILLEGAL. The checks after them show
    // no head call and the old picture intact.
    EXPECT_EQ(raw("MH", {"r", "1", "1", "nobody", "127.0.0.1", "new", "old", "move"}), "Succ=ILLEGAL\n");
    m_window.m_allowGuests = FALSE;
    EXPECT_EQ(raw("Mh", {"r", "1", "1", "guest00", "127.0.0.1", "move"}), "Succ=ILLEGAL\n");
    EXPECT_TRUE(m_window.m_calls.empty());
    EXPECT_EQ(Temp("127.0.0.1old.jpg"), "old");

    m_window.m_busy = true;
    // A busy camera answers Succ=TRUE with the action word right after it and no picture fields.
    EXPECT_EQ(raw("MH", {"r", "1", "1", "tune1", "127.0.0.1", "new", "old", "move"}), "Succ=TRUEmove\n");
    m_window.m_busy = false;
    m_window.m_frame = false;
    // Without a frame the reply stops after mvResult, and the old picture is kept.
    EXPECT_EQ(raw("MH", {"r", "1", "1", "tune1", "127.0.0.1", "new", "old", "move"}),
              "Succ=TRUE&mvResult=\n");
    EXPECT_EQ(Temp("127.0.0.1old.jpg"), "old");
}

TEST(HeadCommandsDecimal, CLocaleDecimalsOnly) {
    // ReadDecimal reads a leading C-locale decimal after spaces and ignores what follows. NaN,
    // infinity, hex, empty, overflowing and non-numeric text give 0.
    const std::pair<const char*, double> cases[] = {
        {"12.5", 12.5}, {" -3.25x", -3.25}, {"+.5", 0.5}, {"1e2", 100.0}, {"nan", 0.0},
        {"-inf", 0.0},  {"0x1p3", 0.0},     {"", 0.0},    {"1e999", 0.0}, {"abc", 0.0}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(CHeadCommands::ReadDecimal(text), value) << text;
}

} // namespace
