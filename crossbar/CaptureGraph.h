#pragma once
// The capture-graph object: one per process, holding the last error text of the tool and binding
// a device by its path. No filter graph is built here (the tool needs only the binding), so the
// graph's own start-up failure never happens and the text starts as "no error".

#include "outside/capturio/VideoSource.h"

#include <memory>
#include <string>

namespace crossbar {

// A bound device: its name and path as listed, and the open video device (none for a sound device).
struct CDeviceFilter {
    std::string name;
    std::string path;
    std::unique_ptr<capturio::CVideoSource> video;
};

class CCaptureGraph {
public:
    static constexpr const char* kNoError = "no error";
    static constexpr const char* kUnknownType = "unknow device type";
    static constexpr const char* kNoMatch = "no device can match the device path";
    static constexpr const char* kBindFailed = "Failed to BindToObject";

    // The device of the category whose path equals path (whole text, case-sensitive), opened; null
    // when none matches or it cannot be opened. Sets the last error text. Only the device whose
    // path matches is opened: path is compared, never opened as given.
    std::unique_ptr<CDeviceFilter> BindDevice(const std::string& path, int category);

    const std::string& LastError() const { return m_lastError; }
    void SetLastError(std::string text) { m_lastError = std::move(text); }

private:
    std::string m_lastError = kNoError;
};

// The process's capture-graph object.
CCaptureGraph& CaptureGraph();

} // namespace crossbar
