#include "camera/SurveillanceCapture.h"

#include "camera/ArchiveSpace.h"
#include "camera/FrameSource.h"
#include "camera/ScheduleGates.h"
#include "camera/SurveillanceImage.h"
#include "camera/TrackingState.h"
#include "camera/WindowSettings.h"
#include "common/Clock.h"
#include "common/Precondition.h"
#include "common/SkeyraLog.h"
#include "head/SoftTracker.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"
#include "platform/Threads.h"
#include "platform/WritableFolder.h"
#include "recording/ImageArchive.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Two spellings of one folder (relative, "..", links) are one folder.
bool SameArchiveFolder(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    const auto x = std::filesystem::weakly_canonical(a, ec1), y = std::filesystem::weakly_canonical(b, ec2);
    if (ec1 || ec2)
        return a == b;
    auto strip = [](std::string s) {
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    };
    return strip(x.string()) == strip(y.string());
}

// The detector tick, run on a thread of its own each time the tracker reports motion after a frame
// pass: the frame pass is where the tracker's result changes, so nothing is missed that a look every
// 50 ms would have seen, and nothing wakes while nothing moves. The thread waits for a report or the
// stop only; Stop waits for a tick in progress (as long as it takes).
class CMotionReportTicker {
public:
    ~CMotionReportTicker() { Stop(); }

    bool Start(std::function<void()> tick) {
        if (m_thread.joinable())
            return false;
        m_tick = std::move(tick);
        m_stop = false;
        m_reported = false;
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        m_listener = SoftTrackingAddMotionListener([this] {
            {
                std::lock_guard lock(m_lock);
                m_reported = true;
            }
            m_wake.notify_one();
        });
        return true;
    }
    void Stop() {
        if (!m_thread.joinable())
            return;
        // Waits for a report in progress, after which none comes.
        SoftTrackingRemoveMotionListener(m_listener);
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    bool IsRunning() const { return m_thread.joinable(); }

private:
    void Run() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_reported || m_stop; });
            if (m_stop)
                return;
            m_reported = false;
            lock.unlock();
            m_tick();
            lock.lock();
        }
    }

    std::function<void()> m_tick;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_reported = false;
    bool m_stop = false;
    int m_listener = 0;
};

} // namespace

CSurveillanceCapture::CSurveillanceCapture(const CWindowSettings& settings, const CScheduleGates& gates,
                                           const ITrackingState& tracking, IFrameSource& frames,
                                           const std::atomic<bool>& shuttingDown, Window window)
    : m_settings(settings), m_gates(gates), m_tracking(tracking), m_frames(frames),
      m_motionFrames(frames, "Motion capture"), m_stillnessFrames(frames, "Stillness capture"),
      m_shuttingDown(shuttingDown), m_window(std::move(window)) {}

CSurveillanceCapture::~CSurveillanceCapture() {
    CORVANTA_PRECONDITION(m_stopped,
                          "the motion capture and stillness threads were stopped before they went");
}

void CSurveillanceCapture::Start() {
    m_surveillanceThread.SetOwner(this);
    m_surveillanceThread.Start();
    m_freeSpace.Create(kFreeSpaceBlockName);
}

void CSurveillanceCapture::StartMotionCaptureThread() {
    if (m_motionCaptureStarted || m_stopped)
        return;
    m_motionCaptureStarted = true;
    {
        std::lock_guard lock(m_motionLock);
        m_motionStop = false;
    }
    m_motionCaptureThread = std::thread([this] { MotionCaptureThread(); });
}

void CSurveillanceCapture::StopMotionCaptureThread() {
    CORVANTA_PRECONDITION(std::this_thread::get_id() != m_motionCaptureThread.get_id(),
                          "the motion capture thread is not stopped from itself");
    {
        std::lock_guard lock(m_motionLock);
        m_motionStop = true;
    }
    m_motionWake.notify_all();
    if (m_motionCaptureThread.joinable())
        m_motionCaptureThread.join();
    m_motionCaptureStarted = false;
}

void CSurveillanceCapture::Stop() {
    if (m_stopped)
        return;
    StopMotionCaptureThread();
    m_stopped = true;
    // No tick calls this object after this, whether the thread ends in time or is let go.
    m_surveillanceThread.SetOwner(nullptr);
    DWORD code = 0;
    if (!m_surveillanceThread.Stop(code, kStopPolls) && m_surveillanceThread.IsAlive())
        m_surveillanceThread.Kill(0, FALSE);
}

CImageArchive& CSurveillanceCapture::WriterArchive(int kind) {
    return kind == 1 || m_archivesShared.load() ? StillnessArchive() : MotionArchive();
}

int CSurveillanceCapture::SaveSurveillanceImage(int& elapsed, int kind) {
    elapsed = -1;
    if (!m_frames.IsVideoReady() || (kind != 0 && kind != 1) || !IsWritingAllowed(kind))
        return -1;
    const std::int64_t startMs = TheClock().MonotonicMs();
    const LocalTime t1 = TheClock().NowLocal();
    // The frame is this save's own: the stamp, the encode, the folder switch and the append run
    // without the frame lock, so neither they nor a slow disk stall the other reads.
    const CameraFrame frame = (kind == 0 ? m_motionFrames : m_stillnessFrames).CaptureAFrame();
    if (!frame)
        return 0;
    const std::string folder = ArchiveFolderName(t1);
    const int frameKind = CImageArchive::KindOfWidth(frame.Width());
    const int points = m_settings.GetDWord("VideoDriver\\ResolutionX") < 320 ? 7 : 9;
    const std::vector<BYTE> jpeg =
        StampAndEncodeFrame(frame.header, frame.Pixels(), frame.Bytes(),
                            SurveillanceStampText(t1, m_settings.GetString("TimeStamp\\Suffix")), points);
    const int bytes = static_cast<int>(frame.Bytes());
    if (jpeg.empty())
        return bytes;
    CImageArchive& archive = WriterArchive(kind);
    const int which = &archive == &StillnessArchive() ? 1 : 0;
    if (archive.PrepareFolder(folder) &&
        archive.AddFrame(frameKind, jpeg.data(), static_cast<std::int64_t>(jpeg.size())) >= 0) {
        elapsed = static_cast<int>(TheClock().MonotonicMs() - startMs);
        m_archiveFailing[which] = false;
    } else if (!m_archiveFailing[which].exchange(true)) {
        const std::string root = archive.GetRoot();
        const int error = platform::FolderWriteError(root);
        CSkeyraLog log;
        log.WriteLine(std::string(which == 1 ? "Stillness" : "Motion") + " capture cannot write into " +
                      CSkeyraLog::Escape(root) +
                      (error ? " (" + platform::SystemErrorText(error) + ")" : std::string()) +
                      ": its frames are lost until it can again.");
    }
    return bytes;
}

int CSurveillanceCapture::OpenSurveillanceArchive(int kind) {
    const std::string motion = m_settings.GetString("Capture\\Motion\\Directory");
    const std::string stillness = m_settings.GetString("Capture\\Stillness\\Directory");
    m_archivesShared = SameArchiveFolder(motion, stillness);
    if (kind == 0 && m_archivesShared.load())
        return 1; // the stillness archive serves both
    CImageArchive& archive = kind == 0 ? MotionArchive() : StillnessArchive();
    const std::string& root = kind == 0 ? motion : stillness;
    std::error_code ignored;
    std::filesystem::create_directory(root, ignored);
    archive.CloseIndex();
    archive.CloseData();
    archive.Reset();
    archive.SetRoot(root);
    archive.SetFolder("");
    archive.PrepareFolder(ArchiveFolderName(TheClock().NowLocal()), FALSE);
    return 1;
}

void CSurveillanceCapture::RunSurveillanceThread(DWORD on) {
    if (!on)
        m_surveillanceThread.PostPause();
    else if (m_surveillanceThread.GetState() == CThread::STATE_PAUSED)
        m_surveillanceThread.PostContinue();
    else
        m_surveillanceThread.PostRun();
}

BOOL CSurveillanceCapture::IsStillnessGateOpen() {
    return m_gates.Get(CScheduleGates::kStillnessCapture) ? TRUE : FALSE;
}

DWORD CSurveillanceCapture::GetStillnessInterval() {
    return m_settings.GetDWord("Capture\\Stillness\\TimeInterval");
}

int CSurveillanceCapture::SaveStillnessFrame(int& elapsedMs) {
    return SaveSurveillanceImage(elapsedMs, 1);
}

BOOL CSurveillanceCapture::CheckDiskSpaceForSurveillance(int archive) {
    FreeSpaceBlock* block = m_freeSpace.GetView();
    const std::string directory =
        m_settings.GetString(archive == 1 ? "Capture\\Stillness\\Directory" : "Capture\\Motion\\Directory");
    return CheckArchiveSpace(directory, platform::MountedFileSystems(), block ? &block->limit : nullptr,
                             block ? block->pairs : nullptr,
                             m_settings.GetDWord("Capture\\FreeDiskSpaceLimit"),
                             archive == 1 ? m_stillnessWriting : m_motionWriting);
}

std::uint64_t CSurveillanceCapture::GetArchiveSizeMB(int archive) {
    return ArchiveSizeMB(
        m_settings.GetString(archive == 1 ? "Capture\\Motion\\Directory" : "Capture\\Stillness\\Directory"));
}

BOOL CSurveillanceCapture::IsSameArchiveDirectory() {
    return SameArchiveDirectory(m_settings.GetString("Capture\\Motion\\Directory"),
                                m_settings.GetString("Capture\\Stillness\\Directory"));
}

void CSurveillanceCapture::PublishMotionCaptureState() {
    m_window.publishOwnStatus(IsMotionCaptureActive() != FALSE);
}

BOOL CSurveillanceCapture::IsMotionCaptureActive() {
    return m_motionSeen && (m_tracking.GetTrackingMode() & 4) != 0 &&
                   m_gates.Get(CScheduleGates::kMotionCapture) != 0 &&
                   m_settings.GetDWord("Capture\\Motion\\Capture") != 0
               ? TRUE
               : FALSE;
}

void CSurveillanceCapture::MotionCaptureTick() {
    if (!m_tracking.IsTracking() || (m_tracking.GetTrackingMode() & 4) == 0 || m_motionSeen.load())
        return;
    TrackPoint centre{}, size{}, aux{}, topLeft{}, bottomRight{};
    int updateTime = 0, result = 0, colour = 0;
    int camera = 0;
    {
        CTrackParameters parameters;
        camera = parameters->RIGHT_MONITOR_ID;
    }
    VisionTrack(VisionDeviceHandle(), 1, centre, size, aux, updateTime, camera, result, topLeft, bottomRight,
                colour);
    m_motionSeen = result == -2 || result > 0;
    PublishMotionCaptureState();
    if (m_motionSeen.load())
        WakeMotionCapture();
}

DWORD CSurveillanceCapture::MotionCaptureThread() {
    // Pauses end early when the thread is told to stop or the motion flag is raised.
    auto pause = [this](std::int64_t ms) {
        std::unique_lock lock(m_motionLock);
        TheClock().WaitFor(lock, m_motionWake, ms, [this] {
            return m_motionStop || m_motionWoken || m_relationsHandedOver || m_shuttingDown.load();
        });
        m_motionWoken = false;
    };
    auto handedOver = [this](bool clear) {
        std::lock_guard lock(m_motionLock);
        const bool was = m_relationsHandedOver;
        if (clear)
            m_relationsHandedOver = false;
        return was;
    };
    std::int64_t second = TheClock().MonotonicMs() / 1000;
    DWORD frames = 0;
    std::int64_t lastPause = 0;
    std::int64_t relationsAt = TheClock().MonotonicMs();
    // The detector tick runs only while it can find something: with video, tracking on with the
    // motion detection bit and the motion flag clear; and then only when the tracker reports motion.
    CMotionReportTicker timer;
    auto tickWanted = [this] {
        return m_frames.IsVideoReady() && m_tracking.IsTracking() &&
               (m_tracking.GetTrackingMode() & 4) != 0 && !m_motionSeen.load();
    };
    if (tickWanted() && !timer.Start([this] { MotionCaptureTick(); }))
        return 0;
    for (int pass = 1;; ++pass) {
        {
            std::lock_guard lock(m_motionLock);
            if (m_motionStop || m_shuttingDown.load())
                break;
        }
        if (tickWanted() != timer.IsRunning()) {
            if (timer.IsRunning())
                timer.Stop();
            else if (!timer.Start([this] { MotionCaptureTick(); }))
                break;
        }
        const bool capturing = IsMotionCaptureActive() || m_window.anyMasterCapturing();
        // Without video and nothing to capture, the parent watch's tick reads the relations.
        const bool asleep = !capturing && !m_frames.IsVideoReady() && m_parentWatchTicking;
        if (capturing) {
            const DWORD rate = std::max<DWORD>(1, m_settings.GetDWord("Capture\\Motion\\FrameRate"));
            const std::int64_t now = TheClock().MonotonicMs() / 1000;
            if (now != second) {
                second = now;
                frames = 0;
            }
            if (frames > rate) {
                pause(lastPause + 10);
            } else {
                int elapsed = -1;
                SaveSurveillanceImage(elapsed, 0);
                ++frames;
                lastPause = std::max<std::int64_t>(elapsed, 1000 / static_cast<std::int64_t>(rate) - elapsed);
                pause(lastPause);
            }
            pause(10);
        } else if (asleep) {
            pause(kMotionAsleepMs);
        } else {
            // Nothing to write: sleep until the motion flag is raised or the stop comes, looking at
            // the masters' status bytes (another process's) and the settings every idle pause.
            pause(m_frames.IsVideoReady() ? kMotionIdleMs : kMotionNoVideoMs);
        }
        const std::int64_t now = TheClock().MonotonicMs();
        if (handedOver(false) || (!asleep && (pass % 30 == 0 || now - relationsAt >= kMotionRelationsMs))) {
            relationsAt = now;
            m_window.readRelations(IsMotionCaptureActive() != FALSE);
            // Reads handed over meanwhile are done with this one; the next tick hands over anew.
            handedOver(true);
        }
    }
    timer.Stop();
    return 0;
}

void CSurveillanceCapture::WakeMotionCapture() {
    {
        std::lock_guard lock(m_motionLock);
        m_motionWoken = true;
    }
    m_motionWake.notify_all();
}

void CSurveillanceCapture::SetParentWatchTicking(bool ticking) {
    m_parentWatchTicking = ticking;
    // The motion capture thread reads the relations itself again.
    if (!ticking)
        WakeMotionCapture();
}

void CSurveillanceCapture::ReadRelationsOnParentWatch() {
    // With video the motion capture thread reads the table several times a second itself.
    if (m_frames.IsVideoReady() || m_window.tryReadRelations(IsMotionCaptureActive() != FALSE))
        return;
    {
        std::lock_guard lock(m_motionLock);
        m_relationsHandedOver = true;
    }
    m_motionWake.notify_all();
}
