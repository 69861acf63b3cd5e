#pragma once
// The clip file's place: a Windows-style name ("C:\CAPTURE.AVI", "D:\Clips\a.avi") stands for that
// name under the data root, as the suite's other defaults do; and the free and total space of the
// file system that will hold it.

#include <cstdint>
#include <string>

// The data root's path for a drive-letter name, slashes for backslashes; any other text unchanged.
std::string LocalClipPath(const std::string& name);

struct ClipDriveSpace {
    // The file system's drive key in upper case ('A' for the first local file system), '?' for one
    // that has none (a network file system, a relative name without a folder).
    char letter = '?';
    std::uint64_t freeMB = 0;
    std::uint64_t totalMB = 0;
};

// The file system of the nearest folder of the path that exists; both sizes 0 when it cannot be
// asked.
ClipDriveSpace GetClipDriveSpace(const std::string& path);
