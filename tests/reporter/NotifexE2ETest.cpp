/*
 * Runs the notifex helper end to end against an event key that asks for an automatic restart. It
 * then checks that the failing program was started again with its recorded arguments, that the
 * restart stamp moved forward and that the crash log was consumed. The message box log would
 * record any box that was shown.
 */
#include "platform/Registry.h"
#include "reporter/TempFiles.h"
#include "tests/reporter/ReporterTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace corvanta::test;

TEST(Notifex, RestartsTheFailingProgramOnceTheDelayHasPassedAndCloses) {
    std::string boxLog = DataRoot() + "/boxes.log";
    setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1);
    std::string log = DataRoot() + "/crash.log";
    WriteFile(log, "what happened");

    // The last restart was 61 seconds ago and the minimum delay is 60000 ms (60 s), so the delay
    // has just passed.
    const DWORD stamp = static_cast<DWORD>(std::time(nullptr)) - 61;
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Acme\\Event"), ERROR_SUCCESS);
    auto text = [&](const char* name, const std::string& value) {
        std::string data = value + '\0';
        key.SetValue(name, REG_SZ, data.data(), data.size());
    };
    auto dword = [&](const char* name, DWORD value) { key.SetValue(name, REG_DWORD, &value, 4); };
    text("ModuleName", HelperPath("failing-app"));
    dword("AutoRestart", 1);
    text("AutoRestartCmdLine", "--recover \"last  session\" -v");
    dword("AutoRestartMinDelay", 60000);
    dword("AutoRestartLastRestartSec", stamp);
    dword("AutoRestartLastRestartMS", 0);

    RunResult run =
        RunProgram({HelperPath("notifex"), "/s", "Software\\Acme\\Event", "/f", log, "\"Crash log\""});
    EXPECT_EQ(run.status, 2); // closed by itself: IDCANCEL

    std::string restarted = DataRoot() + "/failing-app.log";
    // The restarted program runs on its own, so this waits until its log ends with the "-v" line
    // before comparing it.
    ASSERT_TRUE(WaitFor([&] {
        return ReadFile(restarted).size() > 0 && ReadFile(restarted).back() == '\n' &&
               ReadFile(restarted).find("-v\n") != std::string::npos;
    }));
    // The double blank inside the quoted argument comes back as a single blank, following the
    // reporter's quote-joining grammar.
    EXPECT_EQ(ReadFile(restarted), "3\n--recover\nlast session\n-v\n");

    DWORD renewed = 0, size = 4;
    ASSERT_EQ(key.QueryValue("AutoRestartLastRestartSec", nullptr, &renewed, &size), ERROR_SUCCESS);
    EXPECT_GT(renewed, stamp);
    // The report files are consumed; the preview archive stays for the restarted program.
    EXPECT_FALSE(FileExists(log));
    EXPECT_EQ(TempFolderNames(), (std::vector<std::string>{"temprept_0.zip"}));
    EXPECT_EQ(ReadFile(boxLog), "");
}
