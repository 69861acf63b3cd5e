/*
 * Tests the private-file helpers against real files under the test data root. CreatePrivateFile
 * must make a new owner-only file and refuse a name that already exists. ReadPrivateFile must
 * answer Read, Missing or Refused, and must empty the caller's string on any answer but Read.
 * ReplaceFileAtomically and CReplacingFile must leave either the old file or the new one, whole
 * and with the mode asked, and no temporary beside it. The helpers below read names, bytes and
 * permission bits back from the filesystem, so each expectation is checked from outside the code
 * under test.
 */
#include "platform/PrivateFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lists only the direct entries of folder, by file name. The tests compare this set to the
// expected names, so any temporary left beside the target shows up.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Keeps the permission bits together with setuid, setgid and sticky (the 07777 mask). A failed
// stat gives 0, so a missing file never matches an expected mode such as 0600.
unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

} // namespace

TEST(PrivateFile, CreatedWholeOwnerOnlyAndNeverReplaced) {
    const std::string path = corvanta::test::DataRoot() + "/private";
    ASSERT_TRUE(platform::CreatePrivateFile(path, "first"));
    // The second creation must fail and leave the first contents, which the read below checks.
    EXPECT_FALSE(platform::CreatePrivateFile(path, "second"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string bytes;
    // The limit of 64 is above the 5 bytes of "first", so the whole file fits.
    EXPECT_EQ(platform::ReadPrivateFile(path, bytes, 64), platform::PrivateFileRead::Read);
    EXPECT_EQ(bytes, "first");

    const std::string open = corvanta::test::DataRoot() + "/open";
    std::ofstream(open) << "x";
    // The mode is set explicitly so that the result does not depend on the umask; 0644 is readable
    // by group and others, which a private read refuses.
    chmod(open.c_str(), 0644);
    const std::string link = corvanta::test::DataRoot() + "/link";
    // The link points at a valid private file and is still refused, so the check is made on the
    // link itself and not on its target.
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
        // Each case starts from a non-empty string, so the check below proves that a refused or
        // missing read clears it.
        bytes = "stale";
        EXPECT_EQ(platform::ReadPrivateFile(c.path, bytes, c.maxSize), c.answer) << c.path;
        EXPECT_EQ(bytes, "") << c.path;
    }

    unsigned char random[32] = {};
    ASSERT_TRUE(platform::RandomBytes(random, sizeof random));
}

TEST(PrivateFile, AReplacementIsWholeOrNothingAndHasItsMode) {
    const std::string folder = corvanta::test::DataRoot() + "/replace";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/file";
    // Under umask 077 a plain creation would lose the group and other bits; getting 0644 shows
    // that the requested mode is applied to the file.
    const mode_t umaskBefore = umask(077);
    ASSERT_TRUE(platform::ReplaceFileAtomically(path, "first", 0644)); // the mode asked, not the umask's
    umask(umaskBefore);
    EXPECT_EQ(Contents(path), "first");
    EXPECT_EQ(Mode(path), 0644u);
    // Without a mode argument the replacement gets 0600, as the check below shows.
    ASSERT_TRUE(platform::ReplaceFileAtomically(path, "second"));
    EXPECT_EQ(Contents(path), "second");
    EXPECT_EQ(Mode(path), 0600u);

    // A write that fails half way (the file-size limit stands in for a full disk) leaves the old
    // file whole with its mode, and no temporary.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    // With SIGXFSZ ignored above, a write past 8 bytes fails with an error instead of ending the
    // process, so the 64-byte replacement breaks off midway.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool replaced = platform::ReplaceFileAtomically(path, std::string(64, 'x'));
    // The limit is restored before the checks, so that the reads and later writes are not cut
    // short.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(Contents(path), "second");
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Names(folder), std::set<std::string>{"file"});

    // A name that cannot be taken (a folder stands there) fails and leaves no temporary.
    std::filesystem::create_directory(folder + "/taken");
    // The rename cannot put a file in place of a folder, so the call fails.
    EXPECT_FALSE(platform::ReplaceFileAtomically(folder + "/taken", "bytes"));
    EXPECT_EQ(Names(folder), (std::set<std::string>{"file", "taken"}));

    // Written in pieces under a name of the caller's, the file appears only at the commit; a
    // replacement discarded or dropped uncommitted leaves the old one.
    {
        platform::CReplacingFile file;
        // The temporary gets the caller's name in the same folder, and mode 0600.
        ASSERT_TRUE(file.Open(path, 0600, folder + "/file.part"));
        ASSERT_TRUE(file.Write("thi", 3));
        ASSERT_TRUE(file.Write("rd", 2));
        // Five bytes are written, yet the target still holds the old contents until Commit.
        EXPECT_EQ(Contents(path), "second");
        EXPECT_TRUE(file.Commit());
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(Contents(path), "third");
    {
        platform::CReplacingFile file;
        // Dropped at the end of the scope without Commit: the destructor must leave the old file
        // and remove the temporary.
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("dropped", 7));
    }
    platform::CReplacingFile discarded;
    ASSERT_TRUE(discarded.Open(path));
    ASSERT_TRUE(discarded.Write("dropped", 7));
    discarded.Discard();
    // After Discard nothing is left to commit.
    EXPECT_FALSE(discarded.Commit());
    EXPECT_EQ(Contents(path), "third");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"file", "taken"}));
}
