#pragma once
// The tool's device list: the devices of one category, each printed as it is found.
//
// Categories, numbered as the tool's operations take them:
//   0 video input devices: the capture library's devices (V4L2 devices, then synthetic cameras)
//   1 crossbars: video devices with a video input (a V4L2 device routes its own inputs)
//   2 TV tuners: video devices with a tuner input
//   3 audio input devices: ALSA capture devices
//   4 TV audio: video devices with audio inputs
// No other number names a category.

#include "crossbar/ListingWriter.h"

#include "outside/capturio/VideoSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace crossbar {

enum Category { kVideoInputs = 0, kCrossbars = 1, kTvTuners = 2, kAudioInputs = 3, kTvAudio = 4 };

// What is listed for a name or path a device does not have; every sound device's path.
inline constexpr const char* kUnknown = "unknown";

struct DeviceEntry {
    static constexpr std::size_t kMaxText = 1023;
    static constexpr std::int32_t kDevicePathType = 6;

    std::string name;                    // "unknown" when the device has none
    std::string path;                    // "unknown" when the device has none
    std::int32_t index = 0;              // position among the devices of the category, counted from 0
    std::int32_t type = kDevicePathType; // always 6: no device here has a Video for Windows index
};

bool IsCategory(int category);

// Empties list and fills it with the devices of the category in order, printing each one's block
// (35 "=", "type : ", "name : ", "path : ", 35 "=") to out as it goes. 1 for every category (also
// one without devices); 0 for a number that names no category, and list is then left as it was.
int EnumerateDevices(int category, std::vector<DeviceEntry>& list, CListingWriter& out);

// The name and path a capture-library device is listed with (and bound by).
std::string ListedName(const capturio::DeviceEntry& device);
std::string ListedPath(const capturio::DeviceEntry& device);
// Whether an opened video device belongs to the category (category 0 takes every one).
bool BelongsTo(int category, capturio::CVideoSource& source);

} // namespace crossbar
