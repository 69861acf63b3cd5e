/*
 * Renders the synthetic frame in layers: a grey wall copied from four cached row patterns, then
 * moving squares, still discs and the drifting subject disc, then optional mirroring. Every layer
 * turns its pan/tilt degrees into pixels using the zoomed field of view.
 */
#include "outside/capturio/SyntheticScene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace capturio {

namespace {

constexpr double kCellDegrees = 4.0;

// Keeps far-away coordinates inside int range before they are converted.
int ToInt(double v) {
    // Clamping first keeps the conversion of a far-off double to int in range.
    return static_cast<int>(std::clamp(v, -1e7, 1e7));
}

// Uses floor, not truncation, so -1 degree falls in cell -1 rather than cell 0.
int Cell(double degrees) {
    return ToInt(std::floor(degrees / kCellDegrees));
}

// Small deterministic noise per wall cell.
int CellNoise(int column, int row) {
    unsigned h = static_cast<unsigned>(column) * 0x9E3779B1u ^ static_cast<unsigned>(row) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The result is 0..27 and is added to the cell's grey.
    return static_cast<int>(h % 28u);
}

void FillRect(BYTE* frame, int width, int height, double x0, double y0, double x1, double y1, BYTE b, BYTE g,
              BYTE r) {
    // Covers the whole pixels whose coordinates lie within the given bounds, clipped to the frame.
    // An empty vertical range simply skips the loop.
    int left = std::max(0, ToInt(std::ceil(x0)));
    int right = std::min(width - 1, ToInt(std::floor(x1)));
    int bottom = std::max(0, ToInt(std::ceil(y0)));
    int top = std::min(height - 1, ToInt(std::floor(y1)));
    if (left > right)
        return;
    for (int y = bottom; y <= top; ++y) {
        BYTE* p = frame + (static_cast<std::size_t>(y) * width + left) * 3;
        for (int x = left; x <= right; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

// One number of a disc entry; false when the text is not exactly a finite number.
bool ReadNumber(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto r = std::from_chars(begin, end, value);
    // from_chars ignores the locale and must consume the whole text, so an empty field, trailing
    // text, infinity or NaN all fail.
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

void FillDisc(BYTE* frame, int width, int height, double cx, double cy, double radius) {
    int bottom = std::max(0, ToInt(std::ceil(cy - radius)));
    int top = std::min(height - 1, ToInt(std::floor(cy + radius)));
    for (int y = bottom; y <= top; ++y) {
        double dy = y - cy;
        // Half-width of the disc's chord at row y, so each row fills one clipped span.
        double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        int left = std::max(0, ToInt(std::ceil(cx - half)));
        int right = std::min(width - 1, ToInt(std::floor(cx + half)));
        if (left > right)
            continue;
        BYTE* p = frame + (static_cast<std::size_t>(y) * width + left) * 3;
        for (int x = left; x <= right; ++x, p += 3) {
            p[0] = kSubjectBlue;
            p[1] = kSubjectGreen;
            p[2] = kSubjectRed;
        }
    }
}

} // namespace

std::vector<SceneDisc> ParseSceneDiscs(const std::string& text, double defaultRadius) {
    std::vector<SceneDisc> discs;
    std::size_t at = 0;
    // "10,5;20,-3,2;x,1" gives (10,5,defaultRadius) and (20,-3,2). "x,1" fails to read and is
    // skipped.
    while (at <= text.size() && discs.size() < kMaxSceneDiscs) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        std::vector<double> numbers;
        bool ok = true;
        // A field ends at a comma or at the entry's end, and from passes end after the last field.
        // "1,2," therefore reads an empty third field and is dropped.
        for (std::size_t from = at; from <= end && ok;) {
            std::size_t comma = std::min(text.find(',', from), end);
            double value = 0.0;
            ok = ReadNumber(text.substr(from, comma - from), value);
            numbers.push_back(value);
            from = comma + 1;
        }
        // Only two numbers, or three with a positive radius, make a disc.
        if (ok && (numbers.size() == 2 || (numbers.size() == 3 && numbers[2] > 0.0)))
            discs.push_back({numbers[0], numbers[1], numbers.size() == 3 ? numbers[2] : defaultRadius});
        at = end + 1;
    }
    return discs;
}

double ZoomedFieldOfView(double fov, double zoom) {
    // Zoom 2 on 44.76 degrees gives about 23.27 degrees.
    if (zoom == 1.0 || zoom <= 0.0)
        return fov;
    double half = fov * std::numbers::pi / 360.0;
    return 2.0 * std::atan(std::tan(half) / zoom) * 180.0 / std::numbers::pi;
}

void CSyntheticScene::Render(BYTE* frame, int width, int height, const SceneView& view) {
    if (width <= 0 || height <= 0)
        return;
    const double d0 = ZoomedFieldOfView(kPanFieldOfView, view.zoom);
    const double d1 = ZoomedFieldOfView(kTiltFieldOfView, view.zoom);
    // 640 columns over 44.76 degrees gives about 14.3 pixels per degree.
    const double sx = width / d0; // pixels per degree
    const double sy = height / d1;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;

    // The wall: 4-degree cells in a checker of two greys with a little noise per cell. A row's
    // pattern depends only on its cell row modulo 4, so four patterns serve every row.
    m_rows.resize(rowBytes * 4);
    for (int variant = 0; variant < 4; ++variant) {
        BYTE* row = m_rows.data() + rowBytes * variant;
        for (int x = 0; x < width; ++x) {
            // Inverts the header's column formula to get the pan angle seen at column x.
            int column = Cell(view.pan - (x - width / 2.0) / sx);
            // The parity makes a checker of grey 92 or 136; with the noise the range is 92..163.
            // Equal B, G and R keep the wall free of hue.
            int grey = 92 + 44 * ((column + variant) & 1) + CellNoise(column, variant);
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = static_cast<BYTE>(grey);
        }
    }
    for (int y = 0; y < height; ++y) {
        // & 3 gives 0..3 for negative cells too (cell -1 uses variant 3), so the checker stays
        // continuous.
        int variant = Cell(view.tilt - (y - height / 2.0) / sy) & 3;
        std::memcpy(frame + rowBytes * y, m_rows.data() + rowBytes * variant, rowBytes);
    }

    // Moving squares, 6 degrees wide, swinging 12 degrees either way with a 6 s period.
    static const BYTE kShapeColours[3][3] = {{40, 40, 200}, {40, 180, 40}, {40, 200, 220}};
    for (int i = 0; i < m_setup.shapes; ++i) {
        // Square i swings about -16 + 12i degrees of pan at a tilt of 8, 0 or -8; the +i phase
        // keeps the squares out of step.
        double a = -16.0 + 12.0 * i + 12.0 * std::sin(2.0 * std::numbers::pi * view.seconds / 6.0 + i);
        double b = 8.0 - 8.0 * (i % 3);
        double cx = width / 2.0 + (view.pan - a) * sx;
        double cy = height / 2.0 + (view.tilt - b) * sy;
        const BYTE* c = kShapeColours[i % 3];
        FillRect(frame, width, height, cx - 3.0 * sx, cy - 3.0 * sy, cx + 3.0 * sx, cy + 3.0 * sy, c[0], c[1],
                 c[2]);
    }

    // The radius is scaled by sx alone, so discs stay round in pixels.
    for (const SceneDisc& disc : m_setup.discs)
        FillDisc(frame, width, height, width / 2.0 + (view.pan - disc.pan) * sx,
                 height / 2.0 + (view.tilt - disc.tilt) * sy, disc.radius * sx);

    // The subject is drawn last, over the squares and the still discs.
    double subjectPan = m_setup.subjectPan + m_setup.driftPan * view.seconds;
    double subjectTilt = m_setup.subjectTilt + m_setup.driftTilt * view.seconds;
    FillDisc(frame, width, height, width / 2.0 + (view.pan - subjectPan) * sx,
             height / 2.0 + (view.tilt - subjectTilt) * sy, m_setup.subjectRadius * sx);

    if (view.mirrorX) {
        for (int y = 0; y < height; ++y) {
            BYTE* row = frame + rowBytes * y;
            for (int l = 0, r = width - 1; l < r; ++l, --r)
                std::swap_ranges(row + l * 3, row + l * 3 + 3, row + r * 3);
        }
    }
    if (view.mirrorY) {
        m_swap.resize(rowBytes);
        // Swaps rows end for end through one row of scratch.
        for (int l = 0, r = height - 1; l < r; ++l, --r) {
            std::memcpy(m_swap.data(), frame + rowBytes * l, rowBytes);
            std::memcpy(frame + rowBytes * l, frame + rowBytes * r, rowBytes);
            std::memcpy(frame + rowBytes * r, m_swap.data(), rowBytes);
        }
    }
}

} // namespace capturio
