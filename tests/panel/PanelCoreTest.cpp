// The panel's core: the AutoScan period, the clock text, the guide's place, the capture-card tool's
// run and the restart through pkexec.
#include "common/Clock.h"
#include "common/Settings.h"
#include "panel/Administrator.h"
#include "panel/CardConfig.h"
#include "panel/ClockText.h"
#include "panel/PanelSettings.h"
#include "panel/UserGuide.h"
#include "platform/VersionResource.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Joins the name to the fixtures folder fixed at build time by CORVANTA_FIXTURES_DIR, without
// checking that the file is there.
std::string Fixture(const std::string& name) {
    return std::string(CORVANTA_FIXTURES_DIR) + "/" + name;
}

// Reads the whole file into a string. A missing or unreadable file yields an empty string, so the
// pid read below then parses as 0 and fails the ASSERT_GT rather than naming a wrong process.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The period is the interval in seconds times 1000, raised to at least 1000 and capped at
// 2147483647. For example, 4294968 s gives 4294968000 ms, which past 2^32 would wrap to 704 ms;
// the table expects the cap instead.
TEST(PanelSettings, AutoScanPeriodIsAtLeastOneSecondAndWithinTheTimersRange) {
    const struct {
        DWORD seconds;
        UINT ms;
    } cases[] = {
        {0, 1000},
        {1, 1000},
        {2, 2000},
        {10, 10000},
        {60, 60000},
        {2147483, 2147483000u},
        // The product would overflow 32 bits: capped, never wrapped to a short period.
        {4294968, 2147483647u},
        {0xFFFFFFFFu, 2147483647u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoScanPeriodMs(c.seconds), c.ms) << c.seconds;
}

// The inner block saves and destroys the first CSettings before the second one loads, so the
// second sees only what reached the store.
TEST(PanelSettings, RegisteringKeepsStoredValuesAndAddsMissingOnes) {
    {
        CSettings settings;
        settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
        ASSERT_EQ(settings.Load(), ERROR_SUCCESS);
        settings.SetDWord("RollingTimeInterval", 25, 0);
        settings.SetDWord("Window\\Left", 7, 0);
        ASSERT_EQ(settings.Save(3), ERROR_SUCCESS);
    }
    CSettings settings;
    settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    ASSERT_EQ(settings.Load(), ERROR_SUCCESS);
    // Registering fills in each row's default and leaves the two values stored above untouched: 25
    // and 7 are expected for those, row.value for every other row.
    ASSERT_TRUE(RegisterPanelSettings(settings));
    for (const auto& row : kPanelSettings) {
        const std::string name = row.name;
        const DWORD expected = name == "RollingTimeInterval" ? 25 : name == "Window\\Left" ? 7 : row.value;
        EXPECT_EQ(settings.GetDWord(name), expected) << name;
    }
    // Registering alone does not create this option; the system page adds it only when OK is
    // pressed (see PanelSystemPage below).
    EXPECT_EQ(settings.FindOption("ProtectReplayo"), nullptr);
}

// LocalTime fields run year, month, day, hour, minute, second, millisecond, weekday with 0 as
// Sunday. A month of 13 or a weekday of 7 yields empty text, and the 999 ms never shows.
TEST(ClockText, FormatsInTheCLocaleWithTwoBlanksBeforeTheHour) {
    const struct {
        LocalTime time;
        const char* text;
    } cases[] = {
        {{2009, 1, 4, 13, 5, 9, 0, 0}, "Sun, Jan 04, 2009  13:05:09"},
        {{2026, 12, 31, 0, 0, 0, 999, 4}, "Thu, Dec 31, 2026  00:00:00"},
        {{2009, 13, 4, 13, 5, 9, 0, 0}, ""},
        {{2009, 1, 4, 13, 5, 9, 0, 7}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatClockText(c.time), c.text);
}

// The first check holds only while DataRoot has no guide-root yet. The found path keeps the file
// name's case as it lies on disk, "Index.html".
TEST(UserGuide, FoundIgnoringTheCaseOfEachName) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(corvanta::test::DataRoot()) / "guide-root";
    EXPECT_EQ(FindUserGuide(root.string()), "");
    fs::create_directories(root / "HttpRoot" / "guide");
    EXPECT_EQ(FindUserGuide(root.string()), "");
    std::ofstream(root / "HttpRoot" / "guide" / "Index.html") << "<html></html>";
    EXPECT_EQ(FindUserGuide(root.string()), (root / "HttpRoot" / "guide" / "Index.html").string());
}

// A folder that holds the tool ends as Ended; DataRoot holds no tool, so the launch reports
// NotStarted instead of failing.
TEST(CardConfig, ToolThatEndsIsWaitedForAndAMissingOneIsIgnored) {
    EXPECT_EQ(LaunchCardConfig(Fixture("inputra-exits")), CardConfigResult::Ended);
    EXPECT_EQ(LaunchCardConfig(corvanta::test::DataRoot()), CardConfigResult::NotStarted);
}

// The hanging fixture writes its pid to the file named by CORVANTA_INPUTRA_PID_FILE. That pid is
// how the test later checks that the killed process was also waited for.
TEST(CardConfig, HangingToolIsKilledNoEarlierThanTenSecondsAndReaped) {
    const std::string pidFile = corvanta::test::DataRoot() + "/inputra.pid";
    setenv("CORVANTA_INPUTRA_PID_FILE", pidFile.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LaunchCardConfig(Fixture("inputra-hangs")), CardConfigResult::Killed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kCardConfigWaitMs));
    const pid_t pid = std::atoi(ReadFile(pidFile).c_str());
    ASSERT_GT(pid, 0);
    // Reaped: not even a zombie is left.
    EXPECT_EQ(kill(pid, 0), -1);
    // kill with signal 0 still succeeds on a zombie, so ESRCH shows that the process was reaped as
    // well as killed.
    EXPECT_EQ(errno, ESRCH);
}

// CORVANTA_HOME must be set before this test runs, since a null getenv cannot build a std::string.
// The data root is pointed at a folder that does not exist, then put back.
TEST(Administrator, TheLookAtTheDataRootMakesNothing) {
    // A root that does not exist yet is this user's to make; looking at it leaves it unmade.
    const std::string home = std::getenv("CORVANTA_HOME");
    const std::string fresh = home + "/not-yet";
    setenv("CORVANTA_HOME", fresh.c_str(), 1);
    EXPECT_TRUE(IsUserAdministrator());
    EXPECT_FALSE(std::filesystem::exists(fresh));
    setenv("CORVANTA_HOME", home.c_str(), 1);
    EXPECT_TRUE(IsUserAdministrator());
}

TEST(Administrator, RestartRunsThisProgramAloneThroughPkexecAndReadsItsAnswer) {
    const std::string log = corvanta::test::DataRoot() + "/pkexec.log";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Puts the fixture's fake pkexec ahead of every other on PATH; the original PATH is kept for
    // the restore at the end.
    setenv("PATH", (Fixture("pkexec") + ":" + path).c_str(), 1);
    const struct {
        const char* mode;
        int result;
    } cases[] = {{"grant", 0}, {"refuse", 5}, {"deny", 5}};
    for (const auto& c : cases) {
        setenv("CORVANTA_PKEXEC_MODE", c.mode, 1);
        setenv("CORVANTA_PKEXEC_LOG", log.c_str(), 1);
        // The log is removed before each run, so what is read back belongs to that run alone.
        std::filesystem::remove(log);
        EXPECT_EQ(RelaunchAsUser("Administrator", "secret"), c.result) << c.mode;
    }
    // The command of the granted run: env keeping the data root, then the program with no argument.
    setenv("CORVANTA_PKEXEC_MODE", "grant", 1);
    std::filesystem::remove(log);
    ASSERT_EQ(RelaunchAsUser("Administrator", "secret"), 0);
    const std::string text = ReadFile(log);
    const std::string home = std::string("CORVANTA_HOME=") + std::getenv("CORVANTA_HOME") + "\n";
    // The log holds one argument per line. The command must start with /usr/bin/env, carry
    // CORVANTA_HOME, and end with the program's own path followed by an empty line, meaning no
    // argument.
    EXPECT_EQ(text.rfind("/usr/bin/env\n", 0), 0u) << text;
    EXPECT_NE(text.find(home), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + platform::CurrentExecutablePath() + "\n\n"), std::string::npos) << text;
    // The password passed in must never reach pkexec's command line.
    EXPECT_EQ(text.find("secret"), std::string::npos);

    // No pkexec at all.
    setenv("PATH", corvanta::test::DataRoot().c_str(), 1);
    // With PATH holding only DataRoot, pkexec cannot be found, and the result is the same 5 as a
    // refusal.
    EXPECT_EQ(RelaunchAsUser("Administrator", "secret"), 5);
    setenv("PATH", path.c_str(), 1);
}

} // namespace
