/*
 * Tests CReportState: command-line parsing, reading the event definition from the registry, and
 * the automatic-restart decision. Calls must follow the order SetCommandLine, then
 * ParseCommandLine, then ReadEventDefinition, because the /s key from parsing names the definition
 * that is read. Registry values are set through the corvanta-reg helper process, and restart
 * timing runs on a simulated clock.
 */
#include "reporter/ReportState.h"
#include "common/Clock.h"
#include "platform/Registry.h"
#include "tests/reporter/ReporterTestSupport.h"

#include <gtest/gtest.h>

using namespace corvanta::test;

namespace {

const char* const kEventKey = "Software\\Acme\\Event";

// Sets a value the way a failing program's installer script would.
void RegSet(const std::string& key, const std::string& name, const std::string& type,
            const std::string& data) {
    RunResult r = RunProgram({HelperPath("corvanta-reg"), "set", key, name, type, data});
    ASSERT_EQ(r.status, 0) << key << " " << name;
}

// Any nonzero status from Open or QueryValue counts as a failure. The value 0xFFFFFFFF then marks
// "not stored", which the tests compare against.
DWORD Stored(const std::string& name) {
    platform::CRegKey key;
    DWORD value = 0, size = 4;
    if (key.Open(HKEY_CURRENT_USER, kEventKey) || key.QueryValue(name, nullptr, &value, &size))
        return 0xFFFFFFFF;
    return value;
}

// A plain copy of the parsed state, so the tests compare values after the CReportState is gone.
struct Parsed {
    std::string module;
    std::vector<std::pair<std::string, std::string>> files;
    int type = 0;
    std::string key;
    bool restart = false;
    std::string restartLine;
};

// Parsing needs SetCommandLine first, since ParseCommandLine reads the stored line.
Parsed Parse(const std::string& line) {
    CReportState state;
    state.SetCommandLine(line);
    state.ParseCommandLine();
    Parsed p{state.m_modulePath,        {}, state.m_eventType, state.m_eventDefinitionKey, state.m_restart,
             state.m_restartCommandLine};
    for (const auto& f : state.m_files)
        p.files.emplace_back(f.path, f.description);
    return p;
}

} // namespace

TEST(ReportState, CommandLineGrammar) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    // Quotes join tokens with single blanks.
    Parsed quoted = Parse("/f \"/tmp/crash  report.txt\" \"two words\" /t 3");
    EXPECT_EQ(quoted.files, (Files{{"/tmp/crash report.txt", "two words"}}));
    EXPECT_EQ(quoted.type, 3);
    // An unterminated quote takes everything after it and loses its last character.
    EXPECT_EQ(Parse("/a \"/opt/acme/app -x  -y").module, "/opt/acme/app -x -");
    // A lone double quote is an empty argument: the parsing ends there.
    Parsed lone = Parse("/t 4 \" /a /opt/app");
    EXPECT_EQ(lone.type, 4);
    EXPECT_EQ(lone.module, "");
    // Switches are case-sensitive; other arguments are skipped.
    Parsed mixed =
        Parse("/A /x/upper /z junk /a /x/lower /t 12abc /s Software\\Acme\\Event /ar \"--safe  mode\"");
    EXPECT_EQ(mixed.module, "/x/lower");
    EXPECT_EQ(mixed.type, 12);
    EXPECT_EQ(mixed.key, "Software\\Acme\\Event");
    EXPECT_TRUE(mixed.restart);
    EXPECT_EQ(mixed.restartLine, "--safe mode");
    // A negative type is not accepted and stays 0.
    EXPECT_EQ(Parse("/t -5").type, 0);
    // Runs of blanks outside quotes separate arguments without making empty ones.
    EXPECT_EQ(CReportState::SplitArguments("-a \"b c\"  d"), (std::vector<std::string>{"-a", "b c", "d"}));
}

// Each /r adds its own temporary file described as "Registry Tree". The entry for the missing key
// stays in the list even though no file was written.
TEST(ReportState, RegistryTreesOfTheCommandLineAreExportedEvenWhenTheExportFails) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\X"), ERROR_SUCCESS);
    Parsed p = Parse("/r HKLM\\Software\\X /r HKLM\\Software\\Missing");
    ASSERT_EQ(p.files.size(), 2u);
    EXPECT_EQ(p.files[0].second, "Registry Tree");
    EXPECT_NE(ReadFile(p.files[0].first).find("[HKEY_LOCAL_MACHINE\\Software\\X]"), std::string::npos);
    EXPECT_EQ(p.files[1].second, "Registry Tree");
    EXPECT_FALSE(FileExists(p.files[1].first));
    EXPECT_NE(p.files[0].first, p.files[1].first);
}

// The lists stop at the first gap. file_name_1 has an empty description, so only entry 0 counts,
// and reg_key_2 is skipped because reg_key_1 is missing. Registry trees come before files in
// m_files.
TEST(ReportState, EventDefinitionListsEndAtTheFirstGapAndModuleNameWins) {
    const std::string key = std::string("HKCU\\") + kEventKey;
    RegSet(key + "\\Files", "file_name_0", "sz", "/tmp/zero.log");
    RegSet(key + "\\Files", "file_description_0", "sz", "Log zero");
    RegSet(key + "\\Files", "file_name_1", "sz", "/tmp/one.log");
    RegSet(key + "\\Files", "file_description_1", "sz", "");
    RegSet(key + "\\Files", "file_name_2", "sz", "/tmp/two.log");
    RegSet(key + "\\Files", "file_description_2", "sz", "Log two");
    RegSet(key + "\\RegistryKeys", "reg_key_0", "sz", "HKCU\\Software\\Acme\\Event\\Files");
    RegSet(key + "\\RegistryKeys", "reg_key_2", "sz", "HKCU\\Software\\Acme");
    // The key name has no backslash before "Globals", so this is a sibling of the event key, not a
    // subkey.
    RegSet(key + "Globals", "ModuleName", "sz", ""); // the globals key counts too

    CReportState state;
    state.SetCommandLine(std::string("/a /opt/acme/app /s ") + kEventKey);
    state.ParseCommandLine();
    EXPECT_EQ(state.m_modulePath, "/opt/acme/app");
    // ReadEventDefinition runs after parsing, so the registry ModuleName overrides the /a path.
    state.ReadEventDefinition();
    EXPECT_EQ(state.m_modulePath, ""); // empty, and still it wins
    ASSERT_EQ(state.m_files.size(), 2u);
    EXPECT_EQ(state.m_files[0].description, "Registry Tree");
    EXPECT_NE(ReadFile(state.m_files[0].path).find("\"file_name_2\"=\"/tmp/two.log\""), std::string::npos);
    EXPECT_EQ(state.m_files[1].path, "/tmp/zero.log");
    EXPECT_EQ(state.m_files[1].description, "Log zero");
    // AutoRestart was never set, so no restart is chosen.
    EXPECT_FALSE(state.m_restart);
}

TEST(ReportState, AutomaticRestartNeedsTheDelayToHavePassedAndStampsEveryDecision) {
    // Installing the simulated clock makes CurrentTime and the stored stamps predictable; it is
    // removed at the end.
    CSimulatedClock clock(COleDateTime(2024, 5, 14, 9, 30, 0));
    InstallClock(&clock);
    const std::string key = std::string("HKCU\\") + kEventKey;
    RegSet(key, "AutoRestart", "dword", "1");
    RegSet(key, "AutoRestartCmdLine", "sz", "--recover \"last session\"");
    auto decide = [&] {
        CReportState state;
        state.SetCommandLine(std::string("/s ") + kEventKey);
        state.ParseCommandLine();
        state.ReadEventDefinition();
        EXPECT_EQ(state.m_restartCommandLine, "--recover \"last session\"");
        return state.m_restart;
    };
    std::uint32_t now = 0, nowMs = 0;
    // Advancing 250 ms gives a millisecond part of 250, which the stamps below are expected to
    // carry.
    clock.Advance(250);
    CReportState::CurrentTime(now, nowMs);
    EXPECT_EQ(nowMs, 250u);

    // No delay: the report instead of a restart, and no stamp.
    RegSet(key, "AutoRestartMinDelay", "dword", "0");
    EXPECT_FALSE(decide());
    EXPECT_EQ(Stored("AutoRestartLastRestartSec"), 0xFFFFFFFFu);

    RegSet(key, "AutoRestartMinDelay", "dword", "60000");
    struct Case {
        std::uint32_t ago;
        bool restart;
    } cases[] = {{10, false}, {61, true}};
    for (const auto& c : cases) {
        RegSet(key, "AutoRestartLastRestartSec", "dword", std::to_string(now - c.ago));
        RegSet(key, "AutoRestartLastRestartMS", "dword", "250");
        EXPECT_EQ(decide(), c.restart) << c.ago;
        // Both decisions overwrite the stamp with the current time, whether they restart or not.
        EXPECT_EQ(Stored("AutoRestartLastRestartSec"), now) << c.ago; // renewed either way
        EXPECT_EQ(Stored("AutoRestartLastRestartMS"), 250u);
    }
    // The first decision has nothing to wait for.
    RegSet(key, "AutoRestartLastRestartSec", "dword", "0");
    EXPECT_TRUE(decide());
    InstallClock(nullptr);
}
