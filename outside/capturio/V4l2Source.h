#pragma once
// Capture devices of the V4L2 kernel interface, read through libv4l2 so that every format the
// device speaks arrives converted to BGR24. Devices are listed by their card name, with the bus
// path as their path. Auto white balance, auto exposure and the flips answer the USB20WebCam
// family's properties; a zoom control gives camcorder zoom. A device that fails, hangs up, hands
// back a buffer that is not one of ours, or delivers no frame for kWaitsBeforeLoss waits of
// kFrameWaitMs each (10 s) is lost.

#include "outside/capturio/TimedZoom.h"
#include "outside/capturio/V4l2Device.h"
#include "outside/capturio/VideoSource.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace capturio {

class CV4l2Source : public CVideoSource {
public:
    static constexpr int kFrameWaitMs = 2000;
    static constexpr int kWaitsBeforeLoss = 5;

    static std::vector<DeviceEntry> Enumerate();
    // Null when the node cannot be opened or is no streaming capture device. Nodes are found and
    // opened through V4l2Backend().
    static std::unique_ptr<CV4l2Source> Open(const std::string& node);
    static std::unique_ptr<CV4l2Source> Open(std::unique_ptr<IV4l2Device> device);
    ~CV4l2Source() override;

    std::vector<SIZE> Sizes() override;
    bool SetSize(int width, int height) override;
    SIZE Size() const override { return m_size; }
    bool SetFrameRate(double fps) override;
    double FrameRate() const override { return m_frameRate; }
    double MaxFrameRate() const override;
    bool Start() override;
    void Stop() override;
    FrameResult ReadFrame(BYTE* frame) override;
    void Interrupt() override;

    std::vector<ControlInfo> Controls() override { return m_controls; }
    bool GetControl(DWORD id, long& value) override;
    bool SetControl(DWORD id, long value) override;
    std::vector<std::string> Inputs() override;
    int Input() override;
    bool SetInput(int index) override;
    bool HasTuner() override;
    bool HasTunerInput() override;
    int AudioInputCount() override;
    bool GetFrequency(double& mhz) override;
    bool SetFrequency(double mhz) override;

    CameraFamily Family() override;
    bool CamcorderZoomSupported() override;
    bool CamcorderZoom(int direction) override;
    int CamcorderZoomStatus() override;

protected:
    bool GetBound(PropBinding binding, long& value) override;
    bool SetBound(PropBinding binding, long value) override;

private:
    CV4l2Source() = default;
    int Ioctl(unsigned long request, void* arg) const;
    FrameResult CopyFrame(unsigned index, std::size_t used, BYTE* frame);
    const ControlInfo* FindControl(DWORD id) const;
    bool QueryTuner(unsigned& index, bool& lowUnits);
    void ReadFrameRate();
    void UpdateAbsoluteZoom();

    std::unique_ptr<IV4l2Device> m_device;
    int m_wake[2] = {-1, -1};
    SIZE m_size{0, 0};
    unsigned m_bytesPerLine = 0;
    double m_frameRate = 0.0;
    std::vector<ControlInfo> m_controls;
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    std::vector<Buffer> m_buffers;
    bool m_streaming = false;
    int m_zoomDirection = 0;
    std::optional<CTimedZoom> m_absoluteZoom;
    long m_lastAbsoluteZoom = -1;
};

} // namespace capturio
