/*
 * Lists the capture devices: the V4L2 nodes first, then one entry for each synthetic camera. An
 * entry is opened with the backend its kind names.
 */
#include "outside/capturio/VideoSource.h"

#include "outside/capturio/SyntheticSource.h"
#include "outside/capturio/V4l2Source.h"

namespace capturio {

std::vector<DeviceEntry> EnumerateDevices() {
    std::vector<DeviceEntry> devices = CV4l2Source::Enumerate();
    int count = SyntheticCameraCount();
    for (int i = 0; i < count; ++i) {
        SyntheticConfig config = ReadSyntheticConfig(i);
        DeviceEntry entry;
        entry.kind = DeviceEntry::Synthetic;
        entry.name = config.name;
        // The path is built from the camera's number, e.g. "synthetic:0" for the first.
        entry.path = "synthetic:" + std::to_string(i);
        entry.backendIndex = i;
        entry.camcorderZoom = config.camcorder;
        entry.camcorder = config.camcorder;
        devices.push_back(std::move(entry));
    }
    return devices;
}

std::unique_ptr<CVideoSource> OpenDevice(const DeviceEntry& entry) {
    if (entry.kind == DeviceEntry::V4l2)
        return CV4l2Source::Open(entry.node);
    // A synthetic camera that reports itself lost yields null instead of a source.
    if (SyntheticDeviceIsLost(entry.backendIndex, true))
        return nullptr;
    return std::make_unique<CSyntheticSource>(entry.backendIndex);
}

} // namespace capturio
