#pragma once
// CSpaceCreater: keeps the file systems the cameras record on from filling up. Every camera writes
// its free-space limit (MB) into the shared free-space block and reads there, per file system,
// whether that one is low. The reclaimer's thread registers every local file system in the block,
// sets a file system's low flag while its free space is below the limit, and while the free space is
// below the limit plus 100 MB deletes the oldest recording folders of the cameras' directories on it,
// oldest first across the directories, until it is not.
//
// A recording folder is a real folder directly in a camera's directory whose name begins with eight
// digits and whose own files include one named with "image" and one with "idx" (letter case aside).
// Deleting never follows a link and never enters a mount below a directory, whatever its file
// system (platform/ConfinedFolders.h), so nothing outside the directories goes; a directory belongs
// to the file system of its longest mount prefix, and a relative or network directory to none.
//
// The directories are read from the cameras' records (HKLM "Software\Corvanta\Gridvue\Lumivues\<name>
// \Capture\Stillness" and "...\Motion", value "Directory") at the start and every 32nd pass.
//
// Threads and waits: one worker on the installed clock (common/Clock.h): a pass every 10 s, 5 s while
// a file system stays low. What the worker touches lives in a block it shares with the object, so a
// killed worker frees nothing under itself. Stop waits up to 2 s (20 polls of 100 ms), then kills the
// worker (CThread: a further bounded wait, then it is abandoned); a worker in a deletion sees the stop
// between two entries.

#include "common/CameraRecordsKey.h"
#include "common/FreeSpaceBlock.h"
#include "common/Thread.h"
#include "panel/PanelInterfaces.h"
#include "platform/DriveKey.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The block and the records key under their earlier names.
using FreeSpaceRecord = FreeSpaceBlock;
inline constexpr const char* kLumivuesKey = kCameraRecordsKey;

// The oldest recording folder directly in directory, "" when it has none.
std::string OldestRecordingFolder(const std::string& directory);

class CSpaceCreater : public CThread, public ISpaceReclaimer {
public:
    static constexpr DWORD kPassMs = 10000;
    static constexpr DWORD kLowPassMs = 5000;
    static constexpr int kReadEvery = 30; // the list is read again when the count passes this
    static constexpr int kStopPolls = 20; // of 100 ms
    static constexpr double kMargin = 100.0;

    // The free bytes of the file system mounted at the given point; false when unknown.
    using SpaceProbe = std::function<bool(const std::string& mountPoint, std::uint64_t& freeBytes)>;

    // The machine's local file systems as now mounted, measured by platform::DriveSpace.
    CSpaceCreater();
    // The file systems and the probe given (tests).
    CSpaceCreater(std::vector<platform::MountedFileSystem> fileSystems, SpaceProbe probe);
    ~CSpaceCreater() override;

    // Creates or opens the block (zeroed by its creator) and starts the worker; without the block
    // there is no worker.
    void Start() override;
    void Stop() override;

    // TRUE when the file system of the key needs reclaiming (free below limit + 100 MB); writes its
    // low flag (free below the limit) into its pair. FALSE without the block or a measure.
    BOOL IsLowOnSpace(BYTE key);

    // What tests look at: passes begun, the camera directories of the last read, the block.
    int Passes() const;
    std::size_t DirectoryCount() const;
    FreeSpaceBlock* Block() const;

    struct Shared;

protected:
    DWORD ThreadHandler() override;

private:
    std::shared_ptr<Shared> m_shared;
};
