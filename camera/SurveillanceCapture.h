#pragma once
// CSurveillanceCapture: the camera's surveillance capture. It owns the frame writer of both archives
// (the motion archive, kind 0, and the stillness archive, kind 1), their opening, whether each may
// grow (the free-space check's flags), the motion capture thread with its detector tick, and
// the stillness thread (CSurveillanceThread), whose owner it is (IStillnessOwner).
//
// Threads: the GUI thread starts and stops both threads, opens the archives and switches the
// stillness thread. The motion capture thread, its tick and the stillness thread write frames and
// read, besides what is kept here (atomics, or under m_motionLock), only the settings (through their
// locks), the schedule's gates (atomics), tracking (ITrackingState: an atomic flag and a settings
// read), the frames (IFrameSource: the camera's current frame, each thread reading its own) and the
// panel's relations (the callbacks below, the relations view under its own lock). docs/threads.md
// lists what runs where.
//
// None of the methods the GUI thread calls here pumps events, so the window's Shutdown never runs
// from inside one of them. StopMotionCaptureThread and Stop, which Shutdown calls where the motion
// capture thread and the stillness thread always stopped, end them: the motion capture thread is
// joined (it finishes the frame in flight, whose read waits for nothing but the frame lock's short
// holds); the stillness thread is cut off (a save in progress finishes first) and then stopped within
// kStopPolls polls, else let go, touching nothing of this object. The destructor checks that Stop
// ran.

#include "camera/FrameSource.h"
#include "common/FreeSpaceBlock.h"
#include "common/SharedBlock.h"
#include "platform/WinTypes.h"
#include "recording/StillnessOwner.h"
#include "recording/SurveillanceThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CCapvid;
class CImageArchive;
class CScheduleGates;
class CWindowSettings;
class ITrackingState;

class CSurveillanceCapture final : public IStillnessOwner {
public:
    // What the capture asks of the window it runs in (the panel link), each at the time of use and
    // from the thread named.
    struct Window {
        // Reads the panel's relations table, waiting for the panel's mutex (the motion capture
        // thread); capturing: this camera's motion capture runs (a master's status byte).
        std::function<void(bool capturing)> readRelations;
        // The same when the panel's mutex is free at once; false only when it is not (GUI thread).
        std::function<bool(bool capturing)> tryReadRelations;
        // A master of this camera captures motion now (the motion capture thread).
        std::function<bool()> anyMasterCapturing;
        // This camera's relations entry says whether its motion capture runs (any thread).
        std::function<void(bool capturing)> publishOwnStatus;
    };

    // The motion capture thread's paces. While it writes no frames it sleeps kMotionIdleMs
    // (kMotionNoVideoMs without video) between looks at the capture condition, or until the motion
    // flag is raised (WakeMotionCapture); the relations table is read at least every
    // kMotionRelationsMs. Without video, while the parent watch ticks, that tick reads the table
    // instead (ReadRelationsOnParentWatch) and the thread sleeps up to kMotionAsleepMs, until the
    // video comes, the motion flag, the stop, the end of the watch, or a read handed back to it
    // because the panel holds the table's mutex.
    static constexpr std::int64_t kMotionIdleMs = 100;
    static constexpr std::int64_t kMotionNoVideoMs = 1000;
    static constexpr std::int64_t kMotionRelationsMs = 300;
    static constexpr std::int64_t kMotionAsleepMs = 60000;
    // Stop waits this many 100 ms polls for the stillness thread, then lets it go.
    static constexpr int kStopPolls = 50;

    // shuttingDown: the program's shutdown flag, which ends the motion capture thread at its next
    // look (its pauses end at the stop, not at the flag).
    CSurveillanceCapture(const CWindowSettings& settings, const CScheduleGates& gates,
                         const ITrackingState& tracking, IFrameSource& frames,
                         const std::atomic<bool>& shuttingDown, Window window);
    ~CSurveillanceCapture() override;
    CSurveillanceCapture(const CSurveillanceCapture&) = delete;
    CSurveillanceCapture& operator=(const CSurveillanceCapture&) = delete;

    // Starts the stillness thread (idle until RunSurveillanceThread) and opens the free-space record.
    void Start();
    // One motion capture thread for the life of the window: a reopen of the camera reruns the
    // start-up, and two threads would write into one archive. Nothing after Stop.
    void StartMotionCaptureThread();
    // Asks the motion capture thread to end and joins it. GUI thread, never the motion capture
    // thread itself.
    void StopMotionCaptureThread();
    // The motion capture thread joined (when it still runs), then the stillness thread cut off and
    // stopped within kStopPolls polls, else let go. Later calls do nothing.
    void Stop();

    // Kind 0 is the motion archive, 1 the stillness archive. Stamps, encodes and stores the camera's
    // current frame, which it reads without holding the frame lock for the rest: -1 without video,
    // for another kind or while writing is not allowed, 0 without a frame (nothing else is done, the
    // first of a run logged), else the frame's byte count; elapsed is the true time the save took
    // (-1 until stored).
    int SaveSurveillanceImage(int& elapsed, int kind);
    int OpenSurveillanceArchive(int kind);
    // The stillness thread runs (on) or pauses.
    void RunSurveillanceThread(DWORD on);
    // The archive a kind writes to: one object serves both when both settings name one folder.
    CImageArchive& WriterArchive(int kind);
    BOOL IsWritingAllowed(int kind) const {
        return (kind == 0 ? m_motionWriting : m_stillnessWriting).load();
    }
    void SetWritingAllowed(int kind, BOOL allowed) {
        (kind == 0 ? m_motionWriting : m_stillnessWriting) = allowed;
    }
    // Free space: publishes the limit and sets the writing flag of the archive (1 stillness, 0
    // motion) from the panel's record; TRUE when its file system has room or needs no pair.
    BOOL CheckDiskSpaceForSurveillance(int archive);
    // Megabytes of an archive's hour folders (1 motion, 0 stillness).
    std::uint64_t GetArchiveSizeMB(int archive);
    BOOL IsSameArchiveDirectory();
    // The stillness thread's capture object (null while no camera is open).
    void SetCapvid(CCapvid* capvid) { m_surveillanceThread.SetCapvid(capvid); }

    // IStillnessOwner (the stillness thread).
    BOOL IsStillnessGateOpen() override;
    DWORD GetStillnessInterval() override;
    int SaveStillnessFrame(int& elapsedMs) override;

    // The motion detector tick (run when the tracker reports motion) and the motion capture thread's loop.
    void MotionCaptureTick();
    DWORD MotionCaptureThread();
    // Motion seen, tracking in motion mode, the motion capture gate open and the capture set.
    BOOL IsMotionCaptureActive();
    // The relations entry of a master says whether its motion capture runs now.
    void PublishMotionCaptureState();
    // The motion capture has seen motion since tracking started (set by the tick; cleared by
    // tracking and by the end of an alarm episode). Raising it wakes the motion capture thread.
    void SetMotionSeen(bool seen) {
        m_motionSeen = seen;
        if (seen)
            WakeMotionCapture();
    }
    bool IsMotionSeen() const { return m_motionSeen; }
    // Ends the motion capture thread's pause (the motion flag, the video's start).
    void WakeMotionCapture();
    // The parent watch's timer started or stopped; at its stop the thread reads the relations
    // itself again.
    void SetParentWatchTicking(bool ticking);
    // The parent watch's once-a-second read of the relations without video: at once when the
    // panel's mutex is free, else handed to the motion capture thread (its wait and message).
    void ReadRelationsOnParentWatch();

private:
    const CWindowSettings& m_settings;
    const CScheduleGates& m_gates;
    const ITrackingState& m_tracking;
    IFrameSource& m_frames;
    // The frame reads of the motion capture (kind 0) and of the stillness capture (kind 1).
    CFrameReader m_motionFrames;
    CFrameReader m_stillnessFrames;
    const std::atomic<bool>& m_shuttingDown;
    const Window m_window;

    // Whether the archives may grow (the free-space check clears them while their drive is low).
    std::atomic<BOOL> m_motionWriting{TRUE};
    std::atomic<BOOL> m_stillnessWriting{TRUE};
    std::atomic<bool> m_archivesShared{false};
    // Per archive (0 motion, 1 stillness): its last frame was lost. The first loss of a run is
    // logged, the next ones are not until a frame is written again.
    std::atomic<bool> m_archiveFailing[2] = {false, false};
    // The panel's free-space record (limits and drive pairs).
    CSharedBlock<FreeSpaceBlock> m_freeSpace;
    // Set by the tick, the GUI thread and the alarms' episode end; read by the motion capture thread.
    std::atomic<bool> m_motionSeen{false};
    // The parent watch's timer runs; read by the motion capture thread.
    std::atomic<bool> m_parentWatchTicking{false};

    // The motion capture thread's wake-ups, all under m_motionLock.
    std::mutex m_motionLock;
    std::condition_variable m_motionWake;
    bool m_motionStop = false;
    bool m_motionWoken = false; // the motion flag was raised during a pause
    bool m_relationsHandedOver = false;
    bool m_motionCaptureStarted = false; // GUI thread
    bool m_stopped = false;
    // The two threads come last: they call into everything above, and the stillness thread's
    // destructor waits for its end before any of it goes. The motion capture thread is joined by
    // Stop (the destructor checks that it ran).
    CSurveillanceThread m_surveillanceThread;
    std::thread m_motionCaptureThread;
};
