// The tool as a program: the listing and the routing of matching cards, the paths that match
// nothing, and the runs that do nothing; always exit 0.
#include "tests/crossbar/CrossbarTestSupport.h"
#include "tests/outside/capturio/CapturioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <glob.h>
#include <sstream>

using capturio::test::FakeLog;
using capturio::test::UseFakeCards;
using crossbar::test::Block;
using crossbar::test::RunInputra;
using Strings = std::vector<std::string>;

namespace {

// A card with inputs 0 to count - 1.
std::string Card(const std::string& name, const std::string& path, int inputs = 3) {
    // The card text is a "card" line, a "path" line and one "input camera InN" line per input, so
    // Card("USB Camera", "usb-1", 1) has only the line "input camera In0".
    std::string card = "card " + name + "\npath " + path + "\n";
    for (int i = 0; i < inputs; ++i)
        card += "input camera In" + std::to_string(i) + "\n";
    return card;
}

// Builds the expected S_INPUT log line for one card, with the input number fixed at 2. For
// example, Switched(0, "fake:1", "ok") gives "S_INPUT\t/dev/video0\tfake:1\t2\tok".
std::string Switched(int node, const std::string& path, const std::string& result) {
    return "S_INPUT\t/dev/video" + std::to_string(node) + "\t" + path + "\t2\t" + result;
}

} // namespace

// Nodes are numbered in card order, so the USB camera is /dev/video1 and sits between the two
// matching cards.
TEST(Inputra, ListsTheCardsAndRoutesTheMatchingOnesWhenThereAreTwo) {
    UseFakeCards(Card("Hauppauge WinTV Capture", "fake:bt&1") + Card("USB Camera", "usb-1", 1) +
                 Card("Hauppauge WinTV Capture 2", "fake:bt&2"));
    auto run = RunInputra({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Block("Hauppauge WinTV Capture", "fake:bt&1") + Block("USB Camera", "usb-1") +
                           Block("Hauppauge WinTV Capture 2", "fake:bt&2"));
    EXPECT_EQ(run.err, "");
    // Only nodes 0 and 2 are switched. The USB camera is listed but never routed.
    EXPECT_EQ(FakeLog("S_INPUT"), (Strings{Switched(0, "fake:bt&1", "ok"), Switched(2, "fake:bt&2", "ok")}));
}

TEST(Inputra, MatchesTheNameAsWritten) {
    struct Case {
        const char* what;
        std::string cards;
        Strings switched;
    };
    // A case whose list is empty expects no switch at all. In each other case, a card that fails
    // to switch (EINVAL because it lacks input 2, or EBUSY because it refused) does not keep the
    // other card from switching.
    const Case cases[] = {
        {"one card and one in other letters",
         Card("Hauppauge WinTV Capture", "fake:1") + Card("hauppauge wintv capture", "fake:2"),
         {}},
        {"the name inside a longer one",
         Card("My Hauppauge WinTV Capture", "fake:1") + Card("Hauppauge WinTV Capture", "fake:2"),
         {Switched(0, "fake:1", "ok"), Switched(1, "fake:2", "ok")}},
        {"a card without input 2 beside one with it",
         Card("Hauppauge WinTV Capture", "fake:1", 2) + Card("Hauppauge WinTV Capture", "fake:2"),
         {Switched(0, "fake:1", "EINVAL"), Switched(1, "fake:2", "ok")}},
        {"a busy card beside a free one",
         Card("Hauppauge WinTV Capture", "fake:1") + "refuse S_INPUT 2 EBUSY\n" +
             Card("Hauppauge WinTV Capture", "fake:2"),
         {Switched(0, "fake:1", "EBUSY"), Switched(1, "fake:2", "ok")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake log keeps lines from earlier cases in this test. Its size before the run marks
        // where this case's lines begin.
        std::size_t before = FakeLog("S_INPUT").size();
        UseFakeCards(c.cards);
        auto run = RunInputra({});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        Strings log = FakeLog("S_INPUT");
        // Only the lines added by this run are compared, in the order they were logged.
        EXPECT_EQ(Strings(log.begin() + static_cast<long>(before), log.end()), c.switched);
    }
}

TEST(Inputra, APathThatNamesNoCrossbarShowsNothing) {
    UseFakeCards(Card("Hauppauge WinTV Capture", "fake:bt&1"));
    const std::string capture = "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
    for (const std::string& path : {std::string("fake:nothing"), std::string("/etc/passwd"),
                                    std::string("fake:bt%1") + capture, std::string("/dev/video0")}) {
        SCOPED_TRACE(path);
        // Each path that matches no card is passed as devicepath with hwnd=0. The expected result
        // is a message on stderr, nothing on stdout and still status 0.
        auto run = RunInputra({"devicepath=" + path, "hwnd=0"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "no device can match the device path\n");
    }
    // Only the device scan opened anything.
    for (const std::string& line : FakeLog("open"))
        EXPECT_EQ(line, "open\t/dev/video0\tfake:bt&1\tok");
    EXPECT_TRUE(FakeLog("S_INPUT").empty());
}

TEST(Inputra, RunsThatDoNothing) {
    UseFakeCards(Card("Hauppauge WinTV Capture", "fake:1") + Card("Hauppauge WinTV Capture", "fake:2"));
    std::string tooLong = "devicepath=fake:1 hwnd=0 ";
    // The 25-character prefix is padded with 999 'x' characters to reach exactly 1024.
    tooLong.resize(1024, 'x');
    struct Case {
        const char* what;
        Strings args;
        std::map<std::string, std::optional<std::string>> env;
        bool closedOutput;
        std::string err;
    };
    // In the second case, the two substrings skip the character at index 500, so the split
    // arguments total 1023 characters.
    const Case cases[] = {
        {"a command line of 1024 characters", {tooLong}, {}, false, ""},
        {"the same as separate arguments", {tooLong.substr(0, 500), tooLong.substr(501)}, {}, false, ""},
        {"nobody reads the listing", {}, {}, true, "cannot write the device listing\n"},
        {"no display for the dialog",
         {"devicepath=fake:1", "hwnd=0"},
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}},
         false,
         "cannot show the crossbar: no display\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // closedOutput makes the listing unwritable. In the no-display case, the three display
        // variables are mapped to nullopt.
        auto run = RunInputra(c.args, c.env, c.closedOutput);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // No case, including the overlong command lines, switched any input.
    EXPECT_TRUE(FakeLog("S_INPUT").empty());
}

TEST(InputraRealDevices, ListsWhatTheCaptureLibraryLists) {
    glob_t found{};
    // glob returns 0 only when something matched. The zero-initialised glob_t lets globfree run in
    // both cases.
    bool any = ::glob("/dev/video*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    if (!any)
        GTEST_SKIP() << "no /dev/video* on this machine: the real devices are checked where there are some";
    // The variable is removed from this process before the probe and the later run.
    unsetenv("CORVANTA_FAKE_V4L2");
    auto probe = corvanta::test::RunProgram({corvanta::test::HelperPath("capturio-probe"), "--list"});
    ASSERT_EQ(probe.status, 0);
    std::string expected;
    std::istringstream lines(probe.out);
    // Each probe line holds an index, a name and a path, separated by tabs. An empty name or path
    // becomes "unknown", so "0\tUSB Camera\tusb-1" expects Block("USB Camera", "usb-1").
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, name, path;
        std::getline(fields, index, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, path, '\t');
        expected += Block(name.empty() ? "unknown" : name, path.empty() ? "unknown" : path);
    }
    auto run = RunInputra({});
    EXPECT_EQ(run.status, 0);
    // The listing must match the probe's output exactly, in the same order.
    EXPECT_EQ(run.out, expected);
}
