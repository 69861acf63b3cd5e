#pragma once
// The sphere the panorama's frames are projected onto, and the per-pixel tables for one frame size.
// The horizontal angle a frame spans (D0) spans the frame's diagonal on the sphere, whose radius R
// follows from it; the frame lies at the focal distance F in front of the centre. The border weights
// (1 on a frame's edge, rising toward its middle) and the radial factors (which carry a pixel of the
// frame onto the sphere) change only with the sphere, so a projection costs one scaled multiply-add
// per pixel.

#include "head/PanoramaSnapshot.h"

#include <cstdint>
#include <vector>

class CPanoramaSphere {
public:
    // Tables for frames of width x height (both at least 1); throws std::bad_alloc when they cannot
    // be made.
    CPanoramaSphere(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The model for d0 and d1 degrees per image (horizontal, vertical) and the border weights.
    void SetUpSphere(float d0, float d1);
    // The radial factors of the model set up last.
    void FillRadialTable();

    // The four corners of a frame at the snapshot's place, each scaled to the length R - 1.
    void ComputeCorners(PanoramaSnapshot& snapshot, float d0, float d1) const;
    // The corners, every pixel's point (the snapshot's points must hold width * height entries) and
    // the box of the points.
    void ProjectSnapshot(PanoramaSnapshot& snapshot, float d0, float d1) const;
    // The corners and the box of the corners.
    void UpdateCorners(PanoramaSnapshot& snapshot, float d0, float d1) const;

    float Aspect() const { return m_aspect; }
    float Radius() const { return m_radius; }
    float Focal() const { return m_focal; }
    float HalfWidth() const { return m_hx; }
    float HalfHeight() const { return m_hy; }
    const std::vector<std::int16_t>& BorderWeights() const { return m_weights; }
    const std::vector<float>& RadialFactors() const { return m_radial; }

private:
    int m_width;
    int m_height;
    float m_aspect = 1.0f;
    float m_radius = 0.0f;
    float m_focal = 0.0f;
    float m_hx = 0.0f;
    float m_hy = 0.0f;
    std::vector<std::int16_t> m_weights;
    std::vector<float> m_radial;
};
