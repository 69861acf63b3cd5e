/*
 * Runs a worker thread that measures every local file system that has a key and writes its low
 * flag into the shared free-space block. While such a file system needs reclaiming, the worker
 * deletes the oldest recording folders of the cameras' directories on it. The object and the
 * worker share one Shared state through a shared_ptr: the mount table, the probe, the block, the
 * lock and condition variable that end waits, and the counters the tests read. Start creates the
 * block before the worker runs. Stop raises both stop flags, wakes the worker and drops the
 * object's hold on the block.
 */
#include "panel/SpaceCreater.h"

#include "common/Clock.h"
#include "common/SharedBlock.h"
#include "platform/ConfinedFolders.h"
#include "platform/Registry.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

// The worker's wait predicate reads stop under the lock, while the pass loop and the folder
// deletion read stopFlag without one; Start and Stop always set both together.
struct CSpaceCreater::Shared {
    // The whole mount table (a directory maps to its longest mount prefix among all of them) and
    // the local file systems that have a key, in the table's order.
    std::vector<platform::MountedFileSystem> table;
    std::vector<platform::MountedFileSystem> local;
    SpaceProbe probe;
    std::shared_ptr<CSharedBlock<FreeSpaceBlock>> block; // the object's; the worker keeps its own copy
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> stopFlag{false};
    std::atomic<int> passes{0};
    std::atomic<std::size_t> directoryCount{0};
    // (camera, directory), the worker's only.
    std::vector<std::pair<std::string, std::string>> directories;
};

namespace {

using SharedState = CSpaceCreater::Shared;

// DriveSpace also reports the total size, which is discarded.
bool DefaultProbe(const std::string& mountPoint, std::uint64_t& freeBytes) {
    std::uint64_t total = 0;
    return platform::DriveSpace(mountPoint, freeBytes, total);
}

// The string "null" stands for a missing, unreadable or non-string value, and ReadDirectories
// drops it.
std::string ReadDirectory(const std::string& camera, const char* kind) {
    // Opened with create and full access as the camera's own settings do: reading makes the key.
    platform::CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE,
                   std::string(kCameraRecordsKey) + "\\" + camera + "\\Capture\\" + kind) != ERROR_SUCCESS)
        return "null";
    DWORD type = 0;
    std::string value;
    if (key.QueryValue("Directory", type, value) != ERROR_SUCCESS || type != REG_SZ)
        return "null";
    // Trailing NUL characters stored with the value are stripped.
    while (!value.empty() && value.back() == '\0')
        value.pop_back();
    return value;
}

void ReadDirectories(SharedState& shared) {
    shared.directories.clear();
    std::vector<std::string> cameras;
    {
        platform::CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kCameraRecordsKey, KEY_READ) == ERROR_SUCCESS) {
            std::string name;
            for (DWORD i = 0; key.EnumKey(i, name) == ERROR_SUCCESS; ++i)
                cameras.push_back(name);
        }
    }
    // Each camera gives up to two entries, one for Stillness and one for Motion; the count is
    // published for DirectoryCount.
    for (const std::string& camera : cameras)
        for (const char* kind : {"Stillness", "Motion"}) {
            const std::string directory = ReadDirectory(camera, kind);
            if (directory != "null")
                shared.directories.emplace_back(camera, directory);
        }
    shared.directoryCount.store(shared.directories.size());
}

// block.pairs holds kDriveKeys byte pairs of key and flag. A key already present is left alone,
// and a new key takes the first pair whose key is 0; with no free pair, the file system stays
// unregistered and IsLow writes no flag for it.
void RegisterFileSystems(const SharedState& shared, FreeSpaceBlock& block) {
    for (const auto& fs : shared.local) {
        if (platform::FindDrivePair(block.pairs, platform::kDriveKeys, fs.key) >= 0)
            continue;
        for (int i = 0; i < platform::kDriveKeys; ++i)
            if (block.pairs[2 * i] == 0) {
                block.pairs[2 * i] = fs.key;
                break;
            }
    }
}

// With a limit of 500 MB: 450 MB free sets the flag and returns TRUE; 550 MB clears the flag but
// still returns TRUE, since it is below 500 plus 100; 650 MB clears the flag and returns FALSE.
BOOL IsLow(const SharedState& shared, FreeSpaceBlock* block, BYTE key) {
    if (!block || key == 0)
        return FALSE;
    const auto fs = std::find_if(shared.local.begin(), shared.local.end(),
                                 [key](const platform::MountedFileSystem& f) { return f.key == key; });
    if (fs == shared.local.end())
        return FALSE;
    std::uint64_t freeBytes = 0;
    const int pair = platform::FindDrivePair(block->pairs, platform::kDriveKeys, key);
    // The cameras write the limit and read the flags without a lock: one aligned word, single bytes.
    volatile std::int32_t* limitWord = &block->limit;
    volatile BYTE* flags = block->pairs;
    // An unknown free space clears the flag, so a file system that cannot be measured is never
    // reported low.
    if (!shared.probe || !shared.probe(fs->mountPoint, freeBytes)) {
        if (pair >= 0)
            flags[2 * pair + 1] = 0;
        return FALSE;
    }
    const double freeMb = static_cast<double>(freeBytes) / 1048576.0;
    const double limit = *limitWord;
    if (pair >= 0)
        flags[2 * pair + 1] = freeMb < limit ? 1 : 0;
    return freeMb < limit + CSpaceCreater::kMargin ? TRUE : FALSE;
}

// Only the first eight characters must be digits, anything may follow, and shorter names never
// qualify.
bool IsRecordingFolderName(const std::string& name) {
    return name.size() >= 8 &&
           std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

// Both substrings must appear among the folder's own files, in one file or in two.
bool HoldsRecording(const std::string& directory, const std::string& name) {
    std::vector<std::string> files;
    if (!platform::ListFolderFiles(directory, name, files))
        return false;
    bool image = false, index = false;
    for (std::string file : files) {
        std::transform(file.begin(), file.end(), file.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        image = image || file.find("image") != std::string::npos;
        index = index || file.find("idx") != std::string::npos;
    }
    return image && index;
}

// Each directory gives at most its single oldest folder per call, so a pass deletes at most one
// folder per directory.
std::vector<std::pair<std::string, std::string>> Candidates(const SharedState& shared, BYTE key) {
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const auto& [camera, directory] : shared.directories) {
        // Empty and relative directories are skipped; only a path that begins with '/' is matched
        // to a mount.
        if (directory.empty() || directory.front() != '/')
            continue;
        bool needsPair = false;
        // A directory counts only when DriveKeyOf maps it to the key being reclaimed and also sets
        // needsPair.
        if (platform::DriveKeyOf(directory, shared.table, needsPair) != key || !needsPair)
            continue;
        std::string oldest = OldestRecordingFolder(directory);
        if (!oldest.empty())
            candidates.emplace_back(directory, std::move(oldest));
    }
    // All names start with eight digits, so comparing them as strings orders them by that prefix;
    // the stable sort keeps directory order among equal names.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return candidates;
}

} // namespace

std::string OldestRecordingFolder(const std::string& directory) {
    std::vector<std::string> names;
    platform::ListSubFolders(directory, names);
    // Names that do not qualify are dropped before sorting; in name order, folders without a
    // recording are passed over and not deleted.
    std::erase_if(names, [](const std::string& n) { return !IsRecordingFolderName(n); });
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (HoldsRecording(directory, name))
            return name;
    return {};
}

CSpaceCreater::CSpaceCreater() : CSpaceCreater(platform::MountedFileSystems(), DefaultProbe) {}

// The full table is kept for mount-prefix lookups, but only entries marked local with a nonzero
// key are measured and reclaimed.
CSpaceCreater::CSpaceCreater(std::vector<platform::MountedFileSystem> fileSystems, SpaceProbe probe)
    : m_shared(std::make_shared<Shared>()) {
    for (const auto& fs : fileSystems)
        if (fs.local && fs.key != 0)
            m_shared->local.push_back(fs);
    m_shared->table = std::move(fileSystems);
    m_shared->probe = std::move(probe);
}

CSpaceCreater::~CSpaceCreater() {
    Stop();
    StopAndWaitForEnd();
}

void CSpaceCreater::Start() {
    // A second Start while the worker runs does nothing.
    if (IsAlive())
        return;
    auto block = std::make_shared<CSharedBlock<FreeSpaceBlock>>();
    if (!block->Create(kFreeSpaceBlockName) || !block->GetView())
        return;
    // Only the creator zeroes the block, so limits and flags written through an existing mapping
    // survive.
    if (!block->Existed())
        std::memset(block->GetView(), 0, sizeof(FreeSpaceBlock));
    {
        std::lock_guard lock(m_shared->lock);
        m_shared->block = std::move(block);
        m_shared->stop = false;
        m_shared->stopFlag = false;
    }
    // If the thread cannot start, the block is released again, so no mapping is held without a
    // worker.
    try {
        CThread::Start();
    } catch (const CThreadException&) {
        std::lock_guard lock(m_shared->lock);
        m_shared->block.reset();
    }
}

void CSpaceCreater::Stop() {
    {
        std::lock_guard lock(m_shared->lock);
        m_shared->stop = true;
        m_shared->stopFlag = true;
    }
    m_shared->wake.notify_all();
    DWORD exitCode = 0;
    if (!CThread::Stop(exitCode, kStopPolls))
        Kill(0, TRUE);
    std::lock_guard lock(m_shared->lock);
    m_shared->block.reset(); // a worker left running keeps its own hold on the mapping
}

BOOL CSpaceCreater::IsLowOnSpace(BYTE key) {
    // The pointer is copied under the lock, so the mapping stays alive through IsLow even if Stop
    // drops the object's hold meanwhile.
    std::shared_ptr<CSharedBlock<FreeSpaceBlock>> block;
    {
        std::lock_guard lock(m_shared->lock);
        block = m_shared->block;
    }
    return IsLow(*m_shared, block ? block->GetView() : nullptr, key);
}

int CSpaceCreater::Passes() const {
    return m_shared->passes.load();
}

std::size_t CSpaceCreater::DirectoryCount() const {
    return m_shared->directoryCount.load();
}

FreeSpaceBlock* CSpaceCreater::Block() const {
    std::lock_guard lock(m_shared->lock);
    return m_shared->block ? m_shared->block->GetView() : nullptr;
}

DWORD CSpaceCreater::ThreadHandler() {
    const std::shared_ptr<Shared> shared = m_shared; // outlives a kill
    std::shared_ptr<CSharedBlock<FreeSpaceBlock>> hold;
    {
        std::lock_guard lock(shared->lock);
        hold = shared->block;
    }
    // Without a block (Stop released it before the worker began) the worker ends at once.
    if (!hold)
        return 0;
    FreeSpaceBlock* block = hold->GetView();
    RegisterFileSystems(*shared, *block);
    ReadDirectories(*shared);
    const auto stopping = [&shared] { return shared->stopFlag.load(); };
    int counter = 0;
    while (!stopping()) {
        // counter reaches 31 after 31 passes, and the 32nd pass reads the directories again; the
        // first read happens before the loop.
        if (counter > kReadEvery) {
            ReadDirectories(*shared);
            counter = 0;
        } else {
            ++counter;
        }
        shared->passes.fetch_add(1);
        DWORD sleepMs = kPassMs;
        for (const auto& fs : shared->local) {
            if (stopping())
                break;
            if (!IsLow(*shared, block, fs.key))
                continue;
            auto candidates = Candidates(*shared, fs.key);
            // With no candidates the file system stays low for this pass; otherwise it is measured
            // again before the first deletion.
            bool low = !candidates.empty() ? IsLow(*shared, block, fs.key) : true;
            for (std::size_t i = 0; low && i < candidates.size() && !stopping(); ++i) {
                // One folder goes, then the file system is measured again, so deletion stops as
                // soon as free space reaches the limit plus the margin; stopping lets a deletion
                // end between entries.
                platform::DeleteFolderConfined(candidates[i].first, candidates[i].second, stopping);
                low = IsLow(*shared, block, fs.key);
            }
            // One file system still low after its candidates run out shortens the wait before the
            // next pass for all of them.
            if (low)
                sleepMs = kLowPassMs;
        }
        std::unique_lock lock(shared->lock);
        // Stop's notify ends the wait early; a true result means stop was seen, and the loop ends.
        if (TheClock().WaitFor(lock, shared->wake, sleepMs, [&shared] { return shared->stop; }))
            break;
    }
    return 0;
}
