#pragma once
// What the benches that feed a second program the synthetic scene share: the scene's newest frame
// as a JPEG, and a process's or a thread's CPU time.

#include "common/JpegFile.h"
#include "outside/capturio/Capvid.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace corvanta::bench {

// The capture's newest frame encoded at quality 75 into `jpeg`; false while it has no whole frame.
// frame and rows are the caller's buffers, kept between calls.
inline bool SceneJpeg(CCapvid& capvid, std::vector<BYTE>& frame, std::vector<const BYTE*>& rows,
                      std::vector<BYTE>& jpeg) {
    const DWORD bytes = capvid.GetCurrentImage(frame);
    BITMAPINFOHEADER header{};
    if (bytes <= sizeof header)
        return false;
    std::memcpy(&header, frame.data(), sizeof header);
    const int w = header.biWidth, h = std::abs(header.biHeight);
    const BYTE* pixels = frame.data() + sizeof header;
    if (w <= 0 || h <= 0 || bytes - sizeof header < static_cast<std::size_t>(w) * h * 3)
        return false;
    rows.resize(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<std::size_t>(y)] = pixels + static_cast<std::size_t>(h - 1 - y) * w * 3;
    jpeg.resize(static_cast<std::size_t>(w) * h * 3 + 65536);
    jpeg.resize(JpegFile::RowsToJpegMemory(jpeg.data(), jpeg.size(), rows.data(), static_cast<UINT>(w),
                                           static_cast<UINT>(h), TRUE, 75));
    return !jpeg.empty();
}

// CPU seconds (user and system) of a /proc stat file: a process's (all threads) or one thread's; 0
// when it cannot be read.
inline double StatCpuSeconds(const std::string& statPath) {
    std::ifstream in(statPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) // utime and stime are fields 14 and 15
        if (i >= 14)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds the process used so far (all threads, those that ended too), from the kernel's
// nanosecond account of the time it ran; /proc's stat counts in clock ticks (10 ms), too coarse for a
// process that runs a few milliseconds a second. The stat file where the clock cannot be had.
inline double ProcessCpuSeconds(long long pid) {
    clockid_t clock = 0;
    timespec used{};
    if (clock_getcpuclockid(static_cast<pid_t>(pid), &clock) == 0 && clock_gettime(clock, &used) == 0)
        return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

// CPU seconds one thread of a process used so far; a process's main thread has its pid as id. The
// scheduler's nanosecond account (schedstat's first field), else the stat file's ticks.
inline double ThreadCpuSeconds(long long pid, long long tid) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
    std::ifstream schedstat(task + "/schedstat");
    double nanoseconds = -1;
    if (schedstat >> nanoseconds && nanoseconds >= 0)
        return nanoseconds / 1e9;
    return StatCpuSeconds(task + "/stat");
}

} // namespace corvanta::bench
