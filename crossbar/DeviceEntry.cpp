/*
 * Builds a category's device list from the capture library, printing each entry's block as it is
 * added; video categories other than 0 open each device to test it, while sound devices come from
 * CAudioInput names with path kUnknown.
 */
#include "crossbar/DeviceEntry.h"

#include "outside/capturio/AudioInput.h"

namespace crossbar {

namespace {

const std::string kRule(35, '=');

std::string Listed(const std::string& text) {
    if (text.empty())
        return kUnknown;
    return text.substr(0, DeviceEntry::kMaxText);
}

void Add(std::vector<DeviceEntry>& list, CListingWriter& out, DeviceEntry entry) {
    out.WriteLine(kRule);
    out.WriteLine("type : " + std::to_string(entry.type));
    out.WriteLine("name : " + entry.name);
    out.WriteLine("path : " + entry.path);
    out.WriteLine(kRule);
    list.push_back(std::move(entry));
}

} // namespace

bool IsCategory(int category) {
    return category >= kVideoInputs && category <= kTvAudio;
}

std::string ListedName(const capturio::DeviceEntry& device) {
    return Listed(device.name);
}

std::string ListedPath(const capturio::DeviceEntry& device) {
    return Listed(device.path);
}

bool BelongsTo(int category, capturio::CVideoSource& source) {
    switch (category) {
    case kVideoInputs:
        return true;
    case kCrossbars:
        // A crossbar is any device with at least one input to route; TV audio needs one or more
        // audio inputs.
        return !source.Inputs().empty();
    case kTvTuners:
        return source.HasTunerInput();
    case kTvAudio:
        return source.AudioInputCount() > 0;
    default:
        return false;
    }
}

int EnumerateDevices(int category, std::vector<DeviceEntry>& list, CListingWriter& out) {
    if (!IsCategory(category))
        return 0;
    // Cleared only after the category check, so a bad number leaves the list untouched.
    list.clear();
    std::int32_t index = 0;
    if (category == kAudioInputs) {
        for (const std::string& name : capturio::CAudioInput::DeviceNames())
            Add(list, out, {Listed(name), kUnknown, index++, DeviceEntry::kDevicePathType});
        return 1;
    }
    for (const capturio::DeviceEntry& device : capturio::EnumerateDevices()) {
        if (category != kVideoInputs) {
            // Whether a device routes inputs, has a tuner or sound is known only once it is open; one
            // that cannot be opened now still takes its place in the count, unlisted.
            std::unique_ptr<capturio::CVideoSource> source = capturio::OpenDevice(device);
            if (!source) {
                // An unopenable device uses up an index, while an opened one outside the category
                // does not: with A unopenable, B not a crossbar and C a crossbar, C gets index 1.
                ++index;
                continue;
            }
            if (!BelongsTo(category, *source))
                continue;
        }
        Add(list, out, {ListedName(device), ListedPath(device), index++, DeviceEntry::kDevicePathType});
    }
    return 1;
}

} // namespace crossbar
