#pragma once
// The synthetic camera: listed like a device ("Corvanta Test Camera", path "synthetic:N"), it renders
// the scene for the pose of the head it is bound to, at any size, 30 frames per second by default.
// Settings under HKLM "Software\Corvanta\Capturio": "SyntheticCameras" (DWORD, default 1), and per
// camera under "Synthetic\N": "Name", "Family" ("QC3000", "KritterUSBAV", "USB20WebCam"),
// "Camcorder" (DWORD, camcorder zoom), "Head" (DWORD, head handle), "Subject" and "Drift" (text
// "pan,tilt" in degrees and degrees per second), "Discs" (text: further discs, entries
// "pan,tilt[,radius[,driftPan,driftTilt]][,#rrggbb]" joined by ";"), "Shapes" (DWORD), "Lost" (DWORD,
// unplugged), "FailPreview" (text: "build" refuses every capture size, so a preview cannot be built;
// "open" refuses to stream, so a built preview cannot be opened). A streaming camera takes up a changed
// "Subject", "Drift" or "Discs" within a fifth of a second; the scene then starts again from the stored
// places, its drifts counted from that moment. A camera's state (loss, mirror, zoom, properties) is shared by
// every object that opens it, as a real device's is. Every zoom change a camera takes is appended to
// "synthetic-camera.log" in the data root, one line each, fields separated by tabs, so that tests of other
// processes can see the motor's runs and the webcam's level with their times (monotonic milliseconds,
// comparable across processes):
//   <ms> synthetic:<N> camcorder_zoom <direction 1, -1 or 0>
//   <ms> synthetic:<N> webcam_zoom <level 50 to 150>

#include "outside/HeadPose.h"
#include "outside/capturio/SyntheticScene.h"
#include "outside/capturio/VideoSource.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace capturio {

struct SyntheticConfig {
    std::string name;
    CameraFamily family = CameraFamily::None;
    bool camcorder = false;
    int head = 0;
    SceneSetup scene;
};

inline constexpr const char* kSyntheticLogName = "synthetic-camera.log";

int SyntheticCameraCount();
SyntheticConfig ReadSyntheticConfig(int number);
// fresh: read the stored setting now rather than the copy a streaming camera keeps.
bool SyntheticDeviceIsLost(int number, bool fresh = false);

// One custom property write as the camera took it.
struct SyntheticPropWrite {
    int prop = 0;
    long value = 0;
    DWORD flags = 0;
    bool operator==(const SyntheticPropWrite&) const = default;
};
// The custom property writes of camera `number` (every object that opened it), oldest first, so
// that tests can see their order (the latest 512 at least); `clear` empties the record.
std::vector<SyntheticPropWrite> SyntheticPropWrites(int number, bool clear = false);

namespace Internal {
struct SyntheticDevice;
}

class CSyntheticSource : public CVideoSource {
public:
    explicit CSyntheticSource(int number);
    ~CSyntheticSource() override;

    std::vector<SIZE> Sizes() override;
    bool SetSize(int width, int height) override;
    SIZE Size() const override { return m_size; }
    bool SetFrameRate(double fps) override;
    double FrameRate() const override;
    double MaxFrameRate() const override { return 1000.0; }
    bool Start() override;
    void Stop() override {}
    FrameResult ReadFrame(BYTE* frame) override;
    void Interrupt() override;

    std::vector<ControlInfo> Controls() override;
    bool GetControl(DWORD id, long& value) override;
    bool SetControl(DWORD id, long value) override;
    std::vector<std::string> Inputs() override { return {"Scene"}; }
    int Input() override { return 0; }
    bool SetInput(int index) override { return index == 0; }

    CameraFamily Family() override { return m_config.family; }
    bool SetCustomProp(int prop, long value, DWORD flags) override;
    bool CamcorderZoomSupported() override { return m_config.camcorder; }
    bool CamcorderZoom(int direction) override;
    int CamcorderZoomStatus() override;
    bool SetWebcamZoom(int level) override;

protected:
    bool GetBound(PropBinding binding, long& value) override;
    bool SetBound(PropBinding binding, long value) override;
    bool GetStoredProp(int prop, StoredProp& out) override;
    bool SetStoredProp(int prop, const StoredProp& in) override;

private:
    void RereadSceneIfChanged();

    int m_number;
    SyntheticConfig m_config;
    std::shared_ptr<Internal::SyntheticDevice> m_device;
    SIZE m_size{320, 240};
    CSyntheticScene m_scene;
    outside::HeadPose m_pose;
    std::string m_sceneTexts; // what the scene was made of
    std::chrono::steady_clock::time_point m_sceneReadAt;
    std::uint64_t m_sceneGeneration = 0; // the registry's change mark taken before the last read
    std::chrono::steady_clock::time_point m_sceneEpoch; // scene time 0

    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_interrupt = false;
    std::chrono::steady_clock::time_point m_next;
};

} // namespace capturio
