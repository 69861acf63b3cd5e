/*
 * Checks that a block created by a helper process and then opened here by the same name is one
 * record both sides share, with bytes written by either side readable by the other. It also checks
 * that closing twice is harmless and that an overlong name still works once it is cut short.
 */
#include "common/SharedBlock.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace corvanta::test;

TEST(SharedBlock, TwoProcessesShareOneRecord) {
    const std::string name = "{FDA5D270-41D3-4cb5-9FAF-11D4D04D589F}";
    ChildProcess other;
    ASSERT_TRUE(other.Start({HelperPath("shmprobe")}));
    other.WriteLine("map-create 260 " + name);
    EXPECT_EQ(other.ReadLine(), "ok existed=0 zeros=1");
    other.WriteLine("map-write 4 hello " + name);
    EXPECT_EQ(other.ReadLine(), "ok");

    CSharedBlock<char[260]> block;
    ASSERT_TRUE(block.Create(name));
    EXPECT_TRUE(block.Existed());
    EXPECT_EQ(block.GetSize(), 260u);
    EXPECT_EQ(std::string(*block.GetView() + 4, 5), "hello");
    std::memcpy(*block.GetView() + 20, "back", 4);
    other.WriteLine("map-read 20 4 " + name);
    EXPECT_EQ(other.ReadLine(), "data back");

    block.Close();
    block.Close(); // harmless
    EXPECT_EQ(block.GetView(), nullptr);

    // A 300-character name works; the stored name is its first 259 characters.
    CSharedBlock<char[260]> longName;
    ASSERT_TRUE(longName.Create(std::string(300, 'L')));
    EXPECT_FALSE(longName.Existed());
    EXPECT_EQ(longName.GetName(), std::string(259, 'L'));
    // Index 259 is the last of the 260 bytes, and a newly created block reads zero there.
    EXPECT_EQ((*longName.GetView())[259], 0);
}
