/*
 * Takes still snapshots and records clips from the camera's frame source. A snapshot reads one
 * frame through the frame reader, puts it on the clipboard and writes it as a numbered JPEG. A
 * clip rebuilds the capture object's preview with file-capture parameters under the frame lock,
 * after the window has sent the zoom message, and a kept timer ends it at its time limit; ending a
 * clip rebuilds a plain preview and routes the video back into the window. A third path copies
 * frames into a shared block for a screen-shot taker. Stop must run before destruction.
 */
#include "camera/ClipRecorder.h"

#include "camera/FrameSource.h"
#include "camera/KeptTimers.h"
#include "camera/MainWindowFeatures.h"
#include "camera/OcelApp.h"
#include "camera/WindowSettings.h"
#include "common/Clock.h"
#include "common/JpegFile.h"
#include "common/Precondition.h"
#include "common/Settings.h"
#include "head/DigitalZoom.h"
#include "outside/capturio/Capvid.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Sound.h"
#include "recording/AudioFormatDlg.h"
#include "recording/CapSetupDlg.h"
#include "recording/ClipFile.h"
#include "recording/RecDlg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// The clip runs until stopped when it has no time limit: 1000 days.
constexpr std::int64_t kUnlimitedClipSeconds = 86400000;
// The kept timer's name: starting, ticking and stopping the time limit all find it by this string.
constexpr const char* kTimeLimitTimer = "CAPTURE TIME LIMIT";

// Frequency codes: 11 gives 11025, 22 gives 22050 and any other code 44100.
int SampleRateOf(DWORD code) {
    return code == 11 ? 11025 : code == 22 ? 22050 : 44100;
}

} // namespace

// Each step's error is written into error and passed over; only the final check decides the
// result.
BOOL CreateDirectoryPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error))
        return TRUE;
    // Level by level, from the root down.
    fs::path built;
    for (const fs::path& part : fs::path(path)) {
        built /= part;
        // Empty elements, such as the one a trailing separator yields, and the root itself are
        // skipped, so only real directory levels are made.
        if (part.empty() || built == built.root_path())
            continue;
        if (!fs::is_directory(built, error))
            fs::create_directory(built, error);
    }
    // TRUE only when the whole path is a directory at the end, whichever single levels failed on
    // the way.
    return fs::is_directory(path, error) ? TRUE : FALSE;
}

// The conversion and the flip work on the caller's buffer in place, so frame no longer holds its
// original order afterwards.
BOOL WriteSnapshotJpeg(const std::string& path, std::vector<BYTE>& frame, int width, int height) {
    // RGB order, top row first.
    const UINT w = static_cast<UINT>(width), h = static_cast<UINT>(height);
    JpegFile::BGRFromRGB(frame.data(), w, h);
    JpegFile::VertFlipBuf(frame.data(), w * 3, h);
    return JpegFile::RGBToJpegFile(path, frame.data(), w, h, TRUE, 75);
}

CClipRecorder::CClipRecorder(const CWindowSettings& settings, IFrameSource& frames, CKeptTimers& timers,
                             Window window)
    : m_settings(settings), m_frames(frames), m_reader(frames, "The snapshot"), m_timers(timers),
      m_window(std::move(window)) {}

// Stop must have ended any running clip before the recorder goes.
CClipRecorder::~CClipRecorder() {
    CORVANTA_PRECONDITION(m_stopped, "the clip recorder was stopped before it went");
}

void CClipRecorder::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    // Only a running clip needs its preview rebuilt, its timer stopped and its end reported.
    if (m_capturing) {
        m_capturing = FALSE;
        StopAVCapture();
    }
}

// Nothing is saved without a capture object, and the counter moves on only when the file was
// written.
LRESULT CClipRecorder::OnCapAFrameBtnClicked() {
    if (!m_frames.GetCapvid())
        return 0;
    std::string folder = LocalClipPath(m_settings.GetString("Capture\\Snapshots\\Directory"));
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    CreateDirectoryPath(folder);
    const DWORD counter = m_settings.GetDWord("Capture\\Snapshots\\CapturedFrames");
    char name[32];
    // The counter gets at least four digits: 7 gives 0007.jpg, while 12345 gives 12345.jpg.
    std::snprintf(name, sizeof name, "%04d.%s", static_cast<int>(counter), "jpg");
    const std::string path = folder + name;

    const CameraFrame frame = m_reader.CaptureAFrame();
    if (!frame)
        return 0;
    const int width = frame.Width();
    const int height = frame.Height();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // A copy of the pixels at three bytes each: at 320 x 240 a row is 960 bytes and the copy
    // 230400, so the conversions below never touch the reader's frame.
    std::vector<BYTE> image(frame.Pixels(), frame.Pixels() + rowBytes * static_cast<std::size_t>(height));

    // The clipboard takes the picture upright, as it is shown.
    QImage picture(image.data(), width, height, static_cast<qsizetype>(rowBytes), QImage::Format_BGR888);
    // QImage wraps image without copying it and mirrored makes the copy the clipboard takes; this
    // must come before the in-place conversion below, which would otherwise change the picture the
    // clipboard gets.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(picture.mirrored(false, true));

    // The file: RGB order, top row first.
    JpegFile::BGRFromRGB(image.data(), static_cast<UINT>(width), static_cast<UINT>(height));
    JpegFile::VertFlipBuf(image.data(), static_cast<UINT>(rowBytes), static_cast<UINT>(height));
    if (!JpegFile::RGBToJpegFile(path, image.data(), static_cast<UINT>(width), static_cast<UINT>(height),
                                 TRUE, 75))
        return 0;

    // The next number is kept at once, not only at exit: after a crash the next snapshot does not
    // overwrite this one.
    const DWORD next = counter + 1;
    m_settings.SetDWord("Capture\\Snapshots\\CapturedFrames", next);
    // The registry copy is written only when settings storage exists, under its key path at the
    // local machine root.
    if (m_settings.Settings()) {
        platform::CRegKey key;
        if (key.Create(HKEY_LOCAL_MACHINE, m_settings.Settings()->GetKeyPath() + "\\Capture\\Snapshots") ==
            ERROR_SUCCESS)
            key.SetValue("CapturedFrames", REG_DWORD, &next, sizeof next);
    }
    // If the shutter sound cannot play, a plain beep stands in.
    if (!platform::PlaySoundResource(platform::kSoundShutter, false))
        platform::MessageBeep(MB_OK);
    return 0;
}

LRESULT CClipRecorder::OnCaptureStart() {
    m_capturing = TRUE;
    return 0;
}

LRESULT CClipRecorder::OnCapVideoBtnClicked() {
    CCapvid* capvid = m_frames.GetCapvid();
    if (!capvid)
        return 0;
    // The capture object counted the sound devices when it was made.
    const int audioDevices = capvid->GetAudioDeviceCount();
    CCapSetupDlg setup(m_settings.Settings(), m_window.dialogParent(), audioDevices > 0,
                       CurrentInstanceName());
    // A cancelled dialog or a setup that does not save to disk starts nothing.
    if (setup.DoModal() != QDialog::Accepted || !setup.Record().saveToDisk)
        return 0;
    // Marks the clip as running, the flag Stop reads.
    OnCaptureStart();
    const std::string file = setup.Record().fileName;
    CAPPARAM param;
    param.bCaptureToFile = 1;
    // The file name is cut to fit the parameter block's field.
    std::strncpy(param.szFileName, file.c_str(), sizeof param.szFileName - 1);
    const bool audio = m_settings.GetDWord("Capture\\Audio\\Enable") != 0;
    if (audio) {
        // Audio enabled with no device gives a message and a clip without sound.
        if (audioDevices > 0)
            param.bCaptureAudio = 1;
        else
            platform::MessageBox(0, "No Audio device avaliable!", "", MB_OK);
    }

    bool built = false;
    // Code 17 first: the cell's answer is waited for, never under the frame lock.
    const bool digital = m_settings.GetDWord("Zoom\\DigitalEnabled") != 0;
    DigitalZoomAllowed = digital ? 1 : 0;
    m_window.sendEnableZoom();
    // The dialogs and the cell's answer ran an event loop: the capture object is asked for again
    // under the lock, which covers the rebuild of its preview only.
    if (m_frames.LockFrameAccess()) {
        if (CCapvid* locked = m_frames.GetCapvid()) {
            // The rebuild keeps the current sizes: the driver size becomes the capture size and
            // the display size stays.
            int displayWidth = 0, displayHeight = 0, driverWidth = 0, driverHeight = 0;
            locked->GetVideoDisplaySize(&displayWidth, &displayHeight);
            locked->GetVideoDriverSize(&driverWidth, &driverHeight);
            VIDEORECT rect;
            rect.nCaptureWidth = driverWidth;
            rect.nCaptureHeight = driverHeight;
            rect.nDisplayWidth = displayWidth;
            rect.nDisplayHeight = displayHeight;
            // The running preview must close before it is built again with the file-capture
            // parameters.
            locked->ClosePreview();
            built = locked->BuildPreview(&rect, &param, nullptr, 0, digital ? TRUE : FALSE, 1) != FALSE;
            if (built) {
                m_window.setFrameRate(static_cast<int>(m_settings.GetDWord("Capture\\Video\\FrameRate")));
                if (audio)
                    locked->SetAudioFormat(static_cast<int>(m_settings.GetDWord("Capture\\Audio\\Channels")),
                                           SampleRateOf(static_cast<DWORD>(
                                               FrequencyCode(m_settings.GetDWord("Capture\\Audio\\Freq")))),
                                           static_cast<int>(m_settings.GetDWord("Capture\\Audio\\Sample")));
                // The build counts only if the preview also opens; either failure ends in the
                // message below.
                built = locked->OpenPreview() != FALSE;
            }
        }
        m_frames.UnlockFrameAccess();
    }
    // A lock not had, a capture object gone during the dialogs or a failed build all end here.
    if (!built) {
        platform::MessageBox(0, "Failed to capture video!", "", MB_OK);
        StopAVCapture();
        return 0;
    }
    m_window.routeVideoIntoWindow();
    const std::int64_t now = TheClock().NowSeconds();
    // With a time limit the end is now plus the limit plus one second: a limit of 60 at 1000 gives
    // 1061; without one the clip runs until stopped.
    StartCaptureTimeLimit(m_settings.GetDWord("Capture\\Video\\TimeLimit")
                              ? now + static_cast<std::int64_t>(m_settings.GetDWord("Capture\\Video\\Time")) +
                                    1
                              : now + kUnlimitedClipSeconds);
    // The recording dialog is made only when none is held; with WA_DeleteOnClose it deletes itself
    // once closed.
    if (!m_recDlg) {
        auto* window = new CRecDlg(this, m_window.dialogParent(), CurrentInstanceName());
        window->setAttribute(Qt::WA_DeleteOnClose);
        m_recDlg = window;
        window->OnInitDialog();
        window->SetFilePath(file);
    }
    return 0;
}

// Rebuilds the preview with a default-constructed CAPPARAM instead of a clip's file parameters.
// Returns whether a capture object was there, not whether the preview came back; false when the
// lock was not had.
bool CClipRecorder::RebuildPlainPreview() {
    // Code 17 first: the cell's answer is waited for, never under the frame lock.
    const bool digital = m_settings.GetDWord("Zoom\\DigitalEnabled") != 0;
    DigitalZoomAllowed = digital ? 1 : 0;
    m_window.sendEnableZoom();
    if (!m_frames.LockFrameAccess())
        return false;
    CCapvid* capvid = m_frames.GetCapvid();
    if (capvid) {
        int displayWidth = 0, displayHeight = 0, driverWidth = 0, driverHeight = 0;
        capvid->GetVideoDisplaySize(&displayWidth, &displayHeight);
        capvid->GetVideoDriverSize(&driverWidth, &driverHeight);
        capvid->ClosePreview();
        CAPPARAM param;
        VIDEORECT rect;
        rect.nCaptureWidth = driverWidth;
        rect.nCaptureHeight = driverHeight;
        rect.nDisplayWidth = displayWidth;
        rect.nDisplayHeight = displayHeight;
        if (capvid->BuildPreview(&rect, &param, nullptr, 0, digital ? TRUE : FALSE, 1))
            capvid->OpenPreview();
    }
    m_frames.UnlockFrameAccess();
    return capvid != nullptr;
}

void CClipRecorder::StopAVCapture() {
    // The video goes back into the window only when a plain preview was rebuilt.
    if (m_frames.GetCapvid() && RebuildPlainPreview())
        m_window.routeVideoIntoWindow();
    m_timers.StopKeptTimer(kTimeLimitTimer);
    m_window.features().OnCaptureFinished(0, 0);
}

// Clears the running flag, so a later Stop does not end the clip again.
LRESULT CClipRecorder::OnCaptureFinished() {
    m_capturing = FALSE;
    // The cell is another process's window: the box has no owner.
    platform::MessageBox(0, "Video capture finished.", "Lumivue: " + CurrentInstanceName(), MB_OK);
    return 0;
}

CRecDlg* CClipRecorder::RecordingWindow() const {
    return m_recDlg.data();
}

// Closes the dialog if one is still held and forgets it, so the next clip makes a new one.
void CClipRecorder::CloseRecordingDialog() {
    if (m_recDlg)
        m_recDlg->Close();
    m_recDlg = nullptr;
}

LRESULT CClipRecorder::OnVolumeBtnClicked() {
    CAudioFormatDlg dialog(m_settings.Settings(), m_window.dialogParent(), CurrentInstanceName());
    dialog.DoModal();
    return 0;
}

// The end is absolute, in the clock's seconds; the kept timer starts with an interval of 100, and
// each tick compares the clock with the end.
void CClipRecorder::StartCaptureTimeLimit(std::int64_t endTime) {
    m_captureEndTime = endTime;
    m_timers.StartKeptTimer(kTimeLimitTimer, 100);
}

void CClipRecorder::TickCaptureTimeLimit() {
    // Before the clip's end the tick does nothing; so does a tick that was on its way when the timer
    // stopped, which would end the clip a second time.
    if (m_timers.KeptTimerId(kTimeLimitTimer) == 0 || TheClock().NowSeconds() < m_captureEndTime)
        return;
    // At the limit the dialog closes, the timer stops, and a plain preview comes back while the
    // video is still ready.
    m_window.features().CloseRecordingDialog();
    m_timers.StopKeptTimer(kTimeLimitTimer);
    if (m_frames.IsVideoReady() && RebuildPlainPreview())
        m_window.routeVideoIntoWindow();
    m_window.features().OnCaptureFinished(0, 0);
}

// Commands: 0 opens the shared block sized for the current display, 1 closes it, 2 copies a frame
// into it, any other returns 1 and does nothing. Nothing happens while the video is not ready.
LRESULT CClipRecorder::OnScreenShotTaker(WPARAM command) {
    if (!m_frames.IsVideoReady())
        return 0;
    switch (command) {
    case 0: {
        m_screenShot.Close();
        int width = 0, height = 0;
        m_frames.GetCapvid()->GetVideoDisplaySize(&width, &height);
        std::string prefix = CurrentInstanceName();
        // Backslashes are taken out of the instance name before it becomes the block's prefix.
        prefix.erase(std::remove(prefix.begin(), prefix.end(), '\\'), prefix.end());
        m_screenShotReady =
            m_screenShot.Create(prefix, m_window.windowId(), CScreenShotTaker::BlockSizeFor(width, height));
        return m_screenShotReady;
    }
    case 1:
        m_screenShot.Close();
        m_screenShotReady = FALSE;
        return 1;
    case 2: {
        if (!m_screenShotReady)
            return 0;
        // The header and the pixels; a frame larger than the block is not written at all.
        const CameraFrame frame = m_reader.CaptureAFrame();
        BYTE* block = m_screenShot.GetView();
        // The block holds the header, then the pixels: a frame of B bytes needs sizeof header plus
        // B bytes of block.
        if (!frame || !block || sizeof frame.header + frame.Bytes() > m_screenShot.GetSize())
            return 0;
        std::memcpy(block, &frame.header, sizeof frame.header);
        std::memcpy(block + sizeof frame.header, frame.Pixels(), frame.Bytes());
        return 1;
    }
    default:
        return 1;
    }
}
