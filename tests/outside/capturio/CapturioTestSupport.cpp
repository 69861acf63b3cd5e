/*
 * Test helpers for the capture library. StartPreview refreshes the device list, finds the device
 * by path through FindDevice, then builds and opens a preview. One process-wide CFrameCounter
 * counts frames in a mutex-guarded counter, and WaitFrames sleeps on it. PixelHsv turns a BGR
 * pixel into the integer HSV that FindDisc filters on to find the subject disc. SetSetting writes
 * registry values, and UseFakeCards and FakeLog switch to the fake V4L2 backend and read its log.
 */
#include "tests/outside/capturio/CapturioTestSupport.h"

#include "outside/capturio/FakeV4l2.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace capturio::test {

namespace {
// g_lock guards g_frames and the condition variable, so every CFrameCounter feeds the same count.
std::mutex g_lock;
std::condition_variable g_changed;
long g_frames = 0;
} // namespace

// A linear search over the list that GetDeviceInfo last built.
int FindDevice(CCapvid& capvid, const std::string& path) {
    for (int i = 0; i < capvid.GetVideoDeviceCount(); ++i)
        if (path == capvid.GetVideoDevicePath(i))
            return i;
    return -1;
}

bool StartPreview(CCapvid& capvid, const std::string& path, int width, int height, BOOL digitalZoom) {
    capvid.GetDeviceInfo();
    int index = FindDevice(capvid, path);
    EXPECT_GE(index, 0) << path;
    // The index test comes first, so InitVideo is never called with -1.
    if (index < 0 || capvid.InitVideo(index) < 0) {
        ADD_FAILURE() << "InitVideo " << path;
        return false;
    }
    VIDEORECT rect;
    rect.nCaptureWidth = rect.nDisplayWidth = width;
    rect.nCaptureHeight = rect.nDisplayHeight = height;
    CAPPARAM param;
    // OpenPreview runs only after BuildPreview succeeds.
    if (!capvid.BuildPreview(&rect, &param, nullptr, 0, digitalZoom, 1) || !capvid.OpenPreview()) {
        ADD_FAILURE() << "preview " << path;
        return false;
    }
    return true;
}

void CFrameCounter::OnFrame(BYTE*, int, int) {
    std::lock_guard lock(g_lock);
    ++g_frames;
    g_changed.notify_all();
}

CFrameCounter* FrameCounter() {
    // A function-local static, so there is one counter for the whole program.
    static CFrameCounter counter;
    return &counter;
}

bool WaitFrames(int n) {
    std::unique_lock lock(g_lock);
    // The target is read under the lock that OnFrame takes, so no callback is lost between the
    // read and the wait. For example, with g_frames at 10 and n at 2, it waits for 14.
    long target = g_frames + n + 2;
    return g_changed.wait_for(lock, std::chrono::seconds(20), [&] { return g_frames >= target; });
}

// p[0] is blue and p[2] red. For example, B=200, G=100, R=50 gives v 78, s 75 and h
// (50-100)*60/150+240 = 220.
void PixelHsv(const BYTE* p, int& h, int& s, int& v) {
    int c0 = p[0], c1 = p[1], c2 = p[2];
    int mx = std::max({c0, c1, c2}), mn = std::min({c0, c1, c2});
    v = mx * 100 / 255;
    s = mx ? (mx - mn) * 100 / mx : 0;
    if (s == 0) {
        // Greys and black get 65535, which lies outside every hue range FindDisc accepts.
        h = 65535;
        return;
    }
    int d = mx - mn;
    // These are not else-ifs, so when channels tie for the maximum, a later test overwrites an
    // earlier one: blue wins over green, and green over red.
    if (c2 == mx)
        h = (c1 - c0) * 60 / d;
    if (c1 == mx)
        h = (c0 - c2) * 60 / d + 120;
    if (c0 == mx)
        h = (c2 - c1) * 60 / d + 240;
    // Only the red branch can go negative when green is below blue; this wraps it into 0..359.
    if (h < 0)
        h += 360;
}

Disc FindDisc(const BYTE* pixels, int width, int height) {
    Disc disc;
    double sx = 0, sy = 0;
    long hueSum = 0;
    // left starts at width and right at -1, so the first match sets both, and a frame with no
    // match keeps that empty span.
    disc.left = width;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int h, s, v;
            // Rows are taken as packed with no padding; size_t keeps the offset from overflowing
            // int.
            PixelHsv(pixels + (static_cast<std::size_t>(y) * width + x) * 3, h, s, v);
            if (h >= 195 && h <= 215 && s >= 50 && s <= 90 && v >= 30 && v <= 84) {
                ++disc.count;
                sx += x;
                sy += y;
                hueSum += h;
                disc.left = std::min(disc.left, x);
                disc.right = std::max(disc.right, x);
            }
        }
    }
    // This guards the division: without a match, x and y stay 0 and meanHue stays -1.
    if (disc.count) {
        disc.x = sx / disc.count;
        disc.y = sy / disc.count;
        disc.meanHue = static_cast<int>(hueSum / disc.count);
    }
    return disc;
}

namespace {
platform::CRegKey SettingsKey(const std::string& subkey) {
    platform::CRegKey key;
    // A subkey such as "Synthetic\\0" is appended after a backslash.
    std::string path = "Software\\Corvanta\\Capturio";
    if (!subkey.empty())
        path += "\\" + subkey;
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    return key;
}
} // namespace

void SetSetting(const std::string& subkey, const std::string& name, DWORD value) {
    EXPECT_EQ(SettingsKey(subkey).SetValue(name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

void SetSetting(const std::string& subkey, const std::string& name, const std::string& text) {
    // The size counts the terminating null, so "QC3000" is written as 7 bytes.
    EXPECT_EQ(SettingsKey(subkey).SetValue(name, REG_SZ, text.c_str(), text.size() + 1), ERROR_SUCCESS);
}

std::string UseFakeCards(const std::string& description) {
    // A new file each time: the backend reads a description again when the variable changes.
    static int made = 0;
    // The counter gives each call a new file name.
    std::string file = corvanta::test::DataRoot() + "/fake-cards-" + std::to_string(++made) + ".txt";
    std::ofstream(file, std::ios::trunc) << description;
    // The 1 overwrites any earlier value.
    setenv("CORVANTA_FAKE_V4L2", file.c_str(), 1);
    SetSetting("", "SyntheticCameras", DWORD{0});
    return file;
}

std::vector<std::string> FakeLog(const std::string& prefix) {
    std::vector<std::string> lines;
    std::ifstream in(corvanta::test::DataRoot() + "/" + CFakeV4l2Backend::kLogName);
    // rfind at position 0 tests for a prefix, so an empty prefix matches every line. A missing log
    // yields no lines.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

} // namespace capturio::test
