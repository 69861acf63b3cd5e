#include "webserver/EnvironmentList.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(EnvironmentList, KeepsEntriesSortedIgnoringCaseAndMakesTheBlock) {
    CEnvironmentList list;
    EXPECT_EQ(list.GetSize(), 2u);
    EXPECT_TRUE(list.Add("QUERY_STRING", "a=1"));
    EXPECT_TRUE(list.Add("content_type", "text/html"));
    EXPECT_TRUE(list.Add("Path_Info", "/x"));
    EXPECT_TRUE(list.Add("CONTENT_TYPE", "second")); // whole entries compare: "...=s" before "...=t"
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"CONTENT_TYPE=second", "content_type=text/html",
                                                        "Path_Info=/x", "QUERY_STRING=a=1"}));
    const std::size_t size = 2 + 23 + 20 + 13 + 17;
    EXPECT_EQ(list.GetSize(), size);
    const auto block = list.MakeBlock();
    EXPECT_EQ(std::string(block.get(), size),
              std::string("CONTENT_TYPE=second\0content_type=text/html\0Path_Info=/x\0QUERY_STRING=a=1\0\0\0",
                          size));
}

TEST(EnvironmentList, Helpers) {
    std::string block;
    AppendEnvironmentEntry(block, "A", "1");
    AppendEnvironmentEntry(block, "B", "");
    EXPECT_EQ(block, "A=1\x07"
                     "B=\x07");
    std::string name = "user-agent";
    HeaderToVariableName(name);
    EXPECT_EQ(name, "HTTP_USER_AGENT");
}
