// Snapshots and A/V clips: the numbered JPEG with the frame on the clipboard, and the clip that the
// preview writes to an AVI file until its time limit or a stop.
#include "camera/TransparentWnd.h"

#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "common/Clock.h"
#include "common/JpegFile.h"
#include "common/Settings.h"
#include "head/DigitalZoom.h"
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

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// The clip runs until stopped when it has no time limit: 1000 days.
constexpr std::int64_t kUnlimitedClipSeconds = 86400000;

// Maps the stored frequency code to a rate in Hz. 11 gives 11025, 22 gives 22050, and any other
// code, for example 44 or 0, gives 44100.
int SampleRateOf(DWORD code) {
    return code == 11 ? 11025 : code == 22 ? 22050 : 44100;
}

} // namespace

// Returns TRUE at once if the directory already exists. Otherwise it builds the path one component
// at a time and creates each missing level. Errors go into error_code instead of throwing, so a
// failed level only shows in the final check. For "/a/b", the root "/" is skipped, then "/a" and
// "/a/b" are created if absent.
BOOL CreateDirectoryPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error))
        return TRUE;
    // Level by level, from the root down.
    fs::path built;
    for (const fs::path& part : fs::path(path)) {
        built /= part;
        // A trailing separator yields an empty last component, and the root cannot be created, so
        // both are skipped.
        if (part.empty() || built == built.root_path())
            continue;
        if (!fs::is_directory(built, error))
            fs::create_directory(built, error);
    }
    return fs::is_directory(path, error) ? TRUE : FALSE;
}

// Converts the caller's buffer in place, so frame holds RGB, top-row-first data afterwards. Rows
// are taken as exactly w*3 bytes, with no padding between them.
BOOL WriteSnapshotJpeg(const std::string& path, std::vector<BYTE>& frame, int width, int height) {
    // RGB order, top row first.
    const UINT w = static_cast<UINT>(width), h = static_cast<UINT>(height);
    JpegFile::BGRFromRGB(frame.data(), w, h);
    JpegFile::VertFlipBuf(frame.data(), w * 3, h);
    return JpegFile::RGBToJpegFile(path, frame.data(), w, h, TRUE, 75);
}

// Takes a numbered JPEG of the current frame. It builds the file name from the snapshot counter,
// copies the frame under the frame lock, puts an upright copy on the clipboard and writes the
// file. Only if the write succeeds does it advance the counter and play the shutter sound. A
// counter of 7 gives "0007.jpg".
LRESULT CTransparentWnd::OnCapAFrameBtnClicked(WPARAM, LPARAM) {
    if (!GetCapvid())
        return 0;
    std::string folder = LocalClipPath(GetString("Capture\\Snapshots\\Directory"));
    // Adds a separator so the file name joins the folder instead of running into its last name.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    // The result is ignored; a folder that could not be made shows up as a failed JPEG write
    // further down.
    CreateDirectoryPath(folder);
    const DWORD counter = GetDWord("Capture\\Snapshots\\CapturedFrames");
    char name[32];
    std::snprintf(name, sizeof name, "%04d.%s", static_cast<int>(counter), "jpg");
    const std::string path = folder + name;

    // The lock is held only while the frame is copied, and it is released on every path below,
    // including the empty-frame return.
    if (!LockFrameAccess())
        return 0;
    BYTE* pixels = nullptr;
    const DWORD bytes = CaptureAFrame(&pixels);
    if (bytes == 0 || !pixels) {
        UnlockFrameAccess();
        return 0;
    }
    const BITMAPINFOHEADER header = GetFrameHeader();
    const int width = header.biWidth;
    // A negative biHeight marks a top-down bitmap; only its size matters here, so the absolute
    // value is used.
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // The copy is width*3 bytes per row with no row padding; a 320x240 frame gives 230400 bytes.
    std::vector<BYTE> image(pixels, pixels + rowBytes * static_cast<std::size_t>(height));
    UnlockFrameAccess();

    // The clipboard takes the picture upright, as it is shown.
    QImage picture(image.data(), width, height, static_cast<qsizetype>(rowBytes), QImage::Format_BGR888);
    // QImage wraps image without copying, and mirrored(false, true) flips it vertically. The
    // buffer's rows are therefore taken as bottom-up, and the flip must happen before the in-place
    // conversion below changes the buffer.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(picture.mirrored(false, true));

    // The file: RGB order, top row first.
    JpegFile::BGRFromRGB(image.data(), static_cast<UINT>(width), static_cast<UINT>(height));
    JpegFile::VertFlipBuf(image.data(), static_cast<UINT>(rowBytes), static_cast<UINT>(height));
    // On failure the counter is left alone, so the next snapshot reuses the same number.
    if (!JpegFile::RGBToJpegFile(path, image.data(), static_cast<UINT>(width), static_cast<UINT>(height),
                                 TRUE, 75))
        return 0;

    // The next number is kept at once, not only at exit: after a crash the next snapshot does not
    // overwrite this one.
    const DWORD next = counter + 1;
    // The counter goes both to the settings and straight to the registry under the settings' key
    // path.
    SetDWord("Capture\\Snapshots\\CapturedFrames", next);
    if (m_windowSettings.Settings()) {
        platform::CRegKey key;
        if (key.Create(HKEY_LOCAL_MACHINE,
                       m_windowSettings.Settings()->GetKeyPath() + "\\Capture\\Snapshots") == ERROR_SUCCESS)
            key.SetValue("CapturedFrames", REG_DWORD, &next, sizeof next);
    }
    // If the shutter sound cannot be played, a plain system beep is used instead.
    if (!platform::PlaySoundResource(platform::kSoundShutter, false))
        platform::MessageBeep(MB_OK);
    return 0;
}

// The flag stays TRUE until OnCaptureFinished clears it.
LRESULT CTransparentWnd::OnCaptureStart(WPARAM, LPARAM) {
    m_capturing = TRUE;
    return 0;
}

// Records an A/V clip. The setup dialog runs first, and a cancel or a choice not to save to disk
// returns with nothing changed. Otherwise the preview is rebuilt under the frame lock with a
// capture-to-file parameter, frame rate and optional audio format. The clip's time limit is then
// started, and the recording window is opened.
LRESULT CTransparentWnd::OnCapVideoBtnClicked(WPARAM, LPARAM) {
    if (!GetCapvid())
        return 0;
    CCapSetupDlg setup(m_windowSettings.Settings(), DisplayWidget(), m_camera->AudioDeviceCount() > 0,
                       CurrentInstanceName());
    if (setup.DoModal() != QDialog::Accepted || !setup.Record().saveToDisk)
        return 0;
    OnCaptureStart();
    const std::string file = setup.Record().fileName;
    CAPPARAM param;
    param.bCaptureToFile = 1;
    // Names longer than the field are cut to fit it.
    std::strncpy(param.szFileName, file.c_str(), sizeof param.szFileName - 1);
    const bool audio = GetDWord("Capture\\Audio\\Enable") != 0;
    // If audio is enabled but no device is found, the user is told and the clip is recorded
    // without sound.
    if (audio) {
        if (m_camera->AudioDeviceCount() > 0)
            param.bCaptureAudio = 1;
        else
            platform::MessageBox(0, "No Audio device avaliable!", "", MB_OK);
    }

    bool built = false;
    // If the lock cannot be taken, built stays false and the failure path below runs.
    if (LockFrameAccess()) {
        int displayWidth = 0, displayHeight = 0, driverWidth = 0, driverHeight = 0;
        GetCapvid()->GetVideoDisplaySize(&displayWidth, &displayHeight);
        GetCapvid()->GetVideoDriverSize(&driverWidth, &driverHeight);
        VIDEORECT rect;
        rect.nCaptureWidth = driverWidth;
        rect.nCaptureHeight = driverHeight;
        rect.nDisplayWidth = displayWidth;
        rect.nDisplayHeight = displayHeight;
        // The running preview is closed before it is rebuilt with the capture parameter.
        GetCapvid()->ClosePreview();
        const bool digital = GetDWord("Zoom\\DigitalEnabled") != 0;
        // The zoom flag is set and the parent is told before the build, which takes the same flag.
        DigitalZoomAllowed = digital ? 1 : 0;
        SendEnableZoomToParent();
        built = GetCapvid()->BuildPreview(&rect, &param, nullptr, 0, digital ? TRUE : FALSE, 1) != FALSE;
        if (built) {
            SFCSetFrameRate(static_cast<int>(GetDWord("Capture\\Video\\FrameRate")));
            if (audio)
                GetCapvid()->SetAudioFormat(
                    static_cast<int>(GetDWord("Capture\\Audio\\Channels")),
                    SampleRateOf(static_cast<DWORD>(FrequencyCode(GetDWord("Capture\\Audio\\Freq")))),
                    static_cast<int>(GetDWord("Capture\\Audio\\Sample")));
            // built is true only when both the build and the opening of the preview succeed.
            built = GetCapvid()->OpenPreview() != FALSE;
        }
        UnlockFrameAccess();
    }
    if (!built) {
        platform::MessageBox(0, "Failed to capture video!", "", MB_OK);
        // A failed start puts back the plain preview and sends the same finish notice as a normal
        // stop.
        StopAVCapture();
        return 0;
    }
    RouteVideoIntoWindow();
    // With a limit, the clip ends Time+1 seconds from now; for example, now=1000 and Time=30 give
    // 1031. Without a limit it ends now+86400000.
    const std::int64_t now = TheClock().NowSeconds();
    StartCaptureTimeLimit(GetDWord("Capture\\Video\\TimeLimit")
                              ? now + static_cast<std::int64_t>(GetDWord("Capture\\Video\\Time")) + 1
                              : now + kUnlimitedClipSeconds);
    // Only one recording window is made; while m_recDlg is set, another clip reuses the open one
    // and does not update its file path.
    if (!m_recDlg) {
        auto* window = new CRecDlg(this, DisplayWidget(), CurrentInstanceName());
        window->setAttribute(Qt::WA_DeleteOnClose);
        m_recDlg = window;
        window->OnInitDialog();
        window->SetFilePath(file);
    }
    return 0;
}

// Rebuilds the preview with a default CAPPARAM, so nothing goes to a file, using the current
// driver and display sizes. It neither takes the frame lock nor checks GetCapvid; StopAVCapture
// does both before calling it.
void CTransparentWnd::RebuildPlainPreview() {
    int displayWidth = 0, displayHeight = 0, driverWidth = 0, driverHeight = 0;
    GetCapvid()->GetVideoDisplaySize(&displayWidth, &displayHeight);
    GetCapvid()->GetVideoDriverSize(&driverWidth, &driverHeight);
    GetCapvid()->ClosePreview();
    CAPPARAM param;
    const bool digital = GetDWord("Zoom\\DigitalEnabled") != 0;
    DigitalZoomAllowed = digital ? 1 : 0;
    SendEnableZoomToParent();
    VIDEORECT rect;
    rect.nCaptureWidth = driverWidth;
    rect.nCaptureHeight = driverHeight;
    rect.nDisplayWidth = displayWidth;
    rect.nDisplayHeight = displayHeight;
    if (GetCapvid()->BuildPreview(&rect, &param, nullptr, 0, digital ? TRUE : FALSE, 1))
        GetCapvid()->OpenPreview();
}

// The preview is restored only when a camera exists and the lock is taken. The time-limit timer is
// stopped and the features are told in every case.
void CTransparentWnd::StopAVCapture() {
    if (GetCapvid() && LockFrameAccess()) {
        RebuildPlainPreview();
        UnlockFrameAccess();
        RouteVideoIntoWindow();
    }
    StopKeptTimer("CAPTURE TIME LIMIT");
    m_features->OnCaptureFinished(0, 0);
}

// Clears the flag that OnCaptureStart set, then tells the user.
LRESULT CTransparentWnd::OnCaptureFinished(WPARAM, LPARAM) {
    m_capturing = FALSE;
    // The cell is another process's window: the box has no owner.
    platform::MessageBox(0, "Video capture finished.", "Lumivue: " + CurrentInstanceName(), MB_OK);
    return 0;
}

// Closes the recording window if it is open and always clears the pointer, so it is safe to call
// twice.
void CTransparentWnd::CloseRecordingDialog() {
    if (m_recDlg)
        m_recDlg->Close();
    m_recDlg = nullptr;
}

CRecDlg* CTransparentWnd::RecordingWindow() const {
    return m_recDlg.data();
}

// Modal; the dialog's result is not used here.
LRESULT CTransparentWnd::OnVolumeBtnClicked(WPARAM, LPARAM) {
    CAudioFormatDlg dialog(m_windowSettings.Settings(), DisplayWidget(), CurrentInstanceName());
    dialog.DoModal();
    return 0;
}
