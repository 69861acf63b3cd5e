/*
 * Tracks one coloured object from frame to frame. Load builds an HSV box from the block's packed
 * colour and radius, and Search then runs a seed search and a region grow against that box. The
 * seed search probes outward from the last centre in rings along 16 directions. Grow spreads from
 * the seed and sums the accepted points for the new centre. It also boxes the first misses, which
 * place the later passes, and the outermost refusals, which become the rectangle. StoreInto writes
 * the result back; the statistics and rejection counts stay readable after the search.
 */
#include "head/ColourSearch.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

// Each direction is a step of Chebyshev length 2, going round the square ring, so a ring of radius
// r probes points 2r from the start on the longer axis. Within a ring, the first direction in this
// order that hits wins.
constexpr int kDirections = 16;
constexpr int kDirection[kDirections][2] = {{2, 0},  {2, 1},  {2, 2},  {1, 2},   {0, 2},   {-1, 2},
                                            {-2, 2}, {-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2},
                                            {0, -2}, {1, -2}, {2, -2}, {2, -1}};
constexpr int kGrowPasses = 5;
// Two probes are similar when hue, saturation and value each differ by less than this.
constexpr int kSimilar = 5;

} // namespace

void CColourSearch::Load(const TrackCommandBlock& block) {
    m_record.camera = block.camera;
    m_record.centreX = block.centreX;
    m_record.centreY = block.centreY;
    m_record.x1 = block.x1;
    m_record.y1 = block.y1;
    m_record.x2 = block.x2;
    m_record.y2 = block.y2;
    m_record.auxX = block.auxX;
    m_record.auxY = block.auxY;
    m_record.colour = block.colour;
    m_record.radius = block.radius;
    m_record.initialColour = block.initialColour;
    m_record.initialRadius = block.initialRadius;

    // The box is centre plus or minus radius on each channel. For example, hue 10 with hue radius
    // 20 gives -10 to 30, and a pixel of hue 350, taken as -10, falls inside.
    const int h = PackedHue(block.colour), s = PackedSaturation(block.colour), v = PackedValue(block.colour);
    const int hr = PackedHue(block.radius), sr = PackedSaturation(block.radius),
              vr = PackedValue(block.radius);
    m_hueCentre = h;
    m_hMin = h - hr;
    m_hMax = h + hr;
    m_sMin = s - sr;
    m_sMax = s + sr;
    m_vMin = v - vr;
    m_vMax = v + vr;
}

// Camera and the initial colour and radius are read by Load but not written back.
void CColourSearch::StoreInto(TrackCommandBlock& block) const {
    block.centreX = m_record.centreX;
    block.centreY = m_record.centreY;
    block.auxX = m_record.auxX;
    block.auxY = m_record.auxY;
    block.colour = m_record.colour;
    block.radius = m_record.radius;
    block.x1 = m_record.x1;
    block.y1 = m_record.y1;
    block.x2 = m_record.x2;
    block.y2 = m_record.y2;
}

std::int32_t CColourSearch::StatisticsColour() const {
    // For example, statistics hues -20 to 10 give a midpoint of -5, which NormalHue brings back
    // into 0..359.
    return PackHsv(NormalHue((m_statHMax + m_statHMin) / 2), (m_statSMax + m_statSMin) / 2,
                   (m_statVMax + m_statVMin) / 2);
}

// Halves rounded up: with the midpoint truncated, a range of odd width would otherwise leave its own
// maximum outside the box, and a subject whose colour is that maximum would no longer be found.
std::int32_t CColourSearch::StatisticsRadius() const {
    // For example, a range of 10 to 13 has midpoint 11 and radius (3 + 1) / 2 = 2, so the box 9 to
    // 13 still holds 13.
    return PackHsv((m_statHMax - m_statHMin + 1) / 2, (m_statSMax - m_statSMin + 1) / 2,
                   (m_statVMax - m_statVMin + 1) / 2);
}

bool CColourSearch::InBox(const TrackHsv& hsv) const {
    int h = HueNear(hsv.h, m_hueCentre);
    return m_hMin <= h && h <= m_hMax && m_sMin <= hsv.s && hsv.s <= m_sMax && m_vMin <= hsv.v &&
           hsv.v <= m_vMax;
}

// Probes the pixel first and then the neighbourhood mean. The rejection counters record only the
// mean's HSV, so a single refused probe may count under several reasons. The hue bins use the raw
// hue, not the one taken near the centre.
bool CColourSearch::Probe(const TrackFrame& frame, int x, int y, int nbdRadius, TrackHsv& hsv) {
    if (!frame.Contains(x, y))
        return false;
    const BYTE* p = frame.At(x, y);
    hsv = HsvOfBytes(p[0], p[1], p[2]);
    if (InBox(hsv))
        return true;
    int c0 = 0, c1 = 0, c2 = 0;
    NeighbourhoodMean(frame, x, y, nbdRadius, c0, c1, c2);
    hsv = HsvOfBytes(c0, c1, c2);
    if (InBox(hsv))
        return true;
    int h = HueNear(hsv.h, m_hueCentre);
    if (h < m_hMin || h > m_hMax) {
        if (hsv.h < 120)
            ++m_rejections.hueBelow120;
        else if (hsv.h < 240)
            ++m_rejections.hue120To239;
        else
            ++m_rejections.hue240Up;
    }
    if (hsv.s < m_sMin)
        ++m_rejections.unsaturated;
    if (hsv.s > m_sMax)
        ++m_rejections.saturated;
    if (hsv.v < m_vMin)
        ++m_rejections.dim;
    if (hsv.v > m_vMax)
        ++m_rejections.bright;
    return false;
}

// m_previous is whatever probe ran last. In Grow, that is the previous direction of the ring in
// order, or the end of the previous pass, not the same direction's last ring.
bool CColourSearch::Similar(const TrackHsv& hsv) const {
    if (!m_havePrevious)
        return false;
    int h = HueNear(hsv.h, m_hueCentre), previous = HueNear(m_previous.h, m_hueCentre);
    return std::abs(h - previous) < kSimilar && std::abs(hsv.s - m_previous.s) < kSimilar &&
           std::abs(hsv.v - m_previous.v) < kSimilar;
}

void CColourSearch::Widen(const TrackHsv& hsv) {
    if (hsv.h == kNoHue) {
        // A probe without hue empties the hue range until a later probe with hue fills it again.
        m_statHMax = kEmptyMax;
    } else {
        int h = HueNear(hsv.h, m_hueCentre);
        if (m_statHMax == kEmptyMax || h > m_statHMax)
            m_statHMax = h;
        if (h < m_statHMin)
            m_statHMin = h;
    }
    m_statSMax = std::max(m_statSMax, hsv.s);
    m_statSMin = std::min(m_statSMin, hsv.s);
    m_statVMax = std::max(m_statVMax, hsv.v);
    m_statVMin = std::min(m_statVMin, hsv.v);
}

// Grow starts its boxes inverted (left w, top h, right and bottom 0), so the first extension sets
// each edge. Points outside the frame are boxed as they are.
void CColourSearch::Extend(Box& box, int x, int y) {
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
}

// Returns ring radius + step on a hit, step when the start point itself hits, and 0 when every
// direction has left the frame without a hit.
int CColourSearch::SeedSearch(const TrackFrame& frame, const TrackParameterBlock& parameters) {
    int cx = m_record.centreX, cy = m_record.centreY;
    // A centre outside this frame, for example one from a larger frame, falls back to the frame's
    // middle.
    if (!frame.Contains(cx, cy)) {
        cx = frame.width / 2;
        cy = frame.height / 2;
    }
    m_rejections = {};
    m_seedX = m_seedY = 0;
    const int step = std::max(1, parameters.FIND_STEP);
    const int nbd = std::max(1, parameters.NBD_RADIUS);
    TrackHsv hsv;
    if (Probe(frame, cx, cy, nbd, hsv)) {
        m_seedX = cx;
        m_seedY = cy;
        return step;
    }
    bool live[kDirections];
    std::fill(std::begin(live), std::end(live), true);
    // With FIND_STEP 4, the rings are r = 4, 8, 12 and so on. A hit at r = 8 along {2, 1} lies at
    // (cx + 16, cy + 8) and returns 12.
    for (int r = step;; r += step) {
        bool any = false;
        for (int d = 0; d < kDirections; ++d) {
            if (!live[d])
                continue;
            int x = cx + r * kDirection[d][0], y = cy + r * kDirection[d][1];
            if (!frame.Contains(x, y)) {
                live[d] = false;
                continue;
            }
            any = true;
            if (Probe(frame, x, y, nbd, hsv)) {
                m_seedX = x;
                m_seedY = y;
                return r + step;
            }
        }
        if (!any)
            return 0;
    }
}

// Runs up to five passes from different start points. All passes add to one sum and one set of
// statistics, and m_firstMiss grows across passes, so each later pass starts from the box as it
// stands then.
bool CColourSearch::Grow(const TrackFrame& frame, const TrackParameterBlock& parameters) {
    const int w = frame.width, h = frame.height;
    const int step = std::max(1, parameters.SCAN_STEP);
    const int nbd = std::max(1, parameters.NBD_RADIUS);
    // The sentinels put every real value inside: minimum 1000 and maximum -1, or kEmptyMax for
    // hue. The first Widen therefore sets both ends.
    m_statHMin = m_statSMin = m_statVMin = 1000;
    m_statHMax = kEmptyMax;
    m_statSMax = m_statVMax = -1;
    m_firstMiss = {w, h, 0, 0};
    m_outer = {w, h, 0, 0};
    m_havePrevious = false;
    long long sumX = 0, sumY = 0;
    int accepted = 0;

    // Similar probes widen the statistics and count towards the centre just as passing ones do.
    auto take = [&](int x, int y, bool passes, bool similar, const TrackHsv& hsv) {
        if (passes || similar) {
            Widen(hsv);
            sumX += x;
            sumY += y;
            ++accepted;
        }
    };

    // Pass 1 starts at the seed. Passes 2 to 5 start a thirtieth of the width left or right of the
    // first-miss box at its middle height, or a twentieth of the height above or below it at its
    // middle x, clamped into the frame.
    for (int pass = 1; pass <= kGrowPasses; ++pass) {
        int sx = m_record.centreX, sy = m_record.centreY;
        const int middleX = (m_firstMiss.left + m_firstMiss.right) / 2;
        const int middleY = (m_firstMiss.top + m_firstMiss.bottom) / 2;
        switch (pass) {
        case 2:
            sx = m_firstMiss.left - w / 30, sy = middleY;
            break;
        case 3:
            sx = m_firstMiss.right + w / 30, sy = middleY;
            break;
        case 4:
            sx = middleX, sy = m_firstMiss.top - h / 20;
            break;
        case 5:
            sx = middleX, sy = m_firstMiss.bottom + h / 20;
            break;
        default:
            break;
        }
        sx = std::clamp(sx, 0, w - 1);
        sy = std::clamp(sy, 0, h - 1);
        m_record.centreX = sx;
        m_record.centreY = sy;

        // The start point itself belongs to no direction: when it is not taken the pass ends.
        TrackHsv hsv;
        bool passes = Probe(frame, sx, sy, nbd, hsv);
        // m_havePrevious is cleared before pass 1, so only a true probe can take pass 1's start.
        // Later starts may also pass by being similar to the last probe of the pass before.
        bool similar = !passes && Similar(hsv);
        m_previous = hsv;
        m_havePrevious = true;
        take(sx, sy, passes, similar, hsv);
        if (!passes && !similar)
            continue;

        bool live[kDirections], missed[kDirections];
        std::fill(std::begin(live), std::end(live), true);
        std::fill(std::begin(missed), std::end(missed), false);
        // A pass ends at the first ring in which no direction takes a probe; a ring whose
        // directions are all dead ends it too.
        for (int r = step;; r += step) {
            bool ringTook = false;
            for (int d = 0; d < kDirections; ++d) {
                if (!live[d])
                    continue;
                int x = sx + r * kDirection[d][0], y = sy + r * kDirection[d][1];
                bool inside = frame.Contains(x, y);
                passes = inside && Probe(frame, x, y, nbd, hsv);
                similar = inside && !passes && Similar(hsv);
                if (inside) {
                    take(x, y, passes, similar, hsv);
                    m_previous = hsv;
                }
                if (passes || similar)
                    ringTook = true;
                // The first probe of each direction that fails the box test, even if it is only
                // similar or lies outside the frame, marks the first-miss box once per pass.
                if (!passes && !missed[d]) {
                    missed[d] = true;
                    Extend(m_firstMiss, x, y);
                }
                // A refused or outside point kills the direction and marks the outer box, which
                // Search uses as the new rectangle.
                if (!passes && !similar) {
                    live[d] = false;
                    Extend(m_outer, x, y);
                }
            }
            if (!ringTook)
                break;
        }
    }
    if (accepted == 0)
        return false;
    // The new centre is the mean of the accepted points, start points included. For example, (10,
    // 20), (14, 20) and (12, 26) give (12, 22).
    m_record.centreX = static_cast<int>(sumX / accepted);
    m_record.centreY = static_cast<int>(sumY / accepted);
    return true;
}

// Saves the old centre and area before anything changes, because a refused result must restore
// them.
bool CColourSearch::Search(const TrackFrame& frame, const TrackParameterBlock& parameters, bool draw) {
    const int oldX = m_record.centreX, oldY = m_record.centreY;
    const long long oldArea = static_cast<long long>(m_record.x2 - m_record.x1) * (m_record.y2 - m_record.y1);
    m_seedResult = SeedSearch(frame, parameters);
    if (m_seedResult == 0) {
        if (draw)
            DrawColourDiagnosis(m_rejections, frame);
        return false;
    }
    m_record.centreX = m_seedX;
    m_record.centreY = m_seedY;
    bool grown = Grow(frame, parameters);
    const long long area =
        static_cast<long long>(m_outer.right - m_outer.left) * (m_outer.bottom - m_outer.top);
    // The grown region must be more than a quarter of the old rectangle's area. An old 100 x 80
    // rectangle (8000) needs more than 2000, and an empty old rectangle accepts any positive area.
    if (grown && area > oldArea / 4) {
        const int cx = m_record.centreX, cy = m_record.centreY;
        // The test is strict, so a centre on an old edge takes the new rectangle outright. Each
        // edge moves by an eighth, with the division truncated toward zero: from x1 100 toward a
        // left of 140 it moves 5, to 105, and a gap under 8 pixels leaves that edge where it is.
        if (m_record.x1 < cx && cx < m_record.x2 && m_record.y1 < cy && cy < m_record.y2) {
            // Inside the old rectangle: its edges move an eighth of the way, so the box does not jitter.
            m_record.x1 += (m_outer.left - m_record.x1) / 8;
            m_record.y1 += (m_outer.top - m_record.y1) / 8;
            m_record.x2 += (m_outer.right - m_record.x2) / 8;
            m_record.y2 += (m_outer.bottom - m_record.y2) / 8;
        } else {
            m_record.x1 = m_outer.left;
            m_record.y1 = m_outer.top;
            m_record.x2 = m_outer.right;
            m_record.y2 = m_outer.bottom;
        }
        if (draw)
            DrawRect(15, m_record.x1, m_record.y1, m_record.x2, m_record.y2, frame);
        return true;
    }
    // Grow moved the centre, so a refused result puts it back.
    m_record.centreX = oldX;
    m_record.centreY = oldY;
    if (draw)
        DrawClickOnSubject(frame);
    return false;
}
