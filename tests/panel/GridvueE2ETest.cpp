// The gridvue program itself: one per data root, its settings on a fresh root, and the end by a
// terminating signal (the forced close: settings flushed, exit code 0).
#include "panel/PanelSettings.h"
#include "remote/AccountStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using corvanta::test::ChildProcess;
using corvanta::test::HelperPath;
using corvanta::test::RunProgram;

const std::string kKey = std::string("HKLM\\") + kPanelSettingsKey;
const std::string kSection = std::string("[HKEY_LOCAL_MACHINE\\") + kPanelSettingsKey;

std::string Export(const std::string& key = kKey) {
    return RunProgram({HelperPath("corvanta-reg"), "export", key}).out;
}

// Polls the registry until the panel registered its settings (it holds its lock by then): the
// value named is one the start registers.
bool WaitForSettings(const std::string& value = "BottomPanelOpen") {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        if (Export().find("\"" + value + "\"") != std::string::npos)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The panel's own account, which a start asks for (in a dialog) when it is missing.
bool StartPanel(ChildProcess& panel) {
    if (CreateAccountStore() != 1 || (AddAccount("gridvue", "admin", "q", "a", "tune") != 0 &&
                                      CheckAccountPassword("gridvue", "admin") != 0))
        return false;
    return panel.Start({HelperPath("gridvue")});
}

TEST(GridvueE2E, FreshRootGetsTheSeventeenDefaultsAndTheSignalEndsItCleanly) {
    ChildProcess panel;
    ASSERT_TRUE(StartPanel(panel));
    ASSERT_TRUE(WaitForSettings());
    panel.Kill(SIGTERM);
    EXPECT_EQ(panel.Wait(std::chrono::seconds(60)), 0);
    const std::string text = Export();
    for (const auto& row : kPanelSettings) {
        std::string name = row.name;
        const auto slash = name.find('\\');
        if (slash != std::string::npos) {
            EXPECT_NE(text.find(kSection + "\\" + name.substr(0, slash) + "]"), std::string::npos) << name;
            name = name.substr(slash + 1);
        }
        char expected[64];
        std::snprintf(expected, sizeof expected, "\"%s\"=dword:%08X", name.c_str(), row.value);
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_EQ(text.find("ProtectReplayo"), std::string::npos);
    // The account store was made.
    EXPECT_NE(Export("HKCR\\CLSID").find("ProgId"), std::string::npos);

    // Changed between two runs: kept. A value removed meanwhile is registered again, which also
    // tells when the second run is up.
    const std::string reg = HelperPath("corvanta-reg");
    ASSERT_EQ(RunProgram({reg, "set", kKey, "RollingTimeInterval", "dword", "7"}).status, 0);
    ASSERT_EQ(RunProgram({reg, "delete", kKey, "ShowFrame"}).status, 0);
    ChildProcess again;
    ASSERT_TRUE(StartPanel(again));
    ASSERT_TRUE(WaitForSettings("ShowFrame"));
    again.Kill(SIGTERM);
    EXPECT_EQ(again.Wait(std::chrono::seconds(60)), 0);
    EXPECT_NE(Export().find("\"RollingTimeInterval\"=dword:00000007"), std::string::npos);
}

// Without the panel's own account the start asks for it; a signal meanwhile ends the start.
TEST(GridvueE2E, ASignalDuringTheFirstAccountDialogEndsTheStart) {
    DeleteAccountStore();
    ChildProcess panel;
    ASSERT_TRUE(panel.Start({HelperPath("gridvue")}));
    ASSERT_TRUE(WaitForSettings());
    QElapsedTimer timer;
    timer.start();
    // The store is made by the start before its dialog.
    while (timer.elapsed() < 60000 && ReadAccountStore() == 0)
        QThread::msleep(50);
    panel.Kill(SIGTERM);
    EXPECT_EQ(panel.Wait(std::chrono::seconds(60)), 0);
    std::vector<AccountRecord> records(kMaxAccounts);
    EXPECT_EQ(ParseAccountList(records.data()), 0);
}

TEST(GridvueE2E, SecondPanelOnTheSameRootEndsAndAnotherRootsRuns) {
    ChildProcess first;
    ASSERT_TRUE(StartPanel(first));
    ASSERT_TRUE(WaitForSettings());
    const std::string before = Export();

    ChildProcess second;
    ASSERT_TRUE(StartPanel(second));
    EXPECT_EQ(second.Wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(Export(), before);

    const std::string home = std::getenv("CORVANTA_HOME");
    const std::string other = home + "/other-root";
    std::filesystem::create_directories(other);
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    setenv("CORVANTA_HOME", other.c_str(), 1);
    ChildProcess elsewhere;
    const bool started = StartPanel(elsewhere);
    const bool registered = started && WaitForSettings();
    setenv("CORVANTA_HOME", home.c_str(), 1);
    ASSERT_TRUE(registered);
    // It runs on: no end of its own.
    EXPECT_FALSE(elsewhere.Wait(std::chrono::milliseconds(500)).has_value());
    elsewhere.Kill(SIGTERM);
    EXPECT_EQ(elsewhere.Wait(std::chrono::seconds(60)), 0);

    first.Kill(SIGTERM);
    EXPECT_EQ(first.Wait(std::chrono::seconds(60)), 0);
}

TEST(GridvueE2E, UnreadableStoreIsSaidAndEndsWithoutAWindow) {
    const std::string root = std::string(std::getenv("CORVANTA_HOME")) + "/garbled";
    std::filesystem::create_directories(root);
    std::filesystem::permissions(root, std::filesystem::perms::owner_all);
    {
        std::ofstream db(root + "/registry.db", std::ios::binary);
        for (int i = 0; i < 8192; ++i)
            db.put(static_cast<char>((i * 131 + 7) & 0xFF));
    }
    std::filesystem::permissions(root + "/registry.db",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string boxes = root + "/boxes.log";
    const std::string home = std::getenv("CORVANTA_HOME");
    setenv("CORVANTA_HOME", root.c_str(), 1);
    setenv("CORVANTA_MESSAGEBOX_LOG", boxes.c_str(), 1);
    const auto result = RunProgram({HelperPath("gridvue")}, std::chrono::seconds(60));
    setenv("CORVANTA_HOME", home.c_str(), 1);
    unsetenv("CORVANTA_MESSAGEBOX_LOG");
    EXPECT_EQ(result.status, 0);
    std::ifstream in(boxes);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "error\tCannot initialize settings\t16");
}

} // namespace

// The panel's own account stored from the terminal: the dialog's rules, nothing on the command line,
// an existing account left as it is.
TEST(GridvueE2E, TheAccountToolStoresThePanelsAccountFromStandardInputOnce) {
    const auto run = [](const std::vector<std::string>& lines) {
        std::vector<std::string> argv{"/bin/sh", "-c", "printf '%s\\n' \"$@\" | \"$0\" 2>&1",
                                      HelperPath("gridvue-account")};
        argv.insert(argv.end(), lines.begin(), lines.end());
        return RunProgram(argv, std::chrono::seconds(60));
    };
    struct Refused {
        std::vector<std::string> lines;
        const char* message;
    };
    const Refused refused[] = {
        {{"", "", "q", "a"}, "Password can not be empty!"},
        {{"one", "two", "q", "a"}, "Passwords are not identical!"},
        {{"pw", "pw", "", "a"}, "Question / Answer can not be empty!"},
        {{"pw", "pw"}, "four lines expected"},
    };
    for (const auto& input : refused) {
        const auto result = run(input.lines);
        EXPECT_EQ(result.status, 1) << input.message;
        EXPECT_NE(result.out.find(input.message), std::string::npos) << result.out;
    }
    ASSERT_EQ(CreateAccountStore(), 1);
    EXPECT_NE(CheckAccountPassword("gridvue", "pw"), 0);

    EXPECT_EQ(run({"s3cret pw", "s3cret pw", "pet", "rex"}).status, 0);
    ASSERT_EQ(CheckAccountPassword("gridvue", "s3cret pw"), 0);
    std::string group;
    GetAccountStoreMessage(group);
    EXPECT_EQ(group, "tune");

    const auto again = run({"other", "other", "q", "a"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("already stored"), std::string::npos);
    EXPECT_EQ(CheckAccountPassword("gridvue", "s3cret pw"), 0);
}
