// The command line as the tool reads it, and the crossbar path of a capture device path.
#include "crossbar/CrossbarToolArgs.h"
#include "crossbar/Crossbar.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using crossbar::CrossbarToolArgs;

TEST(CrossbarToolArgs, PathAndOwnerAreReadAsWritten) {
    struct Case {
        std::string line;
        bool hasPath;
        std::string path;
        HWND owner;
    };
    // A '%' in the path becomes '&', the path ends at the first blank, and "hwnd=" is found
    // anywhere after it; its leading digits are read as a signed 32-bit number, with 0 when there
    // are none or the value is out of range.
    const Case cases[] = {
        {"", false, "", 0},
        {"hwnd=5", false, "", 0},
        {"devicepath=fake:bt%1 hwnd=1234", true, "fake:bt&1", 1234},
        {"x devicepath=fake:bt%1", true, "fake:bt&1", 0}, // no blank after the path: no owner
        {"devicepath=a%b%%c hwnd=-5", true, "a&b&&c", -5},
        {"devicepath=p hwnd=-2147483648", true, "p", INT_MIN},
        {"devicepath=p hwnd=2147483648", true, "p", 0}, // outside int32
        {"devicepath=p hwnd=abc", true, "p", 0},
        {"devicepath=p hwnd=12abc", true, "p", 12},
        {"devicepath=p hwnd=", true, "p", 0},
        {"devicepath=p and then hwnd=9", true, "p", 9},
        {"hwnd=7 devicepath=p", true, "p", 0}, // "hwnd=" counts only after the path
        {"devicepath= hwnd=3", true, "", 3},
        {"devicepath=p%20q hwnd=1", true, "p&20q", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CrossbarToolArgs args = CrossbarToolArgs::Parse(c.line);
        EXPECT_FALSE(args.refused);
        EXPECT_EQ(args.hasPath, c.hasPath);
        EXPECT_EQ(args.devicePath, c.path);
        EXPECT_EQ(args.owner, c.owner);
    }
}

// A line of exactly kMaxCommandLine characters is parsed; one more character refuses the whole
// line, and not even the path is kept.
TEST(CrossbarToolArgs, ALineOverTheLimitIsRefusedWhole) {
    std::string line = "devicepath=fake:bt%1 hwnd=1 ";
    line.resize(CrossbarToolArgs::kMaxCommandLine, 'x');
    EXPECT_FALSE(CrossbarToolArgs::Parse(line).refused);
    EXPECT_TRUE(CrossbarToolArgs::Parse(line).hasPath);
    line += 'x';
    CrossbarToolArgs refused = CrossbarToolArgs::Parse(line);
    EXPECT_TRUE(refused.refused);
    EXPECT_FALSE(refused.hasPath);
}

// argv[0] is skipped and the rest joined by one blank each; an empty argument still adds its
// blank, giving " x".
TEST(CrossbarToolArgs, ArgumentsAreJoinedBySingleBlanks) {
    const char* none[] = {"inputra"};
    const char* two[] = {"inputra", "devicepath=fake:bt%1", "hwnd=5"};
    const char* empty[] = {"inputra", "", "x"};
    EXPECT_EQ(crossbar::JoinCommandLine(1, none), "");
    EXPECT_EQ(crossbar::JoinCommandLine(3, two), "devicepath=fake:bt%1 hwnd=5");
    EXPECT_EQ(crossbar::JoinCommandLine(3, empty), " x");
}

TEST(CrossbarPath, TheCaptureCategoryGivesWayToTheCrossbarCategory) {
    const std::string capture = crossbar::kCaptureCategory;
    const std::string bar = crossbar::kCrossbarCategory;
    const std::string device = "\\\\?\\pci#ven_109e&dev_036e#3&61aaa01&0&48#";
    struct Case {
        std::string path;
        std::string crossbarPath;
    };
    // The first capture category and everything after it give way to the crossbar category, so a
    // doubled category leaves a single one.
    const Case cases[] = {
        {device + capture, device + bar},
        {device + capture + "\\more{65e8773d}", device + bar}, // what follows is dropped
        {device + capture + capture, device + bar},
        {"fake:bt&1", "fake:bt&1"}, // a path without it is its own crossbar's
        {"", ""},
        {device + "{65E8773D-8F56-11D0-A3B9-00A0C9223196}\\global",
         device + "{65E8773D-8F56-11D0-A3B9-00A0C9223196}\\global"}, // the text is lower case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(crossbar::CrossbarPath(c.path), c.crossbarPath);
    }
}
