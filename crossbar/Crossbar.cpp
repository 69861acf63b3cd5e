#include "crossbar/Crossbar.h"

#include "crossbar/CaptureGraph.h"
#include "crossbar/DeviceEntry.h"
#include "crossbar/PropertyFrame.h"

namespace crossbar {

namespace {
constexpr int kRoutedInput = 2;
}

std::string CrossbarPath(const std::string& path) {
    const std::size_t at = path.find(kCaptureCategory);
    if (at == std::string::npos)
        return path;
    return path.substr(0, at) + kCrossbarCategory;
}

bool OpenCrossbar(const std::string& path, bool showPages, HWND owner) {
    std::unique_ptr<CDeviceFilter> filter = CaptureGraph().BindDevice(CrossbarPath(path), kCrossbars);
    if (!filter || !filter->video)
        return false;
    capturio::CVideoSource& crossbar = *filter->video;
    if (showPages) {
        // One page, the input list, when there is a choice to make.
        if (crossbar.Inputs().size() < 2)
            return true;
        if (!ShowPropertyFrame(crossbar, filter->name, owner)) {
            CaptureGraph().SetLastError(kNoDisplay);
            return false;
        }
        return true;
    }
    // A refusal is not reported: the route's result was never looked at.
    crossbar.SetInput(kRoutedInput);
    return true;
}

} // namespace crossbar
