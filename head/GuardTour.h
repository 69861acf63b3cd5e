#pragma once
// CGuardTour: the guard tour's list of preset positions (indexes of the preset grid) and the leg
// in progress. NextStep yields the head's move of each tick as a pixel offset: a leg of n whole
// steps takes n + 2 moving ticks (the first step, n steps corrected by the head's position, the
// final move onto the preset) and one tick that reports the end. Degrees and pixels convert with
// the frame size and the head engine's degrees per image; conversions to pixels truncate.
//
// The tour lives on the user interface thread: the viewpoint thread has its steps run there, so
// updates and steps never overlap.

#include <string>

// The frame size, the degrees per image and the head's position, as the tour reads them.
class IGuardTourView {
public:
    virtual ~IGuardTourView() = default;
    virtual void GetView(int& width, int& height, float& degreesX, float& degreesY) = 0;
    virtual void HeadPositionPixels(int& x, int& y) = 0;
};

class CGuardTour {
public:
    static constexpr int kMaxEntries = 165;

    explicit CGuardTour(IGuardTourView& view) : m_view(view) {}

    // Entries "i:j:k": indexes 0 to 164 in order, others skipped; at most 165 are kept. Restarts
    // the tour.
    void Parse(const std::string& text);
    // Degrees per tick from the speed text "1" to "10"; any other text is the fastest.
    void SetSpeed(const std::string& speed);
    // test non-zero: a one-shot run straight to each entry; the stored count is kept meanwhile.
    void Reset(int test);
    bool HasSavedTour() const { return m_savedCount > 0; }
    bool IsTestMode() const { return m_testMode != 0; }
    int GetCount() const { return m_count; }
    int GetEntry(int index) const { return m_entries[index]; }
    int GetCurrentEntry() const { return m_current; }
    void SetCurrentEntry(int entry) { m_current = entry; }
    float GetStepSize() const { return m_stepSize; }
    int GetLegSteps() const { return m_legSteps; }
    float GetPanStep() const { return m_panStep; }
    float GetTiltStep() const { return m_tiltStep; }

    void UpdatePosition();
    void StartLeg();
    // The next tick's offset in pixels; 1 when no move is due (empty tour, zero-length leg or leg
    // finished), else 0.
    int NextStep(int& dx, int& dy);

    // Degrees to pixels on an axis (truncated; 0 when the degrees per image are about 0), and back.
    static int DegreesToPixels(float degrees, int size, float degreesPerImage);
    static float PixelsToDegrees(int pixels, int size, float degreesPerImage);

private:
    void Target(float& pan, float& tilt) const;
    void Offset(float pan, float tilt, int& dx, int& dy);

    IGuardTourView& m_view;
    int m_testMode = 0;
    int m_savedCount = 0;
    float m_pan = 0.0f;
    float m_tilt = 0.0f;
    float m_stepSize = 100.0f * 10.0f / 183.0f;
    float m_panStep = 0.0f;
    float m_tiltStep = 0.0f;
    int m_legSteps = 0;
    int m_stepCounter = 0;
    float m_legPan = 0.0f;
    float m_legTilt = 0.0f;
    int m_entries[kMaxEntries] = {};
    int m_count = 0;
    int m_current = -1;
};
