// The published address and the address list from an address table, and the panel's autostart
// entry as a desktop session starts it.
#include "camera/Addresses.h"
#include "camera/PanelAutostart.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace corvanta::test;

TEST(Addresses, ThePublishedAddressKeepsTheStoredOneOrItsNetwork) {
    struct Case {
        std::string stored;
        std::vector<std::string> table;
        std::string published;
    };
    const Case cases[] = {
        {"127.0.0.1", {"127.0.0.1", "192.168.0.10"}, "192.168.0.10"},
        {"127.0.0.1", {"192.168.0.10", "81.2.3.4", "10.0.0.5"}, "81.2.3.4"},
        {"192.168.0.10", {"10.0.0.5", "192.168.0.10"}, "192.168.0.10"},
        {"192.168.0.10", {"10.0.0.5", "192.168.0.20", "81.2.3.4"}, "192.168.0.20"},
        {"81.2.3.4", {"192.168.0.10"}, "81.2.3.4"},
        {"", {"192.168.0.10"}, ""},
        {"127.0.0.1", {"127.0.0.1"}, "127.0.0.1"},
        {"127.0.0.1", {"10.0.0.5", "192.168.0.7"}, "192.168.0.7"},
        {"192.168.0.10", {}, "192.168.0.10"},
    };
    // The message prints the stored address and the table size, which tell a failing case apart.
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePublishedAddress(c.stored, c.table), c.published)
            << c.stored << " " << c.table.size();
    // Same /24 means the first three parts are equal: 192.168.0.x matches, 192.168.1.x does not.
    EXPECT_TRUE(IsSameSubnet24("192.168.0.10", "192.168.0.99"));
    EXPECT_FALSE(IsSameSubnet24("192.168.0.10", "192.168.1.10"));
}

TEST(Addresses, TheListFindsAddressesByTextAsWritten) {
    // The stored address comes first and is not listed twice; loopback is added at the end when it
    // is missing, as the next line shows.
    EXPECT_EQ(ListAllAddresses("127.0.0.1", {"127.0.0.1", "192.168.0.10"}), "127.0.0.1:192.168.0.10");
    EXPECT_EQ(ListAllAddresses("192.168.1.5", {"192.168.1.5", "10.0.0.2"}), "192.168.1.5:10.0.0.2:127.0.0.1");
    // 10.0.0.1 is inside the text 10.0.0.10 already listed.
    EXPECT_EQ(ListAllAddresses("127.0.0.1", {"10.0.0.10", "10.0.0.1"}), "127.0.0.1:10.0.0.10");
}

TEST(PanelAutostart, ExecArgumentsAreQuotedForTheDesktopEntry) {
    EXPECT_EQ(DesktopExecArgument("/opt/corvanta/gridvue"), "/opt/corvanta/gridvue");
    // A path with a space is quoted as one argument.
    EXPECT_EQ(DesktopExecArgument("/my dir/gridvue"), "\"/my dir/gridvue\"");
    // Inside quotes the quote and the dollar are escaped with a backslash, and the entry's string
    // escaping then doubles each backslash.
    EXPECT_EQ(DesktopExecArgument("a\"$b"), "\"a\\\\\"\\\\$b\"");
    // A percent sign is doubled, so it is not read as a field code.
    EXPECT_EQ(DesktopExecArgument("50%"), "50%%");
}

// The entry as a session starts it (gio launch): the stub panel of a folder with a blank gets
// " -h" and the data root.
TEST(PanelAutostart, TheEntryStartsThePanelOfTheFolderWithTheDataRoot) {
    const std::string root = DataRoot();
    // Points the autostart folder into the data root, so the test writes nothing to the user's own
    // configuration.
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    const std::string folder = root + "/program folder/";
    std::filesystem::create_directories(folder);
    const std::string out = root + "/started.txt";
    {
        std::ofstream stub(folder + "gridvue");
        // The stub writes to a ".new" file and renames it, so the reading loop never sees half a
        // line.
        stub << "#!/bin/sh\nprintf '%s|%s\\n' \"$*\" \"$CORVANTA_HOME\" > '" << out << ".new'\nmv '" << out
             << ".new' '" << out << "'\n";
    }
    chmod((folder + "gridvue").c_str(), 0700);
    ASSERT_TRUE(WriteAutostartEntry(root, folder, true));
    const std::string entry = AutostartEntryPath(root);
    // rfind at position 0 checks that the entry path starts with that prefix.
    ASSERT_EQ(entry.rfind(root + "/config/autostart/corvanta-gridvue-", 0), 0u) << entry;
    const RunResult run = RunProgram({"/usr/bin/gio", "launch", entry});
    EXPECT_EQ(run.status, 0) << run.out;
    std::string line;
    // gio launch may return before the panel runs, so the loop polls up to 600 × 50 ms, about 30
    // seconds.
    for (int i = 0; i < 600 && line.empty(); ++i) {
        std::ifstream in(out);
        std::getline(in, line);
        if (line.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(line, "-h|" + root);
    EXPECT_TRUE(RemoveAutostartEntry(root));
    EXPECT_FALSE(std::filesystem::exists(entry));
    // A second removal, with no entry left, still reports success.
    EXPECT_TRUE(RemoveAutostartEntry(root));
}
