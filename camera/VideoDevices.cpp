/*
 * Picks the capture device to open: a path match wins, else a name match that no other device
 * shares; when none is chosen, the return code says why and index stays -1.
 */
#include "camera/VideoDevices.h"

int ChooseVideoDevice(const std::vector<VideoDeviceEntry>& devices, const std::string& path,
                      const std::string& name, int& index) {
    index = -1;
    if (devices.empty())
        return 3;
    if ((path == kNoCameraPath || path.empty()) && name.empty())
        return 2;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].path == path) {
            index = static_cast<int>(i);
            return 0;
        }
    }
    int found = -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].name != name)
            continue;
        // A second device with the same name makes the choice ambiguous, so 1 is returned at once.
        if (found >= 0)
            return 1;
        found = static_cast<int>(i);
    }
    if (found < 0)
        return 1;
    index = found;
    return 0;
}
