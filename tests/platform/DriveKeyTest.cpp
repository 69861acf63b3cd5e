// Drive keys from mount tables: which file systems get a key, in what order, and which one holds a
// path. The mount points lie under a folder that does not exist, so that no link of the machine
// running the test changes the paths.
#include "platform/DriveKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kTable = "overlay / overlay rw 0 0\n"
                           "proc /proc proc rw 0 0\n"
                           "tmpfs /zz-corvanta/shm tmpfs rw 0 0\n"
                           "server:/export /zz-corvanta/nfs nfs4 rw 0 0\n"
                           "/dev/sdb1 /zz-corvanta/data\\040disk ext4 rw 0 0\n"
                           "/dev/sdc1 /zz-corvanta/data ext4 rw 0 0\n"
                           "//srv/share /zz-corvanta/nfs/sub cifs rw 0 0\n"
                           "cgroup2 /zz-corvanta/data/cg cgroup2 rw 0 0\n"
                           "/dev/sdd1 /zz-corvanta/data xfs rw 0 0\n"
                           "me@far: /zz-corvanta/far fuse.sshfs rw 0 0\n"
                           "/dev/sde1 /zz-corvanta/late/ ext4 rw 0 0\n";

} // namespace

TEST(DriveKey, LocalFileSystemsTakeKeysInTableOrderEachMountPointOnce) {
    const auto systems = platform::ParseMountTable(kTable);
    std::vector<std::string> keyed;
    for (const auto& system : systems)
        if (system.key)
            keyed.push_back(std::string(1, static_cast<char>(system.key)) + " " + system.mountPoint + " " +
                            system.type);
    // The mount over /zz-corvanta/data keeps its place and gives its type.
    EXPECT_EQ(keyed, (std::vector<std::string>{"a / overlay", "b /zz-corvanta/shm tmpfs",
                                               "c /zz-corvanta/data disk ext4", "d /zz-corvanta/data xfs",
                                               "e /zz-corvanta/late ext4"}));
}

TEST(DriveKey, APathBelongsToItsLongestMountPrefix) {
    const auto systems = platform::ParseMountTable(kTable);
    struct Case {
        const char* path;
        BYTE key;
        bool needsPair;
    } cases[] = {
        {"/var/capture", 'a', true},
        {"/zz-corvanta/shm/cam1/motion", 'b', true},
        {"/zz-corvanta/shm", 'b', true},
        {"/zz-corvanta/data disk/x", 'c', true},
        {"/zz-corvanta/data/x", 'd', true},
        {"/zz-corvanta/database/x", 'a', true}, // whole components only
        {"/zz-corvanta/data/../shm/x", 'b', true},
        {"/zz-corvanta/late/x", 'e', true},
        // No pair needed: relative paths, network and pseudo file systems.
        {"capture/motion", 0, false},
        {"", 0, false},
        {"/zz-corvanta/nfs/x", 0, false},
        {"/zz-corvanta/nfs/sub/y", 0, false},
        {"/zz-corvanta/far/z", 0, false},
        {"/proc/self", 0, false},
        {"/zz-corvanta/data/cg/x", 0, false},
    };
    for (const auto& c : cases) {
        bool needsPair = !c.needsPair;
        EXPECT_EQ(platform::DriveKeyOf(c.path, systems, needsPair), c.key) << c.path;
        EXPECT_EQ(needsPair, c.needsPair) << c.path;
    }
}

TEST(DriveKey, OnlyTheFirst128LocalFileSystemsHaveKeys) {
    std::string table;
    for (int i = 0; i < 130; ++i)
        table += "/dev/x" + std::to_string(i) + " /zz-corvanta/d" + std::to_string(i) + " ext4 rw 0 0\n";
    const auto systems = platform::ParseMountTable(table);
    ASSERT_EQ(systems.size(), 130u);
    EXPECT_EQ(systems[127].key, static_cast<BYTE>('a' + 127));
    EXPECT_EQ(systems[128].key, 0);
    // A local file system past them needs a pair that no pair can be.
    bool needsPair = false;
    EXPECT_EQ(platform::DriveKeyOf("/zz-corvanta/d129/x", systems, needsPair), 0);
    EXPECT_TRUE(needsPair);
}

TEST(DriveKey, APairIsFoundUpToTheFirstFreePair) {
    const BYTE pairs[] = {'a', 0, 'c', 1, 0, 0, 'd', 0};
    struct Case {
        BYTE key;
        int pair;
    } cases[] = {{'a', 0}, {'c', 1}, {'d', -1}, {'b', -1}, {0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::FindDrivePair(pairs, 4, c.key), c.pair) << c.key;
    // Within the count given.
    const BYTE full[] = {'a', 0, 'b', 0};
    EXPECT_EQ(platform::FindDrivePair(full, 1, 'b'), -1);
}
