/*
 * Adapts the camera's capture object to the zoom manager: each query asks the frame source for the
 * current capture object anew, so it follows every reopen, and with none answers 0, -1, FALSE, an
 * empty name or a 0 x 0 size. The digital zoom reaches the frames through a hook object registered
 * with the capture object, which calls it on its capture thread. Camcorder zoom gets a capture
 * object of its own per device, opened by index, so it does not touch the camera's.
 */
#include "camera/CapvidZoomCapture.h"

#include "camera/FrameSource.h"
#include "head/DigitalZoom.h"
#include "outside/capturio/ImageScale.h"

namespace {

// A camcorder opened by its own capture object, which enumerates and opens the device by index.
class CCapvidCamcorder : public ICamcorder {
public:
    // The device list must be read before a device can be opened by index; a negative InitVideo
    // result is a failure.
    bool Open(int index) { return m_capvid.GetDeviceInfo() && m_capvid.InitVideo(index) >= 0; }
    BOOL camcorder_zoom(int direction) override { return m_capvid.camcorder_zoom(direction); }
    int camcorder_get_zoom_status() override { return m_capvid.camcorder_get_zoom_status(); }

private:
    CCapvid m_capvid;
};

} // namespace

void CCapvidZoomCapture::CHook::OnZoom(BYTE** frame, int* width, int* height) {
    DigitalZoomHook(*frame, *width, *height, &CImageScale::ScaleData);
}

void CCapvidZoomCapture::CHook::OnZoomKeeping(BYTE** frame, int* width, int* height,
                                              const std::function<void()>& keep) {
    // Read once: the frame is scaled by the factor that decided the keeping.
    const float factor = DigitalZoomHookFactor();
    // A factor of exactly 1.0 leaves the frame as it is, so nothing is kept.
    if (factor != 1.0f)
        keep();
    DigitalZoomHook(*frame, *width, *height, &CImageScale::ScaleData, factor);
}

void CCapvidZoomCapture::GetVideoDriverSize(int& width, int& height) {
    width = height = 0;
    if (CCapvid* capvid = m_frames.GetCapvid())
        capvid->GetVideoDriverSize(&width, &height);
}

void CCapvidZoomCapture::GetVideoDisplaySize(int& width, int& height) {
    width = height = 0;
    if (CCapvid* capvid = m_frames.GetCapvid())
        capvid->GetVideoDisplaySize(&width, &height);
}

// Passing null unregisters the hook; with no capture object nothing is registered, so a camera
// opened later runs without the hook until this is called again.
void CCapvidZoomCapture::RegisterDigitalZoomHook(bool on) {
    if (CCapvid* capvid = m_frames.GetCapvid())
        capvid->RegisterZoomStuff(on ? &m_hook : nullptr);
}

BOOL CCapvidZoomCapture::QC3000_SetZoom(int level) {
    CCapvid* capvid = m_frames.GetCapvid();
    return capvid && capvid->QC3000_SetZoom(level);
}

int CCapvidZoomCapture::GetVideoDeviceCount() {
    CCapvid* capvid = m_frames.GetCapvid();
    return capvid ? capvid->GetVideoDeviceCount() : 0;
}

BOOL CCapvidZoomCapture::is_camcorder_zoom_supported(int index) {
    CCapvid* capvid = m_frames.GetCapvid();
    return capvid && capvid->is_camcorder_zoom_supported(index);
}

BOOL CCapvidZoomCapture::is_camcorder() {
    CCapvid* capvid = m_frames.GetCapvid();
    return capvid && capvid->is_camcorder();
}

int CCapvidZoomCapture::GetVideoDriverIndex() {
    CCapvid* capvid = m_frames.GetCapvid();
    return capvid ? capvid->GetVideoDriverIndex() : -1;
}

std::string CCapvidZoomCapture::GetVideoDeviceName(int index) {
    CCapvid* capvid = m_frames.GetCapvid();
    return capvid ? capvid->GetVideoDeviceName(index) : "";
}

std::string CCapvidZoomCapture::GetVideoDevicePath(int index) {
    CCapvid* capvid = m_frames.GetCapvid();
    return capvid ? capvid->GetVideoDevicePath(index) : "";
}

std::unique_ptr<ICamcorder> CCapvidZoomCapture::OpenCamcorder(int index) {
    auto camcorder = std::make_unique<CCapvidCamcorder>();
    // A device that cannot be listed or opened gives null, and the capture object made for it is
    // destroyed here.
    if (!camcorder->Open(index))
        return nullptr;
    return camcorder;
}
