#pragma once
// Helpers of the capture library's tests: finding the synthetic camera, waiting for frames, and
// locating the subject disc in a frame.

#include "outside/capturio/Capvid.h"

#include <string>
#include <vector>

namespace capturio::test {

// Index of the device with this path after GetDeviceInfo, or -1.
int FindDevice(CCapvid& capvid, const std::string& path);

// Opens the device, builds a preview of width x height and starts it; counts frames through the
// callback below. Fails the test and returns false when any step fails.
bool StartPreview(CCapvid& capvid, const std::string& path, int width, int height, BOOL digitalZoom = FALSE);

// The frame counter: a callback for RegisterCallBack that lives as long as the test program;
// WaitFrames waits until n frames rendered after the call can be grabbed (false after 20 s): the
// first callback counted may be of a frame rendered before the call, and a frame is published only
// after its callback returns, so that takes n + 2 callbacks.
class CFrameCounter : public CCapvid::IFrameCallback {
public:
    void OnFrame(BYTE* frame, int width, int height) override;
};
CFrameCounter* FrameCounter();
bool WaitFrames(int n);

// Tracker's HSV of one BGR pixel: hue 0..359 (65535 without hue), saturation and value in percent.
void PixelHsv(const BYTE* p, int& h, int& s, int& v);

// Pixels whose HSV lies in the tracker's default colour box (205/70/57 +- 10/20/27).
struct Disc {
    int count = 0;
    double x = 0.0; // centroid, columns from the left
    double y = 0.0; // centroid, rows from the bottom
    int left = 0, right = -1;
    int meanHue = -1;
};
Disc FindDisc(const BYTE* pixels, int width, int height);

// Writes a value under HKLM\Software\Corvanta\Capturio (and "Synthetic\N" below it).
void SetSetting(const std::string& subkey, const std::string& name, DWORD value);
void SetSetting(const std::string& subkey, const std::string& name, const std::string& text);

// Puts the fake V4L2 cards of this description (outside/capturio/FakeV4l2.h) in place of the
// machine's devices, with no synthetic camera beside them; a later call replaces them. Returns the
// description file's path.
std::string UseFakeCards(const std::string& description);
// The lines of the fake cards' log so far that begin with prefix ("" for all).
std::vector<std::string> FakeLog(const std::string& prefix = "");

} // namespace capturio::test
