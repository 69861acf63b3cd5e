/*
 * Binds a device of one category by comparing its listed path, and keeps the process-wide last
 * error text that each bind resets and any failure sets.
 */
#include "crossbar/CaptureGraph.h"

#include "crossbar/DeviceEntry.h"
#include "outside/capturio/AudioInput.h"

namespace crossbar {

std::unique_ptr<CDeviceFilter> CCaptureGraph::BindDevice(const std::string& path, int category) {
    m_lastError = kNoError;
    if (!IsCategory(category)) {
        m_lastError = kUnknownType;
        return nullptr;
    }
    if (category == kAudioInputs) {
        // Sound devices are listed without a path of their own; there is nothing to open.
        for (const std::string& name : capturio::CAudioInput::DeviceNames()) {
            // Every sound device's listed path is kUnknown, so the path "unknown" binds the first
            // sound device found and any other path matches none.
            if (path == kUnknown) {
                auto filter = std::make_unique<CDeviceFilter>();
                filter->name = name.empty() ? kUnknown : name.substr(0, DeviceEntry::kMaxText);
                filter->path = kUnknown;
                return filter;
            }
        }
        m_lastError = kNoMatch;
        return nullptr;
    }
    for (const capturio::DeviceEntry& device : capturio::EnumerateDevices()) {
        if (ListedPath(device) != path)
            continue;
        std::unique_ptr<capturio::CVideoSource> source = capturio::OpenDevice(device);
        // A device whose path matches but will not open ends the search with kBindFailed; one that
        // opens but is not of the category is skipped and the search goes on.
        if (!source) {
            m_lastError = kBindFailed;
            return nullptr;
        }
        if (!BelongsTo(category, *source))
            continue;
        auto filter = std::make_unique<CDeviceFilter>();
        filter->name = ListedName(device);
        filter->path = ListedPath(device);
        filter->video = std::move(source);
        return filter;
    }
    m_lastError = kNoMatch;
    return nullptr;
}

CCaptureGraph& CaptureGraph() {
    // Function-local static: built on the first call and shared by every later one.
    static CCaptureGraph graph;
    return graph;
}

} // namespace crossbar
