// The recording space reclaimer: the free-space block's pairs, the order and extent of deleting, what
// is never deleted, and its passes on a simulated clock.
#include "panel/SpaceCreater.h"
#include "common/Clock.h"
#include "common/SharedBlock.h"
#include "platform/ConfinedFolders.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <sched.h>
#include <sys/mount.h>

namespace fs = std::filesystem;

namespace {

// Sizes and the fake free space are counted in units of 1048576 bytes.
constexpr std::uint64_t kMb = 1048576;

// Writes a camera's capture Directory value, which is where the reclaimer finds its roots. The
// kind names the capture subkey.
void SetDirectory(const std::string& camera, const char* kind, const std::string& directory) {
    platform::CRegKey key;
    ASSERT_EQ(
        key.Create(HKEY_LOCAL_MACHINE, std::string(kLumivuesKey) + "\\" + camera + "\\Capture\\" + kind),
        ERROR_SUCCESS);
    // The size includes the terminating NUL of the stored string.
    ASSERT_EQ(key.SetValue("Directory", REG_SZ, directory.c_str(), directory.size() + 1), ERROR_SUCCESS);
}

// Removes every camera's key so no earlier case leaves the reclaimer roots. A missing parent key
// is passed over.
void ClearCameras() {
    platform::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue", KEY_ALL_ACCESS) == ERROR_SUCCESS)
        key.DeleteTree("Lumivues");
}

void MakeFile(const fs::path& path, std::uint64_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).close();
    fs::resize_file(path, bytes); // sparse: the fake free space counts sizes, not blocks
}

// A recording folder of 30 MB: the archive's index and data file.
void MakeRecording(const fs::path& folder) {
    // The size comes from the data file alone; the index stays empty.
    MakeFile(folder / "index.idx", 0);
    MakeFile(folder / "20090101.image", 30 * kMb);
}

// Bytes of the regular files below a folder, links not followed.
std::uint64_t UsedBytes(const fs::path& top) {
    // An error ends the walk early, and the total so far is returned. The fake free space is 300
    // MB minus this sum.
    std::uint64_t used = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error))
            used += it->file_size(error);
    return used;
}

// Runs the worker's passes on the simulated clock: each time it sleeps, the clock moves on by its
// sleep. Returns when done() holds (checked while the worker sleeps) or after 200 passes.
template <typename Done> void RunPasses(CSimulatedClock& clock, CSpaceCreater& reclaimer, Done&& done) {
    // Each round first waits for the worker to sleep on the clock, so done() is checked only
    // between passes. It then advances by kPassMs and waits up to 30 s of real time for the pass
    // count to rise.
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(clock.WaitForWaiters(1, 30000));
        if (done())
            return;
        const int passes = reclaimer.Passes();
        clock.Advance(CSpaceCreater::kPassMs);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (reclaimer.Passes() == passes && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Fails when advancing by kPassMs brought no pass.
        ASSERT_GT(reclaimer.Passes(), passes);
    }
}

// Installs the simulated clock for its own lifetime. Declared before a reclaimer, it outlives that
// reclaimer, which is destroyed first.
struct ClockScope {
    CSimulatedClock clock;
    ClockScope() { InstallClock(&clock); }
    ~ClockScope() { InstallClock(nullptr); }
};

class SpaceCreaterTree : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCameras();
        // Each case rebuilds the tree. disk holds the two camera roots, and other stands for a
        // second file system.
        m_top = fs::path(corvanta::test::DataRoot()) / "reclaim";
        fs::remove_all(m_top);
        m_disk = m_top / "disk";
        m_other = m_top / "other";
        const fs::path camA = m_disk / "camA", camB = m_disk / "camB";
        // camA and camB interleave by date, so the oldest folder swaps between the roots. A "_NN"
        // suffix sorts after its plain date.
        for (const char* name : {"20090104", "20090106_01", "20090107", "20090109_05"})
            MakeRecording(camA / name);
        for (const char* name : {"20090105_13", "20090106", "20090108_10", "20090110"})
            MakeRecording(camB / name);
        SetDirectory("cam_a", "Stillness", camA.string());
        SetDirectory("cam_b", "Motion", camB.string());

        // Never deleted: older names that are no recording folders, a link to one, a folder outside
        // the roots, a root on a file system that has room.
        MakeFile(camA / "2009010" / "index.idx", 0);
        MakeFile(camA / "2009010" / "a.image", 0);
        MakeFile(camA / "x20090101" / "index.idx", 0);
        MakeFile(camA / "x20090101" / "a.image", 0);
        // Older than every recording but holding only an index, this folder must stay.
        MakeFile(camA / "20090101" / "index.idx", 0);
        MakeFile(m_top / "outside" / "20090102" / "index.idx", 0);
        MakeFile(m_top / "outside" / "20090102" / "a.image", 0);
        MakeFile(m_top / "outside" / "keep.txt", 0);
        // A link in camA, named like an older recording, points outside. The link itself must
        // stay, and so must its target.
        fs::create_directory_symlink(m_top / "outside" / "20090102", camA / "20090102");
        // loose is on the disk but under no camera directory.
        MakeFile(m_disk / "loose" / "20090101" / "index.idx", 0);
        MakeFile(m_disk / "loose" / "20090101" / "a.image", 0);
        // camC is on other, whose fake free space is 1 TB in the reclaim cases, so its older
        // 20080101 stays.
        MakeRecording(m_other / "camC" / "20080101");
        SetDirectory("cam_c", "Stillness", (m_other / "camC").string());
        // cam_d's directory is relative and names no folder made here.
        SetDirectory("cam_d", "Stillness", "relative/camD");

        // Inside the oldest folder: links out of it, and read-only entries.
        const fs::path oldest = camA / "20090104";
        // Deleting the oldest folder must remove these links, not their targets outside.
        fs::create_symlink(m_top / "outside" / "keep.txt", oldest / "keep-link");
        fs::create_directory_symlink(m_top / "outside", oldest / "outside-link");
        // The read-only entries are in the oldest folder, which the cases expect gone. They are
        // removed along with the rest.
        MakeFile(oldest / "ro" / "frozen", 0);
        fs::permissions(oldest / "ro" / "frozen", fs::perms::owner_read);
        fs::permissions(oldest / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    }
    void TearDown() override {
        // Owner permissions are restored on everything that is not a link, so remove_all can
        // delete read-only leftovers. Errors are collected instead of thrown.
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(m_top, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (!it->is_symlink(error))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(m_top, error);
        ClearCameras();
    }

    // The mount table given to the reclaimer: root, disk and other as separate local ext4 systems
    // with keys 'a', 'b' and 'c'.
    std::vector<platform::MountedFileSystem> Table() const {
        return {{"/", "ext4", 'a', true},
                {m_disk.string(), "ext4", 'b', true},
                {m_other.string(), "ext4", 'c', true}};
    }

    fs::path m_top, m_disk, m_other;
};

TEST(SpaceCreater, EveryLocalFileSystemHasItsPairOnceStarted) {
    CSpaceCreater reclaimer;
    reclaimer.Start();
    // The block exists while the reclaimer runs and is null after Stop.
    FreeSpaceRecord* block = reclaimer.Block();
    ASSERT_NE(block, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reclaimer.Passes() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(reclaimer.Passes(), 0);
    int locals = 0;
    for (const auto& fs : platform::MountedFileSystems())
        if (fs.local && fs.key != 0) {
            ++locals;
            // FindDrivePair gives the pair index of a key, or -1 when the key is absent.
            EXPECT_GE(platform::FindDrivePair(block->pairs, platform::kDriveKeys, fs.key), 0)
                << fs.mountPoint;
        }
    EXPECT_GT(locals, 0);
    reclaimer.Stop();
    EXPECT_EQ(reclaimer.Block(), nullptr);
}

TEST(SpaceCreater, AKeyPresentStaysWhereItIsNewOnesTakeTheFirstFreePairsAndAFullBlockTakesNone) {
    // 1 TB free everywhere, so nothing is deleted and only the registration of pairs is seen.
    const auto plenty = [](const std::string&, std::uint64_t& bytes) {
        bytes = std::uint64_t{1} << 40;
        return true;
    };
    // The nfs entry is not local and has key 0, so it gets no pair.
    const std::vector<platform::MountedFileSystem> table = {{"/", "ext4", 'a', true},
                                                            {"/x", "ext4", 'b', true},
                                                            {"/n", "nfs", 0, false},
                                                            {"/y", "ext4", 'c', true}};
    const auto registered = [&](const std::function<void(FreeSpaceRecord&)>& before) {
        // The test creates the block first and fills it, so the reclaimer finds these contents
        // already in place.
        CSharedBlock<FreeSpaceRecord> held;
        EXPECT_TRUE(held.Create(kFreeSpaceBlockName));
        std::memset(held.GetView(), 0, sizeof(FreeSpaceRecord));
        before(*held.GetView());
        CSpaceCreater reclaimer(table, plenty);
        reclaimer.Start();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (reclaimer.Passes() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        reclaimer.Stop();
        // 256 bytes make 128 pairs, each a key byte followed by the flag byte read at 2 * pair +
        // 1.
        return std::vector<BYTE>(held.GetView()->pairs, held.GetView()->pairs + 256);
    };

    // With 'b' already in pair 0, 'a' takes pair 1 (byte 2) and 'c' takes pair 2 (byte 4), and
    // pair 3 stays empty. New keys fill the first free pairs in table order, and 'b' is not moved.
    std::vector<BYTE> pairs = registered([](FreeSpaceRecord& block) { block.pairs[0] = 'b'; });
    EXPECT_EQ(pairs[0], 'b');
    EXPECT_EQ(pairs[2], 'a');
    EXPECT_EQ(pairs[4], 'c');
    EXPECT_EQ(pairs[6], 0);

    // All 128 pairs taken, 'b' among them: nothing is added or moved.
    pairs = registered([](FreeSpaceRecord& block) {
        // Pair i holds key i + 1. The slots that would hold 'a' (97, at i 96) or 'c' (99, at i 98)
        // hold 246 and 248 instead. 'b' stays in pair 97, and no pair is free.
        for (int i = 0; i < 128; ++i)
            block.pairs[2 * i] = static_cast<BYTE>(i + 1 == 'a' || i + 1 == 'c' ? 200 + i % 50 : i + 1);
    });
    EXPECT_EQ(pairs[2 * ('b' - 1)], 'b');
    EXPECT_EQ(platform::FindDrivePair(pairs.data(), platform::kDriveKeys, 'a'), -1);
    EXPECT_EQ(platform::FindDrivePair(pairs.data(), platform::kDriveKeys, 'c'), -1);
}

struct ReclaimCase {
    std::int32_t limit;
    std::vector<std::string> deleted; // in order
    double freeAtLeastMb;
};

class SpaceCreaterReclaim : public SpaceCreaterTree, public ::testing::WithParamInterface<ReclaimCase> {};

TEST_P(SpaceCreaterReclaim, DeletesTheOldestFolderOfEachRootPerPassUntilTheLimitPlusAHundredIsFree) {
    const ReclaimCase& c = GetParam();
    ClockScope scope;
    const fs::path candidates[] = {"camA/20090104",    "camB/20090105_13", "camB/20090106",
                                   "camA/20090106_01", "camA/20090107",    "camB/20090108_10",
                                   "camA/20090109_05", "camB/20090110"};
    std::mutex lock;
    std::vector<std::string> gone;
    // The pass count when each deletion was first noticed, so the test can see that at most two go
    // per pass.
    std::vector<int> gonePass;
    std::vector<std::pair<double, int>> flags; // free MB measured, the flag written for it
    double lastFree = -1;
    CSpaceCreater* self = nullptr;
    // The callback runs on the worker at each measurement. For the disk it records newly vanished
    // folders and the flag for 'b', then reports 300 MB less the bytes used.
    CSpaceCreater reclaimer(Table(), [&](const std::string& mountPoint, std::uint64_t& bytes) {
        if (mountPoint != m_disk.string()) {
            bytes = std::uint64_t{1} << 40;
            return true;
        }
        std::lock_guard guard(lock);
        for (const fs::path& candidate : candidates)
            if (!fs::exists(m_disk / candidate) &&
                std::find(gone.begin(), gone.end(), candidate.filename().string()) == gone.end()) {
                gone.push_back(candidate.filename().string());
                gonePass.push_back(self->Passes());
            }
        FreeSpaceRecord* block = self->Block();
        const int pair = block ? platform::FindDrivePair(block->pairs, platform::kDriveKeys, 'b') : -1;
        // The flag now in the block was written for the previous measurement, so it is paired with
        // that measurement's free space.
        if (lastFree >= 0 && pair >= 0)
            flags.emplace_back(lastFree, block->pairs[2 * pair + 1]);
        bytes = 300 * kMb - UsedBytes(m_disk);
        lastFree = static_cast<double>(bytes) / kMb;
        return true;
    });
    // self is set after construction, because the lambda needs the object, and before Start, so
    // the worker never reads null.
    self = &reclaimer;
    reclaimer.Start();
    FreeSpaceRecord* block = reclaimer.Block();
    ASSERT_NE(block, nullptr);
    // The limit is written into the live block after Start, and the following passes read it.
    block->limit = c.limit;
    RunPasses(scope.clock, reclaimer, [&] {
        std::lock_guard guard(lock);
        // Requiring more than four passes also lets flags be seen after the last deletion.
        return gone.size() >= c.deleted.size() && reclaimer.Passes() > 4;
    });
    reclaimer.Stop();

    EXPECT_EQ(gone, c.deleted);
    // One folder of each root per pass: two in the first, two in the second, then one.
    ASSERT_GE(gonePass.size(), 2u);
    EXPECT_EQ(gonePass[0], gonePass[1]);
    if (gonePass.size() >= 4) {
        EXPECT_EQ(gonePass[2], gonePass[3]);
        EXPECT_LT(gonePass[1], gonePass[2]);
    }
    EXPECT_GE(static_cast<double>(300 * kMb - UsedBytes(m_disk)) / kMb, c.freeAtLeastMb);
    EXPECT_FALSE(flags.empty());
    for (const auto& [freeMb, flag] : flags)
        EXPECT_EQ(flag, freeMb < c.limit ? 1 : 0) << freeMb;

    // What is never deleted.
    for (const fs::path& kept :
         {m_disk / "camA" / "2009010", m_disk / "camA" / "x20090101", m_disk / "camA" / "20090101",
          m_top / "outside" / "20090102" / "a.image", m_top / "outside" / "keep.txt",
          m_disk / "loose" / "20090101", m_other / "camC" / "20080101"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(m_disk / "camA" / "20090102"));
}

// With limit 100 the goal is 200 MB free. Eight 30 MB recordings leave 60. Two deletions per pass
// bring 120, then 180, and one more in the third pass reaches 210, so five folders go. With limit
// 0, two deletions bring 60 to 120, past the goal of 100.
INSTANTIATE_TEST_SUITE_P(
    Limits, SpaceCreaterReclaim,
    ::testing::Values(
        ReclaimCase{100, {"20090104", "20090105_13", "20090106", "20090106_01", "20090107"}, 200},
        // No camera wrote a limit: the flag stays 0 and deleting stops at 100 MB free.
        ReclaimCase{0, {"20090104", "20090105_13"}, 100}));

TEST(SpaceCreater, PassesComeEveryTenSecondsFiveWhileLowAndANewCameraIsSeenByPassThirtyTwo) {
    ClearCameras();
    ClockScope scope;
    std::atomic<std::uint64_t> freeBytes{std::uint64_t{1} << 40};
    CSpaceCreater reclaimer({{"/", "ext4", 'a', true}}, [&](const std::string&, std::uint64_t& bytes) {
        bytes = freeBytes.load();
        return true;
    });
    reclaimer.Start();
    ASSERT_TRUE(scope.clock.WaitForWaiters(1, 30000));
    // The first pass runs at Start, before the worker's first sleep.
    ASSERT_EQ(reclaimer.Passes(), 1);
    const auto passAfter = [&](std::int64_t ms) {
        const int before = reclaimer.Passes();
        scope.clock.Advance(ms);
        // After 300 ms of real time without a pass, false is returned instead of failing the case.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (reclaimer.Passes() == before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const bool moved = reclaimer.Passes() != before;
        scope.clock.WaitForWaiters(1, 30000);
        return moved;
    };
    // While space is ample, kLowPassMs alone brings no pass. The rest of kPassMs does, so the
    // sleep lasts the full kPassMs.
    EXPECT_FALSE(passAfter(CSpaceCreater::kLowPassMs));
    EXPECT_TRUE(passAfter(CSpaceCreater::kPassMs - CSpaceCreater::kLowPassMs));
    // Low with nothing to delete: the next pass comes after 5 s.
    freeBytes = 10 * kMb;
    EXPECT_TRUE(passAfter(CSpaceCreater::kPassMs));
    EXPECT_TRUE(passAfter(CSpaceCreater::kLowPassMs));
    freeBytes = std::uint64_t{1} << 40;
    // The sleep chosen at the last low pass is short, so one more pass comes after kLowPassMs even
    // though space is back.
    EXPECT_TRUE(passAfter(CSpaceCreater::kLowPassMs));

    SetDirectory("late", "Stillness", "/nowhere/late");
    // The new camera's key exists, yet its directory is not counted through pass 31. Only pass 32
    // reads the camera directories again.
    while (reclaimer.Passes() < 31) {
        ASSERT_TRUE(passAfter(CSpaceCreater::kPassMs));
        EXPECT_EQ(reclaimer.DirectoryCount(), 0u) << reclaimer.Passes();
    }
    ASSERT_TRUE(passAfter(CSpaceCreater::kPassMs));
    EXPECT_EQ(reclaimer.Passes(), 32);
    EXPECT_EQ(reclaimer.DirectoryCount(), 1u);
    reclaimer.Stop();
    ClearCameras();
}

// Real mounts below a camera directory, whatever their file system: a folder of the same file
// system bound there from outside (as a recording folder itself, and inside the oldest one) and a
// tmpfs. They are made in a mount namespace of the test's own thread (private, so the machine sees
// none of them; the reclaimer's thread, started there, shares it). Mounting needs root: elsewhere
// the case is skipped.
TEST(SpaceCreaterMounts, NoMountBelowACameraDirectoryIsEnteredWhateverItsFileSystem) {
    ClearCameras();
    const fs::path top = fs::path(corvanta::test::DataRoot()) / "mounts";
    const fs::path disk = top / "disk", camA = disk / "camA", outside = top / "outside";
    MakeRecording(outside / "20090102");
    MakeFile(outside / "keep" / "keep.txt", 0);
    for (const char* name : {"20090102", "20090104", "20090105"})
        MakeRecording(camA / name);
    fs::create_directories(camA / "20090104" / "bound");
    fs::create_directories(camA / "20090104" / "tmp");
    SetDirectory("cam_a", "Stillness", camA.string());

    std::string refused;
    bool tmpKept = false, imageGone = false;
    // Only this thread enters the new namespace, and making "/" recursively private keeps its
    // mounts from reaching the machine. Any refusal is recorded and ends the thread.
    std::thread([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refused = std::string("no mount namespace: ") + std::strerror(errno);
            return;
        }
        const struct {
            fs::path source, target;
            const char* type;
            unsigned long flags;
        } mounts[] = {
            {outside / "20090102", camA / "20090102", nullptr, MS_BIND},
            {outside / "keep", camA / "20090104" / "bound", nullptr, MS_BIND},
            {"none", camA / "20090104" / "tmp", "tmpfs", 0},
        };
        for (const auto& m : mounts)
            if (::mount(m.source.c_str(), m.target.c_str(), m.type, m.flags, nullptr) != 0) {
                refused = "no " + m.target.filename().string() + " mount: " + std::strerror(errno);
                return;
            }
        // This file lives on the tmpfs and must survive the reclaim.
        MakeFile(camA / "20090104" / "tmp" / "t.txt", 0);
        {
            ClockScope scope;
            const fs::path oldestImage = camA / "20090104" / "20090101.image";
            // 20090102 is the oldest by name but is a mount, so the reclaimer goes on to 20090104.
            // Free space stays 0 until that folder's image is gone.
            CSpaceCreater reclaimer({{"/", "ext4", 'a', true}, {disk.string(), "ext4", 'b', true}},
                                    [&](const std::string& mountPoint, std::uint64_t& bytes) {
                                        // Low until the oldest recording of the directory is gone.
                                        bytes = mountPoint == disk.string() && fs::exists(oldestImage)
                                                    ? 0
                                                    : std::uint64_t{1} << 40;
                                        return true;
                                    });
            reclaimer.Start();
            RunPasses(scope.clock, reclaimer,
                      [&] { return !fs::exists(oldestImage) && reclaimer.Passes() > 2; });
            reclaimer.Stop();
            imageGone = !fs::exists(oldestImage);
        }
        tmpKept = fs::exists(camA / "20090104" / "tmp" / "t.txt");
        // Unmounts in reverse, so the mounts inside 20090104 come off before 20090102. MNT_DETACH
        // detaches even a busy mount.
        for (auto m = std::rbegin(mounts); m != std::rend(mounts); ++m)
            ::umount2(m->target.c_str(), MNT_DETACH);
    }).join();
    if (!refused.empty()) {
        fs::remove_all(top);
        ClearCameras();
        GTEST_SKIP() << refused;
    }

    EXPECT_TRUE(imageGone);
    EXPECT_TRUE(tmpKept);
    for (const fs::path& kept :
         {outside / "20090102" / "index.idx", outside / "20090102" / "20090101.image",
          outside / "keep" / "keep.txt", camA / "20090104" / "bound", camA / "20090105" / "20090101.image"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    // The oldest folder's own files are gone, while its mount points and what lies below them
    // remain.
    EXPECT_FALSE(fs::exists(camA / "20090104" / "index.idx"));
    fs::remove_all(top);
    ClearCameras();
}

TEST(ConfinedFolders, DeletingStopsBetweenEntriesWhenAsked) {
    const fs::path root = fs::path(corvanta::test::DataRoot()) / "confined";
    fs::remove_all(root);
    for (int i = 0; i < 10; ++i)
        MakeFile(root / "20090101" / std::to_string(i), 0);
    int asked = 0;
    // The callback is asked before each entry and says stop on its fourth call. Three files go and
    // seven stay, the folder remains, and the result is still true.
    EXPECT_TRUE(platform::DeleteFolderConfined(root.string(), "20090101", [&] { return ++asked > 3; }));
    EXPECT_TRUE(fs::exists(root / "20090101"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "20090101"), fs::directory_iterator()), 7);
    // A name that leads out of the root is refused.
    EXPECT_FALSE(platform::DeleteFolderConfined(root.string(), "../confined", {}));
    EXPECT_TRUE(platform::DeleteFolderConfined(root.string(), "20090101", {}));
    EXPECT_FALSE(fs::exists(root / "20090101"));
    fs::remove_all(root);
}

} // namespace
