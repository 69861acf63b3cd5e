/*
 * Checks that the log writes one file per month under DataRoot()/Log and ends every line with CR
 * LF. It checks that Escape turns control characters and backslashes into text, so outside input
 * stays inside its field. It also checks that two processes appending 1000 lines each neither lose
 * nor merge any line.
 */
#include "common/SkeyraLog.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace corvanta::test;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Noon with tm_isdst at -1 lets mktime pick the daylight-saving offset itself. An hour's shift
// then cannot move the result into another day or month.
std::time_t LocalTime(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

TEST(SkeyraLog, MonthlyFilesOfCrLfLines) {
    {
        CSkeyraLog log(LocalTime(2024, 3, 31));
        EXPECT_EQ(log.GetPath(), DataRoot() + "/Log/Ocel2024_03.log");
        log.WriteLine("a");
        log.WriteLine("");
        log.WriteLine("b\r\n"); // a line end of its own is not swallowed
    }
    {
        CSkeyraLog log(LocalTime(2024, 4, 1));
        log.WriteLine("april");
    }
    // The empty line still gets its own CR LF, and "b\r\n" gains a second one, so the March file
    // ends in two line ends in a row.
    EXPECT_EQ(Slurp(DataRoot() + "/Log/Ocel2024_03.log"), "a\r\n\r\nb\r\n\r\n");
    EXPECT_EQ(Slurp(DataRoot() + "/Log/Ocel2024_04.log"), "april\r\n");
}

TEST(SkeyraLog, EscapeKeepsOutsideTextInItsField) {
    EXPECT_EQ(CSkeyraLog::Escape("bob\r\n\tSUCC"), "bob\\x0D\\x0A\\x09SUCC");
    EXPECT_EQ(CSkeyraLog::Escape("a\\b"), "a\\\\b");
    EXPECT_EQ(CSkeyraLog::Escape("plain name"), "plain name");
    std::string t = CSkeyraLog::TimeText(0);
    EXPECT_EQ(t.find('\n'), std::string::npos);
    EXPECT_EQ(t.size(), 24u);
}

TEST(SkeyraLog, TwoProcessesLoseNoLine) {
    ChildProcess a, b;
    ASSERT_TRUE(a.Start({HelperPath("logprobe"), "A", "1000"}));
    ASSERT_TRUE(b.Start({HelperPath("logprobe"), "B", "1000"}));
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    std::string text = Slurp(CSkeyraLog().GetPath());
    std::istringstream in(text);
    std::string line;
    std::set<std::string> seen;
    int count = 0;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        // getline splits at '\n' and leaves each '\r' in place. A whole line therefore ends in 100
        // 'x' and '\r', and two writes interleaved inside one line would break that tail.
        EXPECT_EQ(line.substr(line.size() - 101), std::string(100, 'x') + "\r") << line;
        seen.insert(line);
        ++count;
    }
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(seen.size(), 2000u);
}
