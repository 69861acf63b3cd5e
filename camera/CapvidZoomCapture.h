#pragma once
// CCapvidZoomCapture: the camera's capture object as the zoom reads and drives it: frame sizes,
// the digital zoom's frame hook, the webcam zoom, and the devices with a camcorder zoom (each opened
// by a capture object of its own for the camcorder zoom's thread). Without an open camera the sizes
// are 0 x 0 and nothing is found. Owned by the camera (CCameraDevice), whose capture object it reads
// through the frames' source; UI thread only, but OpenCamcorder, which touches nothing of the camera.

#include "head/PTZCrossbar.h"
#include "head/ZoomCapture.h"
#include "outside/capturio/Capvid.h"

class IFrameSource;

class CCapvidZoomCapture : public IZoomCapture {
public:
    explicit CCapvidZoomCapture(const IFrameSource& frames) : m_frames(frames) {}

    void GetVideoDriverSize(int& width, int& height) override;
    void GetVideoDisplaySize(int& width, int& height) override;
    void RegisterDigitalZoomHook(bool on) override;
    BOOL QC3000_SetZoom(int level) override;
    int GetVideoDeviceCount() override;
    BOOL is_camcorder_zoom_supported(int index) override;
    std::string GetVideoDeviceName(int index) override;
    std::string GetVideoDevicePath(int index) override;
    BOOL is_camcorder() override;
    int GetVideoDriverIndex() override;
    std::unique_ptr<ICamcorder> OpenCamcorder(int index) override;

private:
    // The digital zoom's hook as the capture library calls it, on its capture thread.
    class CHook : public CCapvid::IZoomHook {
    public:
        void OnZoom(BYTE** frame, int* width, int* height) override;
        // Keeps the untouched picture only when the factor changes the frame.
        void OnZoomKeeping(BYTE** frame, int* width, int* height, const std::function<void()>& keep) override;
    };

    const IFrameSource& m_frames;
    CHook m_hook;
};
