// The archives' free-space checks against a test mount table and free-space record, the size of an
// archive's hour folders and the same-directory test.
#include "camera/ArchiveSpace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const char* const kMounts = "/dev/sda1 / ext4 rw 0 0\n"
                            "proc /proc proc rw 0 0\n"
                            "/dev/sdb1 /data ext4 rw 0 0\n"
                            "server:/share /net nfs rw 0 0\n";

TEST(ArchiveSpace, TheGateFollowsThePairOfTheArchivesFileSystem) {
    const auto table = platform::ParseMountTable(kMounts); // "/" is 'a', "/data" is 'b'
    struct Case {
        const char* directory;
        std::vector<BYTE> pairs;
        BOOL answer;
        BOOL gate; // the gate starts at 2, so an untouched one stays 2
    } cases[] = {
        {"/data/cam", {'a', 0, 'b', 1}, FALSE, FALSE},
        {"/data/cam", {'a', 1, 'b', 0}, TRUE, TRUE},
        {"  /data/cam", {'b', 1}, FALSE, FALSE}, // leading blanks are skipped
        {"/home/cam", {'b', 1, 'a', 0}, TRUE, TRUE},
        {"/data/cam", {'a', 0, 'c', 0}, FALSE, 2},   // no pair names the file system
        {"/data/cam", {}, FALSE, 2},                 // an all-zero record: the panel has not written yet
        {"/data/cam", {0, 0, 'b', 1}, FALSE, 2},     // the pairs end at the first zero key
        {"/net/cam", {'a', 1, 'b', 1}, TRUE, 2},     // a network file system is never tested
        {"relative/cam", {'a', 1, 'b', 1}, TRUE, 2}, // nor a relative path
    };
    for (const Case& c : cases) {
        std::int32_t limit = 0;
        std::vector<BYTE> pairs(256, 0);
        std::copy(c.pairs.begin(), c.pairs.end(), pairs.begin());
        std::atomic<BOOL> gate{2};
        EXPECT_EQ(CheckArchiveSpace(c.directory, table, &limit, pairs.data(), 600, gate), c.answer)
            << c.directory;
        EXPECT_EQ(gate.load(), c.gate) << c.directory;
        EXPECT_EQ(limit, 600);
    }
}

TEST(ArchiveSpace, SizeCountsOnlyTheFilesOfTheHourFolders) {
    QTemporaryDir root;
    const std::string dir = root.path().toStdString();
    for (const char* folder : {"20060314_09", "20060314_10", "20060314_11"}) {
        std::filesystem::create_directory(dir + "/" + folder);
        std::ofstream(dir + "/" + folder + "/abcdef.image").close();
        std::filesystem::resize_file(dir + "/" + folder + "/abcdef.image", 700 * 1024);
    }
    // Neither a file beside the folders nor one deeper down counts.
    std::ofstream(dir + "/stray.bin").close();
    std::filesystem::resize_file(dir + "/stray.bin", 5 << 20);
    std::filesystem::create_directory(dir + "/20060314_11/deeper");
    std::ofstream(dir + "/20060314_11/deeper/x").close();
    std::filesystem::resize_file(dir + "/20060314_11/deeper/x", 5 << 20);
    EXPECT_EQ(ArchiveSizeMB(dir), 2u);
    EXPECT_EQ(ArchiveSizeMB(dir + "/ "), 2u);
    EXPECT_EQ(ArchiveSizeMB(dir + "/missing"), 0u);
}

TEST(ArchiveSpace, SameDirectoryTrimsBlanksAndKeepsCase) {
    EXPECT_TRUE(SameArchiveDirectory(" x/Cam ", "x/Cam"));
    EXPECT_FALSE(SameArchiveDirectory("x/Cam", "x/cam"));
    EXPECT_FALSE(SameArchiveDirectory("x/Cam/", "x/Cam"));
}

} // namespace
