/*
 * Checks the camera's size list, its rectangle placement and its device choice through
 * table-driven cases. Each row pairs inputs with the expected result. Size lists are compared as
 * the text Describe builds, so order, display size and capture size are checked in one string.
 */
#include "camera/VideoDevices.h"
#include "camera/VideoSize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes each entry as its display size, then its capture size in parentheses only when that
// differs, each followed by a blank: a 160x120 entry captured at 320x240 gives "160x120(320x240)
// ".
std::string Describe(const std::vector<CVideoSize>& list) {
    std::string text;
    for (const auto& s : list) {
        text += std::to_string(s.m_displayWidth) + "x" + std::to_string(s.m_displayHeight);
        if (s.m_captureWidth != s.m_displayWidth || s.m_captureHeight != s.m_displayHeight)
            text += "(" + std::to_string(s.m_captureWidth) + "x" + std::to_string(s.m_captureHeight) + ")";
        text += " ";
    }
    return text;
}

} // namespace

TEST(VideoSizeList, SortsByAreaLargestFirstAndGainsTheThreePreferredSizes) {
    // The added 640x480, 320x240 and 160x120 entries are captured at the smallest driver entry
    // that is not smaller in both sides. With 640x480 and 320x240 reported, 160x120 gets 320x240,
    // and a lone 80x60 gains nothing.
    struct Case {
        std::vector<SIZE> driver;
        std::string list;
    } cases[] = {
        {{{640, 480}, {320, 240}}, "640x480 320x240 160x120(320x240) "},
        {{{320, 240}, {640, 480}}, "640x480 320x240 160x120(320x240) "},
        {{{160, 120}, {1280, 720}, {320, 240}, {640, 480}}, "1280x720 640x480 320x240 160x120 "},
        {{{1280, 720}}, "1280x720 640x480(1280x720) 320x240(1280x720) 160x120(1280x720) "},
        // Entries smaller in both sides give nothing; the smallest one that is not does.
        {{{176, 144}, {352, 288}}, "352x288 320x240(352x288) 176x144 160x120(176x144) "},
        // Equal areas keep their order.
        {{{400, 300}, {300, 400}}, "400x300 300x400 320x240(300x400) 160x120(300x400) "},
        {{{80, 60}}, "80x60 "},
        {{}, ""},
    };
    for (const auto& c : cases) {
        auto list = BuildVideoSizeList(c.driver.data(), static_cast<int>(c.driver.size()));
        EXPECT_EQ(Describe(list), c.list);
    }
    // The first case's list is 640x480 320x240 160x120, so 160x120 sits at index 2.
    auto list = BuildVideoSizeList(cases[0].driver.data(), 2);
    EXPECT_EQ(FindVideoSizeIn(list, 160, 120), 2);
    EXPECT_EQ(FindVideoSizeIn(list, 800, 600), -1);
}

TEST(VideoSizeList, VideoRectangleIsCentredInItsAreaSixteenPixelsLow) {
    // The expectations centre 160x120 in a 176x144 area (x 8, y 12 + 16 = 28) and 320x240 in a
    // 352x288 area (x 16, y 24 + 16 = 40); larger videos get negative offsets.
    struct Case {
        int w, h;
        QRect rect;
    } cases[] = {
        {176, 144, QRect(0, 16, 176, 144)},     {177, 144, QRect(87, 88, 177, 144)},
        {160, 120, QRect(8, 28, 160, 120)},     {320, 240, QRect(16, 40, 320, 240)},
        {640, 480, QRect(-144, -80, 640, 480)}, {353, 289, QRect(0, 16, 353, 289)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoRectFor(c.w, c.h), c.rect) << c.w << "x" << c.h;
}

TEST(VideoDeviceChoice, PathFirstThenAUniqueNameElseACode) {
    const std::vector<VideoDeviceEntry> devices = {{"Cam", "p1"}, {"Cam", "p2"}, {"Other", "p3"}};
    // Result 0 writes the chosen position; 1 means what was asked matched no device or several; 2
    // means nothing was asked; 3 means the list is empty.
    struct Case {
        std::vector<VideoDeviceEntry> devices;
        std::string path, name;
        int result, index;
    } cases[] = {
        {devices, "p2", "Other", 0, 1},
        {devices, "NO_CAMERA", "Other", 0, 2},
        {devices, "NO_CAMERA", "Cam", 1, -1},
        {devices, "gone", "Missing", 1, -1},
        {devices, "NO_CAMERA", "", 2, -1},
        {devices, "", "", 2, -1},
        {{}, "p1", "Cam", 3, -1},
        {{}, "NO_CAMERA", "", 3, -1},
    };
    for (const auto& c : cases) {
        // Starts at 99 to show that every failing choice writes -1.
        int index = 99;
        EXPECT_EQ(ChooseVideoDevice(c.devices, c.path, c.name, index), c.result) << c.path << "/" << c.name;
        EXPECT_EQ(index, c.index) << c.path << "/" << c.name;
    }
}
