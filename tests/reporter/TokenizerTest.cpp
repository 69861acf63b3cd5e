/*
 * Checks that CTokenizer splits text at any of its delimiters, never yields an empty token, and
 * keeps characters that are not delimiters, such as a carriage return. After the end, every call
 * returns false with the token cleared. Delimiters added later also split.
 */
#include "reporter/Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads tokens until the first false, then checks that this last call left the token empty.
std::vector<std::string> Tokens(CTokenizer& tokenizer) {
    std::vector<std::string> tokens;
    std::string token;
    while (tokenizer.Next(token))
        tokens.push_back(token);
    EXPECT_TRUE(token.empty());
    return tokens;
}

} // namespace

TEST(Tokenizer, RunsOfDelimitersSeparateOnceAndNoTokenIsEmpty) {
    struct Case {
        std::string text;
        std::string delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a\n\nb\n", "\n", {"a", "b"}},
        {"\n\n\n", "\n", {}},
        {"", "\n", {}},
        {"  /f \t x  ", " \t", {"/f", "x"}},
        // A carriage return is no delimiter of the reply readers: it stays in the token.
        {"product\r\n1\r\n", "\n", {"product\r", "1\r"}},
    };
    for (const auto& c : cases) {
        CTokenizer tokenizer(c.text, c.delimiters);
        EXPECT_EQ(Tokens(tokenizer), c.tokens) << c.text;
    }
}

TEST(Tokenizer, AfterTheEndEveryCallAnswersFalseWithAnEmptyToken) {
    CTokenizer tokenizer("x", ",");
    // The added ";" splits in the same way as the delimiters given at construction.
    tokenizer.AddDelimiters(";");
    std::string token;
    EXPECT_TRUE(tokenizer.Next(token));
    EXPECT_EQ(token, "x");
    for (int i = 0; i < 3; ++i) {
        token = "stale";
        EXPECT_FALSE(tokenizer.Next(token));
        EXPECT_TRUE(token.empty());
    }
    CTokenizer added("a;b,c", ",");
    added.AddDelimiters(";");
    EXPECT_EQ(Tokens(added), (std::vector<std::string>{"a", "b", "c"}));
}
