#pragma once
// What the capture object needs of a device, whatever drives it (a V4L2 device or the synthetic
// camera). Frames are always bottom-up 24-bit BGR rows of Size(), without padding.

#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace capturio {

// A device control as the device dialogs show it.
struct ControlInfo {
    enum Kind { Integer, Boolean, Menu };
    enum Page { SourcePage, FilterPage };
    DWORD id = 0;
    std::string name;
    Kind kind = Integer;
    Page page = FilterPage;
    long minimum = 0;
    long maximum = 0;
    long step = 1;
    long defaultValue = 0;
    std::vector<std::string> items; // Menu: item i stands for value minimum + i
};

enum class CameraFamily { None, QC3000, KritterUSBAV, USB20WebCam };

// What a family's numbered custom property stands for on our devices.
enum class PropBinding {
    Stored,
    AutoWhiteBalance,
    AutoExposure,
    ManualExposure,
    HorizontalFlip,
    VerticalFlip,
    FrameRateCode
};

enum class FrameResult { Frame, Lost, Interrupted };

class CVideoSource {
public:
    virtual ~CVideoSource() = default;

    virtual std::vector<SIZE> Sizes() = 0;
    // Capture size, while stopped; the device may choose the nearest it can deliver (see Size()).
    virtual bool SetSize(int width, int height) = 0;
    virtual SIZE Size() const = 0;
    virtual bool SetFrameRate(double fps) = 0;
    virtual double FrameRate() const = 0;
    virtual double MaxFrameRate() const = 0;

    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Waits for the next frame and writes it into frame (Size().cx * Size().cy * 3 bytes).
    virtual FrameResult ReadFrame(BYTE* frame) = 0;
    // Makes a ReadFrame in progress on another thread return Interrupted.
    virtual void Interrupt() = 0;

    virtual std::vector<ControlInfo> Controls() { return {}; }
    virtual bool GetControl(DWORD id, long& value) { return false; }
    virtual bool SetControl(DWORD id, long value) { return false; }

    virtual std::vector<std::string> Inputs() { return {}; }
    virtual int Input() { return -1; }
    virtual bool SetInput(int index) { return false; }
    // The current input is a tuner that can be tuned.
    virtual bool HasTuner() { return false; }
    // Some input, current or not, is a tuner.
    virtual bool HasTunerInput() { return false; }
    // Audio inputs of the device (a capture card's sound).
    virtual int AudioInputCount() { return 0; }
    virtual bool GetFrequency(double& mhz) { return false; }
    virtual bool SetFrequency(double mhz) { return false; }

    virtual CameraFamily Family() { return CameraFamily::None; }
    // Custom properties of the family; the default keeps unbound numbers in a table and maps bound
    // ones onto GetBound/SetBound.
    virtual bool GetCustomProp(int prop, long& value, DWORD& flags);
    virtual bool SetCustomProp(int prop, long value, DWORD flags);

    virtual bool CamcorderZoomSupported() { return false; }
    virtual bool CamcorderZoom(int direction) { return false; }
    virtual int CamcorderZoomStatus() { return 0; }
    // Webcam zoom level 50 (none) to 150.
    virtual bool SetWebcamZoom(int level) { return false; }

    struct StoredProp {
        long value = 0;
        DWORD flags = 0;
    };

protected:
    virtual bool GetBound(PropBinding binding, long& value) { return false; }
    virtual bool SetBound(PropBinding binding, long value) { return false; }
    // The table of unbound properties (kept by the device, so every object sees the same).
    virtual bool GetStoredProp(int prop, StoredProp& out) { return false; }
    virtual bool SetStoredProp(int prop, const StoredProp& in) { return false; }
};

// The property numbers each family answers and what they stand for.
bool FamilyPropBinding(CameraFamily family, int prop, PropBinding& binding);

// One entry of the device list.
struct DeviceEntry {
    enum Kind { V4l2, Synthetic };
    std::string name;
    std::string path;
    Kind kind = Synthetic;
    std::string node; // /dev/videoN of a V4L2 device
    int backendIndex = 0;
    bool camcorderZoom = false;
    bool camcorder = false;
};

// V4L2 devices first (by node number), then the synthetic cameras.
std::vector<DeviceEntry> EnumerateDevices();
// Opens the device for use; null when it cannot be used now (absent, busy, lost).
std::unique_ptr<CVideoSource> OpenDevice(const DeviceEntry& entry);

} // namespace capturio
