// The main window's surveillance capture: the frame writer of both archives, their opening and the
// switch of the stillness thread.
#include "camera/ArchiveSpace.h"
#include "camera/SurveillanceImage.h"
#include "camera/TransparentWnd.h"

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
    if (archive.PrepareFolder(folder) &&
        archive.AddFrame(frameKind, jpeg.data(), static_cast<std::int64_t>(jpeg.size())) >= 0)
        elapsed = static_cast<int>(TheClock().MonotonicMs() - startMs);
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
    return g_stillnessCaptureGate.load() ? TRUE : FALSE;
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
