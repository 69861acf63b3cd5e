#include "camera/WndPanoramaCamera.h"

IPanoramaCamera::Frame CWndPanoramaCamera::TakeFrame() {
    const CameraFrame frame = m_frames.CaptureAFrame();
    if (!frame)
        return {};
    // The size the pixels really have, whatever size was asked for; the pixels keep the picture.
    Frame taken;
    taken.pixels = std::shared_ptr<const BYTE>(frame.picture, frame.Pixels());
    taken.width = frame.Width();
    taken.height = frame.Height();
    taken.bytes = static_cast<DWORD>(frame.Bytes());
    return taken;
}
