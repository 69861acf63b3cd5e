#pragma once
// Which capture device the camera opens, from the configured path and name.

#include <string>
#include <vector>

struct VideoDeviceEntry {
    std::string name;
    std::string path;
};

// 0 with index set: the first device whose path equals the path, else the one device of that name
// (several of one name choose none). 3: there is no device at all. 2: no device is configured (the
// path "NO_CAMERA" or empty, and an empty name). 1: the configured device is not there.
int ChooseVideoDevice(const std::vector<VideoDeviceEntry>& devices, const std::string& path,
                      const std::string& name, int& index);

inline constexpr const char* kNoCameraPath = "NO_CAMERA";
