/*
 * Builds a viewing sphere for frames of one size and projects a frame, placed by a pan and a tilt,
 * onto it. SetUpSphere derives the aspect, half sizes, radius and focal distance from the degrees
 * per image, and fills the border weights. FillRadialTable turns that stored model into one scale
 * factor per pixel, so it must run after SetUpSphere and again after each new model.
 * ComputeCorners rotates the frame's corners by a quaternion; ProjectSnapshot spreads them over
 * the pixels and scales each one, and UpdateCorners keeps only the corners and their box.
 */
#include "head/PanoramaSphere.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

struct Vec {
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec operator+(const Vec& a, const Vec& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(double k, const Vec& v) {
    return {k * v.x, k * v.y, k * v.z};
}
double Dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A rotation as a unit quaternion: scalar part w, vector part u.
struct Quaternion {
    double w = 1.0;
    Vec u;
};

// q2 after q1.
Quaternion Multiply(const Quaternion& q2, const Quaternion& q1) {
    return {q2.w * q1.w - Dot(q2.u, q1.u), q2.w * q1.u + q1.w * q2.u + Cross(q2.u, q1.u)};
}

// Computes q v q* without building quaternions; dividing by w² + |u|² cancels q's squared length,
// so a quaternion that is not of unit length still gives a pure rotation.
Vec Rotate(const Quaternion& q, const Vec& v) {
    const double uu = Dot(q.u, q.u);
    const double norm = q.w * q.w + uu;
    Vec r = 2.0 * Dot(q.u, v) * q.u + (q.w * q.w - uu) * v + 2.0 * q.w * Cross(q.u, v);
    return (1.0 / norm) * r;
}

// A double narrowed to a float, saturating: a model from odd degrees per image can exceed the float
// range, and converting such a value would be undefined.
float Narrow(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax)
        return std::numeric_limits<float>::infinity();
    if (value < -kMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

} // namespace

// Both sizes are clamped to at least 1, so the tables are never empty; weights start at 1 and
// radial factors at 0 until SetUpSphere and FillRadialTable run.
CPanoramaSphere::CPanoramaSphere(int width, int height)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)),
      m_weights(static_cast<std::size_t>(m_width) * m_height, 1),
      m_radial(static_cast<std::size_t>(m_width) * m_height, 0.0f) {}

void CPanoramaSphere::SetUpSphere(float d0, float d1) {
    const double w = m_width, h = m_height;
    // Vertical degrees per pixel over horizontal degrees per pixel; the height is stretched by it
    // so both axes share one angular scale. Example: 640 x 480 with d0 = d1 = 60 gives 0.125 /
    // 0.09375 = 1.333, so hy = 320 like hx.
    const double aspect = (double{d1} / h) / (double{d0} / w);
    const double hx = w / 2.0, hy = h * aspect / 2.0;
    const double half = std::sqrt(hx * hx + hy * hy);
    // The half-diagonal subtends half of d0 from the centre, so R = half / sin(d0 / 2) and F = R
    // cos(d0 / 2); in the example half = 452.5, R = 905.1 and F = 783.8.
    const double angle = double{d0} * std::numbers::pi / 360.0;
    const double radius = half / std::sin(angle);
    m_aspect = Narrow(aspect);
    m_hx = Narrow(hx);
    m_hy = Narrow(hy);
    m_radius = Narrow(radius);
    m_focal = Narrow(std::cos(angle) * radius);

    // Ring i is the i-th outermost rectangle of the frame; inner rings overwrite where they meet.
    const int rings = std::min(m_width, m_height) / 2;
    // Ring i writes i + 1 along the rectangle inset by i, rows and then columns; rings past the
    // middle find empty ranges. Example: in a 4 x 3 frame ring 0 sets the edge to 1 and ring 1
    // sets the two middle pixels of row 1 to 2.
    for (int i = 0; i <= rings; ++i) {
        const auto weight = static_cast<std::int16_t>(i + 1);
        for (int row : {i, m_height - 1 - i})
            for (int column = i; column <= m_width - 1 - i; ++column)
                m_weights[static_cast<std::size_t>(row) * m_width + column] = weight;
        for (int column : {i, m_width - 1 - i})
            for (int row = i; row <= m_height - 1 - i; ++row)
                m_weights[static_cast<std::size_t>(row) * m_width + column] = weight;
    }
}

// Each factor is (R - 1) over the length of the pixel's vector (x, y, F), so the vector times it
// ends at distance R - 1; with R = 905.1 and F = 783.8 a pixel at x = y = 0 gets 904.1 / 783.8 ≈
// 1.153.
void CPanoramaSphere::FillRadialTable() {
    const double hx = m_hx, hy = m_hy, f = m_focal;
    // A model whose half sizes and focal distance are all near zero, or that yields NaN, leaves
    // the table as it was.
    if (!(std::sqrt(hx * hx + hy * hy + f * f) > 0.00001))
        return;
    const double r1 = double{m_radius} - 1.0;
    float* out = m_radial.data();
    for (int row = 0; row < m_height; ++row) {
        // Row 0 and column 0 lie at -hy and -hx; the table is filled row by row, the order
        // ProjectSnapshot reads it in.
        const double y = -hy + row;
        for (int column = 0; column < m_width; ++column) {
            const double x = -hx + column;
            *out++ = Narrow(r1 / std::sqrt(f * f + x * x + y * y));
        }
    }
}

// Pans by snapshot.x times d0 / width degrees and tilts by snapshot.y times d1 / height; for
// example, x = 64 with d0 = 60 on a 640-wide frame pans 6 degrees.
void CPanoramaSphere::ComputeCorners(PanoramaSnapshot& snapshot, float d0, float d1) const {
    const double hx = m_hx, hy = m_hy, f = m_focal;
    const Vec corners[4] = {{-hx, -hy, f}, {-hx, hy, f}, {hx, hy, f}, {hx, -hy, f}};
    constexpr double kDegree = std::numbers::pi / 180.0;
    // Pan about the downward axis, then tilt about the panned horizontal axis.
    const double a = double{snapshot.x} * kDegree * double{d0} / m_width;
    const Quaternion q1{std::cos(a / 2.0), std::sin(a / 2.0) * Vec{0.0, -1.0, 0.0}};
    // The tilt turns about the x axis as panned, so it tilts the view the pan produced.
    const Vec tiltAxis = Rotate(q1, {1.0, 0.0, 0.0});
    const double b = double{snapshot.y} * kDegree * double{d1} / m_height;
    const Quaternion q2{std::cos(b / 2.0), std::sin(b / 2.0) * tiltAxis};
    // Multiply(q2, q1) applies q1 first, so one rotation per corner does the pan and then the
    // tilt.
    const Quaternion q = Multiply(q2, q1);
    const double length = double{m_radius} - 1.0;
    for (int i = 0; i < 4; ++i) {
        Vec v = Rotate(q, corners[i]);
        const double norm = std::sqrt(Dot(v, v));
        // A corner of near-zero length is left unscaled rather than divided by a tiny norm.
        if (norm > 0.0001)
            v = (length / norm) * v;
        snapshot.corners[i] = {Narrow(v.x), Narrow(v.y), Narrow(v.z)};
    }
}

void CPanoramaSphere::UpdateCorners(PanoramaSnapshot& snapshot, float d0, float d1) const {
    ComputeCorners(snapshot, d0, d1);
    // The box starts inverted at ±1e8, so the first corner sets both ends.
    PanoramaPoint lo{1e8f, 1e8f, 1e8f}, hi{-1e8f, -1e8f, -1e8f};
    for (const PanoramaPoint& c : snapshot.corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    snapshot.minimum = lo;
    snapshot.maximum = hi;
}

// Point (row, column) is corner 0 plus row steps toward corner 1 and column steps toward corner 2,
// times that pixel's radial factor; the last row and column stop one step short of corners 1 and
// 2.
void CPanoramaSphere::ProjectSnapshot(PanoramaSnapshot& snapshot, float d0, float d1) const {
    ComputeCorners(snapshot, d0, d1);
    const PanoramaPoint& c0 = snapshot.corners[0];
    const PanoramaPoint& c1 = snapshot.corners[1];
    const PanoramaPoint& c2 = snapshot.corners[2];
    const float h = static_cast<float>(m_height), w = static_cast<float>(m_width);
    const PanoramaPoint rowStep{(c1.x - c0.x) / h, (c1.y - c0.y) / h, (c1.z - c0.z) / h};
    const PanoramaPoint columnStep{(c2.x - c1.x) / w, (c2.y - c1.y) / w, (c2.z - c1.z) / w};
    float loX = 1e8f, loY = 1e8f, loZ = 1e8f, hiX = -1e8f, hiY = -1e8f, hiZ = -1e8f;
    const float* radial = m_radial.data();
    PanoramaPoint* out = snapshot.points.data();
    for (int row = 0; row < m_height; ++row) {
        const float fr = static_cast<float>(row);
        const float bx = c0.x + fr * rowStep.x, by = c0.y + fr * rowStep.y, bz = c0.z + fr * rowStep.z;
        for (int column = 0; column < m_width; ++column) {
            const float fc = static_cast<float>(column);
            const float k = *radial++;
            const PanoramaPoint p{k * (bx + fc * columnStep.x), k * (by + fc * columnStep.y),
                                  k * (bz + fc * columnStep.z)};
            *out++ = p;
            loX = std::min(loX, p.x);
            loY = std::min(loY, p.y);
            loZ = std::min(loZ, p.z);
            hiX = std::max(hiX, p.x);
            hiY = std::max(hiY, p.y);
            hiZ = std::max(hiZ, p.z);
        }
    }
    snapshot.minimum = {loX, loY, loZ};
    snapshot.maximum = {hiX, hiY, hiZ};
}
