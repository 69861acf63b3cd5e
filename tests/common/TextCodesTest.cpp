// Percent-escaping of every byte and the reversible digit scramble.
#include "common/TextCodes.h"

#include <gtest/gtest.h>

TEST(TextCodes, EveryByteIsEscapedInLowerCaseHex) {
    EXPECT_EQ(EscapeAllBytesPercent("abc"), "%61%62%63");
    EXPECT_EQ(EscapeAllBytesPercent(std::string("\xff\x00 ", 3)), "%ff%00%20");
    std::string out;
    EXPECT_EQ(PercentEncodeAll("a\"b", out), 3);
    EXPECT_EQ(out, "%61%22%62");
}

TEST(TextCodes, TheScrambleGoesBothWaysAndStopsAtABadGroup) {
    for (const std::string key : {"", "key7", "host0", "x9"}) {
        std::string text = "ftp.example.org:21/Pass word~", digits, back;
        ScrambleDigits(key, text, digits, 1);
        ASSERT_EQ(digits.size(), text.size() * 3);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        ScrambleDigits(key, back, digits, 0);
        EXPECT_EQ(back, text) << key;
    }
    // The key's last digit changes the digits.
    std::string text = "abc", seven, eight;
    ScrambleDigits("k7", text, seven, 1);
    ScrambleDigits("k8", text, eight, 1);
    EXPECT_NE(seven, eight);
    // The text ends before a group that is not three digits or gives no 7-bit byte.
    std::string back;
    std::string broken = seven.substr(0, 3) + "9x9" + seven.substr(6);
    ScrambleDigits("k7", back, broken, 0);
    EXPECT_EQ(back, "a");
    broken = seven.substr(0, 6) + "999";
    ScrambleDigits("k7", back, broken, 0);
    EXPECT_EQ(back, "ab");
    broken = seven + "12";
    ScrambleDigits("k7", back, broken, 0);
    EXPECT_EQ(back, "abc");
}
