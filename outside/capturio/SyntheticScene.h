#pragma once
// The synthetic camera's picture: an equirectangular view of a world around the head. A point at
// pan/tilt (a, b) degrees appears at column w/2 + (pan - a) * w / D0 and bottom-up row
// h/2 + (tilt - b) * h / D1, where (pan, tilt) is the head's pose and D0 x D1 the field of view
// (44.76 x 38.6 degrees unmagnified), so the head engine's linear conversions hold exactly.
// The world: grey textured walls (no hue, so the colour tracker never takes them), a disc subject in
// the tracker's default colour box, optional still discs of the same colour at fixed places, and
// optional uniformly coloured squares that move for the motion detector.

#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace capturio {

inline constexpr double kPanFieldOfView = 44.76;
inline constexpr double kTiltFieldOfView = 38.6;
// BGR of the subject: hue 205, saturation 69 %, value 56 % as the tracker measures it.
inline constexpr BYTE kSubjectBlue = 145;
inline constexpr BYTE kSubjectGreen = 103;
inline constexpr BYTE kSubjectRed = 44;

// A still disc in the subject's colour, degrees.
struct SceneDisc {
    double pan = 0.0;
    double tilt = 0.0;
    double radius = 4.0;
};

struct SceneSetup {
    double subjectPan = 0.0; // degrees, at scene time 0
    double subjectTilt = 0.0;
    double driftPan = 0.0; // degrees per second
    double driftTilt = 0.0;
    double subjectRadius = 4.0; // degrees
    int shapes = 0;
    std::vector<SceneDisc> discs;
};

// Discs from "pan,tilt[,radius];pan,tilt[,radius]..." (degrees, C locale; the radius defaults to the
// subject's). Entries that do not read as numbers are left out; at most kMaxSceneDiscs are kept.
inline constexpr std::size_t kMaxSceneDiscs = 64;
std::vector<SceneDisc> ParseSceneDiscs(const std::string& text, double defaultRadius);

struct SceneView {
    double pan = 0.0; // head pose, degrees
    double tilt = 0.0;
    double zoom = 1.0;    // magnification, 1 = none
    double seconds = 0.0; // scene time
    bool mirrorX = false;
    bool mirrorY = false;
};

// Field of view at a magnification: 2 * atan(tan(fov / 2) / zoom).
double ZoomedFieldOfView(double fov, double zoom);

class CSyntheticScene {
public:
    explicit CSyntheticScene(const SceneSetup& setup = {}) : m_setup(setup) {}
    void SetSetup(const SceneSetup& setup) { m_setup = setup; }
    // Draws a width x height frame (bottom-up BGR rows) into frame.
    void Render(BYTE* frame, int width, int height, const SceneView& view);

private:
    SceneSetup m_setup;
    std::vector<BYTE> m_rows; // four row patterns of the wall texture
    std::vector<BYTE> m_swap;
};

} // namespace capturio
