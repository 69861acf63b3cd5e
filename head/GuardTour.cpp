/*
 * Converts degrees and pixels, parses the tour text, and steps the head along straight legs
 * between presets. Each leg divides the longer axis into whole steps of the speed's size, re-reads
 * the head's position before every later step, and ends with a move straight onto the preset.
 */
#include "head/GuardTour.h"

#include "common/Helpers.h"
#include "head/PresetTable.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float kTinyDegrees = 0.00001f;

} // namespace

int CGuardTour::DegreesToPixels(float degrees, int size, float degreesPerImage) {
    // The negated test also returns 0 for a NaN value.
    if (!(std::fabs(degreesPerImage) >= kTinyDegrees))
        return 0;
    // For example, 5 degrees on a 176-pixel axis that shows 44 degrees gives 5 * 176 / 44 = 20
    // pixels.
    return static_cast<int>(degrees * static_cast<float>(size) / std::fabs(degreesPerImage));
}

float CGuardTour::PixelsToDegrees(int pixels, int size, float degreesPerImage) {
    if (size == 0)
        return 0.0f;
    return static_cast<float>(pixels) / (static_cast<float>(size) / std::fabs(degreesPerImage));
}

void CGuardTour::Parse(const std::string& text) {
    m_count = 0;
    m_current = -1;
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return;
    // Surrounding whitespace is trimmed; every piece between colons is converted and kept only
    // when it indexes the preset table.
    const std::string trimmed = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    std::size_t at = 0;
    while (m_count < kMaxEntries) {
        const std::size_t colon = trimmed.find(':', at);
        const int index =
            AtoiSigned(trimmed.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (index >= 0 && index < PresetTable::kCount)
            m_entries[m_count++] = index;
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
}

void CGuardTour::SetSpeed(const std::string& speed) {
    static const struct {
        const char* text;
        int k;
    } table[] = {{"1", 1},  {"2", 2},  {"3", 3},  {"4", 5},  {"5", 10},
                 {"6", 20}, {"7", 30}, {"8", 50}, {"9", 75}, {"10", 100}};
    int k = 100;
    for (const auto& row : table)
        if (speed == row.text)
            k = row.k;
    // Speed "10" gives 1000 / 183, about 5.46 degrees, and "1" about 0.055.
    m_stepSize = static_cast<float>(k) * 10.0f / 183.0f;
}

void CGuardTour::Reset(int test) {
    m_testMode = test;
    // Both modes empty the tour; only the test mode remembers the count.
    m_savedCount = test != 0 ? m_count : 0;
    m_count = 0;
}

void CGuardTour::UpdatePosition() {
    int width = 0, height = 0;
    float degreesX = 0, degreesY = 0;
    m_view.GetView(width, height, degreesX, degreesY);
    int x = 0, y = 0;
    m_view.HeadPositionPixels(x, y);
    m_pan = PixelsToDegrees(x, width, degreesX);
    m_tilt = PixelsToDegrees(y, height, degreesY);
}

void CGuardTour::Target(float& pan, float& tilt) const {
    int p = 0, t = 0;
    PresetTable::Get(m_entries[m_current], p, t);
    pan = static_cast<float>(p);
    tilt = static_cast<float>(t);
}

void CGuardTour::StartLeg() {
    if (m_current >= m_count)
        m_current = 0;
    m_stepCounter = 0;
    UpdatePosition();
    m_legPan = m_pan;
    m_legTilt = m_tilt;
    float pan = 0, tilt = 0;
    Target(pan, tilt);
    const float dPan = pan - m_pan;
    const float dTilt = tilt - m_tilt;
    // For example, with dPan 20, dTilt 5 and a step of 5.46, the leg has 3 steps, pan steps of
    // 5.46 and tilt steps of 5/3. The remaining 3.6 degrees of pan are left to the final move onto
    // the preset. Equal magnitudes take the tilt branch.
    if (std::fabs(dTilt) < std::fabs(dPan)) {
        m_panStep = dPan > 0 ? m_stepSize : -m_stepSize;
        m_legSteps = static_cast<int>(std::fabs(dPan) / m_stepSize);
        m_tiltStep = m_legSteps > 0 ? dTilt / static_cast<float>(m_legSteps) : 0.0f;
    } else {
        m_tiltStep = dTilt > 0 ? m_stepSize : -m_stepSize;
        m_legSteps = static_cast<int>(std::fabs(dTilt) / m_stepSize);
        m_panStep = m_legSteps > 0 ? dPan / static_cast<float>(m_legSteps) : 0.0f;
    }
}

void CGuardTour::Offset(float pan, float tilt, int& dx, int& dy) {
    int width = 0, height = 0;
    float degreesX = 0, degreesY = 0;
    m_view.GetView(width, height, degreesX, degreesY);
    dx = DegreesToPixels(pan, width, degreesX);
    dy = DegreesToPixels(tilt, height, degreesY);
}

int CGuardTour::NextStep(int& dx, int& dy) {
    dx = dy = 0;
    if (m_count == 0)
        return 1;
    // Either the tour is fresh or the last leg has ended, so the tour moves on to the next entry,
    // wrapping to 0 in StartLeg.
    if (m_current == -1 || m_stepCounter == -1) {
        ++m_current;
        StartLeg();
        if (m_legSteps == 0) {
            m_stepCounter = -1;
            return 1;
        }
        Offset(m_panStep, m_tiltStep, dx, dy);
        return 0;
    }
    if (m_stepCounter == m_legSteps) {
        UpdatePosition();
        float pan = 0, tilt = 0;
        Target(pan, tilt);
        Offset(pan - m_pan, tilt - m_tilt, dx, dy);
        ++m_stepCounter;
        return 0;
    }
    if (m_stepCounter == m_legSteps + 1) {
        m_stepCounter = -1;
        return 1;
    }
    // The offset runs from the head's present position to the point n steps from the leg start, so
    // a step the head fell short of is made up.
    UpdatePosition();
    const int n = ++m_stepCounter;
    Offset(m_legPan + static_cast<float>(n) * m_panStep - m_pan,
           m_legTilt + static_cast<float>(n) * m_tiltStep - m_tilt, dx, dy);
    return 0;
}
