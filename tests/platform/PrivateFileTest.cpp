#include "platform/PrivateFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

TEST(PrivateFile, CreatedWholeOwnerOnlyAndNeverReplaced) {
    const std::string path = corvanta::test::DataRoot() + "/private";
    ASSERT_TRUE(platform::CreatePrivateFile(path, "first"));
    EXPECT_FALSE(platform::CreatePrivateFile(path, "second"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string bytes;
    EXPECT_EQ(platform::ReadPrivateFile(path, bytes, 64), platform::PrivateFileRead::Read);
    EXPECT_EQ(bytes, "first");

    const std::string open = corvanta::test::DataRoot() + "/open";
    std::ofstream(open) << "x";
    chmod(open.c_str(), 0644);
    const std::string link = corvanta::test::DataRoot() + "/link";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    struct Case {
        std::string path;
        std::size_t maxSize;
        platform::PrivateFileRead answer;
    } cases[] = {
        {corvanta::test::DataRoot() + "/missing", 64, platform::PrivateFileRead::Missing},
        {open, 64, platform::PrivateFileRead::Refused},
        {link, 64, platform::PrivateFileRead::Refused},
        {path, 4, platform::PrivateFileRead::Refused},
        {corvanta::test::DataRoot(), 64, platform::PrivateFileRead::Refused},
    };
    for (const Case& c : cases) {
        bytes = "stale";
        EXPECT_EQ(platform::ReadPrivateFile(c.path, bytes, c.maxSize), c.answer) << c.path;
        EXPECT_EQ(bytes, "") << c.path;
    }

    unsigned char random[32] = {};
    ASSERT_TRUE(platform::RandomBytes(random, sizeof random));
}
