// The main window's surveillance capture: the frame writer of both archives, their opening and the
// switch of the stillness thread.
#include "camera/ArchiveSpace.h"
#include "camera/SurveillanceImage.h"
#include "camera/TransparentWnd.h"

#include "camera/Relations.h"
#include "camera/TrackingControl.h"
#include "common/SkeyraLog.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"
#include "platform/PeriodicTimer.h"
#include "platform/Threads.h"
#include "platform/WritableFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Two spellings of one folder (relative, "..", links) are one folder.
bool SameFolder(const std::string& a, const std::string& b) {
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

} // namespace

CImageArchive& CTransparentWnd::WriterArchive(int kind) {
    return kind == 1 || m_archivesShared.load() ? StillnessArchive() : MotionArchive();
}

int CTransparentWnd::SaveSurveillanceImage(int& elapsed, int kind) {
    elapsed = -1;
    if (!IsVideoReady() || (kind != 0 && kind != 1) || !IsWritingAllowed(kind))
        return -1;
    const std::int64_t startMs = TheClock().MonotonicMs();
    std::vector<BYTE> jpeg;
    std::string folder;
    int frameKind = 1;
    DWORD bytes = 0;
    {
        LockFrameAccess();
        const LocalTime t1 = TheClock().NowLocal();
        folder = ArchiveFolderName(t1);
        BYTE* pixels = nullptr;
        bytes = CaptureAFrame(&pixels);
        if (bytes == 0) {
            UnlockFrameAccess();
            return 0;
        }
        const BITMAPINFOHEADER header = GetFrameHeader();
        frameKind = CImageArchive::KindOfWidth(header.biWidth);
        const int points = GetDWord("VideoDriver\\ResolutionX") < 320 ? 7 : 9;
        jpeg = StampAndEncodeFrame(header, pixels, bytes,
                                   SurveillanceStampText(t1, GetString("TimeStamp\\Suffix")), points);
        // The frame is ours now: the folder switch and the append run without the frame lock, so
        // a slow disk never stalls the other grabs.
        UnlockFrameAccess();
    }
    if (jpeg.empty())
        return static_cast<int>(bytes);
    CImageArchive& archive = WriterArchive(kind);
    const int which = &archive == &StillnessArchive() ? 1 : 0;
    if (archive.PrepareFolder(folder) &&
        archive.AddFrame(frameKind, jpeg.data(), static_cast<std::int64_t>(jpeg.size())) >= 0) {
        elapsed = static_cast<int>(TheClock().MonotonicMs() - startMs);
        m_archiveFailing[which] = false;
    } else if (!m_archiveFailing[which].exchange(true)) {
        const std::string root = archive.GetRoot();
        const int error = platform::FolderWriteError(root);
        LogLine(std::string(which == 1 ? "Stillness" : "Motion") + " capture cannot write into " +
                CSkeyraLog::Escape(root) +
                (error ? " (" + platform::SystemErrorText(error) + ")" : std::string()) +
                ": its frames are lost until it can again.");
    }
    return static_cast<int>(bytes);
}

int CTransparentWnd::OpenSurveillanceArchive(int kind) {
    const std::string motion = GetString("Capture\\Motion\\Directory");
    const std::string stillness = GetString("Capture\\Stillness\\Directory");
    m_archivesShared = SameFolder(motion, stillness);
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

void CTransparentWnd::RunSurveillanceThread(DWORD on) {
    if (!on)
        m_surveillanceThread.PostPause();
    else if (m_surveillanceThread.GetState() == CThread::STATE_PAUSED)
        m_surveillanceThread.PostContinue();
    else
        m_surveillanceThread.PostRun();
}

BOOL CTransparentWnd::IsStillnessGateOpen() {
    return m_gates.Get(CScheduleGates::kStillnessCapture) ? TRUE : FALSE;
}

DWORD CTransparentWnd::GetStillnessInterval() {
    return GetDWord("Capture\\Stillness\\TimeInterval");
}

int CTransparentWnd::SaveStillnessFrame(int& elapsedMs) {
    return SaveSurveillanceImage(elapsedMs, 1);
}

BOOL CTransparentWnd::CheckDiskSpaceForSurveillance(int archive) {
    FreeSpaceBlock* block = m_freeSpace.GetView();
    const std::string directory =
        GetString(archive == 1 ? "Capture\\Stillness\\Directory" : "Capture\\Motion\\Directory");
    return CheckArchiveSpace(directory, platform::MountedFileSystems(), block ? &block->limit : nullptr,
                             block ? block->pairs : nullptr, GetDWord("Capture\\FreeDiskSpaceLimit"),
                             archive == 1 ? m_stillnessWriting : m_motionWriting);
}

std::uint64_t CTransparentWnd::GetArchiveSizeMB(int archive) {
    return ArchiveSizeMB(
        GetString(archive == 1 ? "Capture\\Motion\\Directory" : "Capture\\Stillness\\Directory"));
}

BOOL CTransparentWnd::IsSameArchiveDirectory() {
    return SameArchiveDirectory(GetString("Capture\\Motion\\Directory"),
                                GetString("Capture\\Stillness\\Directory"));
}

void CTransparentWnd::MotionCaptureTick() {
    if (!m_trackingControl->IsTracking() || (GetTrackingMode() & 4) == 0 || m_motionSeen.load())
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

DWORD CTransparentWnd::MotionCaptureThread() {
    // Pauses end early when the thread is told to stop or the motion flag is raised.
    auto pause = [this](std::int64_t ms) {
        std::unique_lock lock(m_motionLock);
        TheClock().WaitFor(lock, m_motionWake, ms, [this] {
            return m_motionStop || m_motionWoken || m_relationsHandedOver || g_shutdownFlag.load();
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
    // The 50 ms detector tick runs only while it can find something: with video, tracking on with
    // the motion detection bit and the motion flag clear; idle it would only wake the process.
    platform::CPeriodicTimer timer(&TheClock());
    auto tickWanted = [this] {
        return IsVideoReady() && m_trackingControl->IsTracking() && (GetTrackingMode() & 4) != 0 &&
               !m_motionSeen.load();
    };
    if (tickWanted() && !timer.Start(kMotionTickMs, [this] { MotionCaptureTick(); }))
        return 0;
    for (int pass = 1;; ++pass) {
        {
            std::lock_guard lock(m_motionLock);
            if (m_motionStop || g_shutdownFlag.load())
                break;
        }
        if (tickWanted() != timer.IsRunning()) {
            if (timer.IsRunning())
                timer.Stop();
            else if (!timer.Start(kMotionTickMs, [this] { MotionCaptureTick(); }))
                break;
        }
        const bool capturing = IsMotionCaptureActive() || IsAnyMasterCapturing();
        // Without video and nothing to capture, the parent watch's tick reads the relations.
        const bool asleep = !capturing && !IsVideoReady() && m_parentWatchTicking;
        if (capturing) {
            const DWORD rate = std::max<DWORD>(1, GetDWord("Capture\\Motion\\FrameRate"));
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
            pause(IsVideoReady() ? kMotionIdleMs : kMotionNoVideoMs);
        }
        const std::int64_t now = TheClock().MonotonicMs();
        if (handedOver(false) || (!asleep && (pass % 30 == 0 || now - relationsAt >= kMotionRelationsMs))) {
            relationsAt = now;
            GetNewRelations();
            // Reads handed over meanwhile are done with this one; the next tick hands over anew.
            handedOver(true);
        }
    }
    timer.Stop();
    return 0;
}

void CTransparentWnd::WakeMotionCapture() {
    {
        std::lock_guard lock(m_motionLock);
        m_motionWoken = true;
    }
    m_motionWake.notify_all();
}

void CTransparentWnd::StopMotionCaptureThread() {
    {
        std::lock_guard lock(m_motionLock);
        m_motionStop = true;
    }
    m_motionWake.notify_all();
    if (m_motionCaptureThread.joinable())
        m_motionCaptureThread.join();
    m_motionCaptureStarted = false;
}
