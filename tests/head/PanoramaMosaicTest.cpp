// The picture side of the panorama: the sphere and its tables, composing snapshots into the mosaic,
// hole filling, the corner strokes, and the drag picture.
#include "head/PanoramaMosaic.h"
#include "head/PanoramaDragPicture.h"
#include "head/PanoramaSphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A snapshot of a width x height frame whose pixels all fall off the sphere until placed.
PanoramaSnapshot OffSphere(int width, int height) {
    PanoramaSnapshot s;
    s.frame.assign(static_cast<std::size_t>(width) * height * 3, 77);
    s.points.assign(static_cast<std::size_t>(width) * height, PanoramaPoint{1e6f, 1e6f, 0.0f});
    return s;
}

// Frame pixel p in this colour, landing on the mosaic pixel of point (u, v).
void Place(PanoramaSnapshot& s, int p, int u, int v, BYTE b, BYTE g, BYTE r) {
    s.points[static_cast<std::size_t>(p)] = {static_cast<float>(u), static_cast<float>(v), 0.0f};
    BYTE* pixel = &s.frame[static_cast<std::size_t>(p) * 3];
    pixel[0] = b;
    pixel[1] = g;
    pixel[2] = r;
}

struct Colour {
    int b, g, r;
    bool operator==(const Colour&) const = default;
};

Colour At(const CPanoramaMosaic& mosaic, int column, int row) {
    const BYTE* p = mosaic.PixelAt(column, row);
    return p ? Colour{p[0], p[1], p[2]} : Colour{-1, -1, -1};
}

int WeightAt(const CPanoramaMosaic& mosaic, int column, int row) {
    return mosaic.Weights()[static_cast<std::size_t>(row) * mosaic.Row() + column];
}

// A 4 x 4 frame: border weight 1 on the outer ring, 2 on the four middle pixels (5, 6, 9, 10).
CPanoramaSphere SmallSphere() {
    CPanoramaSphere sphere(4, 4);
    sphere.SetUpSphere(44.76f, 38.6f);
    sphere.FillRadialTable();
    return sphere;
}

} // namespace

TEST(PanoramaSphere, ModelTablesAndTheCornersOfAnUnturnedSnapshot) {
    CPanoramaSphere odd(175, 144);
    odd.SetUpSphere(44.76f, 38.6f);
    EXPECT_EQ(odd.HalfWidth(), 87.5f);

    CPanoramaSphere sphere(176, 144);
    sphere.SetUpSphere(44.76f, 38.6f);
    sphere.FillRadialTable();
    const double aspect = (38.6 / 144) / (44.76 / 176);
    const double hx = 88, hy = 144 * aspect / 2, h = std::sqrt(hx * hx + hy * hy);
    const double radius = h / std::sin(44.76 * std::numbers::pi / 360);
    const double focal = std::cos(44.76 * std::numbers::pi / 360) * radius;
    EXPECT_NEAR(sphere.Aspect(), aspect, 1e-5);
    EXPECT_NEAR(sphere.HalfHeight(), hy, 1e-4);
    EXPECT_NEAR(sphere.Radius(), radius, 1e-3);
    EXPECT_NEAR(sphere.Focal(), focal, 1e-3);

    // Border weights: 1 on the edge, rising by rings to 73 in the middle two rows.
    const auto& w = sphere.BorderWeights();
    auto weight = [&](int row, int column) { return w[static_cast<std::size_t>(row) * 176 + column]; };
    EXPECT_EQ(*std::min_element(w.begin(), w.end()), 1);
    EXPECT_EQ(*std::max_element(w.begin(), w.end()), 73);
    EXPECT_EQ(weight(0, 0), 1);
    EXPECT_EQ(weight(143, 100), 1);
    EXPECT_EQ(weight(5, 175), 1);
    EXPECT_EQ(weight(10, 50), 11);
    EXPECT_EQ(weight(70, 88), 71);
    EXPECT_EQ(weight(71, 88), 73);
    EXPECT_EQ(weight(72, 88), 73);

    // Radial factors: (R - 1) / sqrt(F^2 + x^2 + y^2) with x = -hx + column, y = -hy + row.
    const auto& radial = sphere.RadialFactors();
    EXPECT_NEAR(radial[0], (radius - 1) / std::sqrt(focal * focal + hx * hx + hy * hy), 1e-5);
    EXPECT_NEAR(radial[72 * 176 + 88], (radius - 1) / std::sqrt(focal * focal + std::pow(72 - hy, 2)), 1e-5);

    // At place (0, 0) the corners are not turned: (+-hx, +-hy, F) scaled to the length R - 1.
    PanoramaSnapshot s;
    s.points.resize(176 * 144);
    sphere.ComputeCorners(s, 44.76f, 38.6f);
    const double k = (radius - 1) / radius;
    const double expected[4][3] = {{-hx, -hy, focal}, {-hx, hy, focal}, {hx, hy, focal}, {hx, -hy, focal}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s.corners[i].x, expected[i][0] * k, 1e-3) << i;
        EXPECT_NEAR(s.corners[i].y, expected[i][1] * k, 1e-3) << i;
        EXPECT_NEAR(s.corners[i].z, expected[i][2] * k, 1e-3) << i;
    }

    // The middle pixel lands on the axis in front of the centre; the box holds every point.
    sphere.ProjectSnapshot(s, 44.76f, 38.6f);
    const PanoramaPoint& middle = s.points[72 * 176 + 88];
    EXPECT_NEAR(middle.x, 0.0, 0.5);
    EXPECT_NEAR(middle.y, 0.0, 0.5);
    EXPECT_NEAR(middle.z, (radius - 1) * k, 0.5);
    EXPECT_LT(s.minimum.x, -80);
    EXPECT_GT(s.maximum.x, 80);
    EXPECT_NEAR(s.minimum.x, -s.maximum.x, 1.5); // columns run from -hx to hx - 1
}

// Pan turns about the downward axis (a higher pan lies to the left, at negative x), tilt about the
// panned horizontal axis (a higher tilt lies lower, at negative y).
TEST(PanoramaSphere, PanAndTiltTurnTheCorners) {
    CPanoramaSphere sphere(176, 144);
    sphere.SetUpSphere(44.76f, 38.6f);
    const float length = sphere.Radius() - 1.0f;
    struct Case {
        float x, y;       // place, pixels
        double pan, tilt; // degrees
    };
    const Case cases[] = {{176.0f * 90 / 44.76f, 0.0f, 90, 0},
                          {0.0f, 144.0f * 30 / 38.6f, 0, 30},
                          {-176.0f * 20 / 44.76f, -144.0f * 10 / 38.6f, -20, -10}};
    for (const Case& c : cases) {
        PanoramaSnapshot s;
        s.x = c.x;
        s.y = c.y;
        sphere.UpdateCorners(s, 44.76f, 38.6f);
        // The frame's centre direction is the mean of its corners.
        double mx = 0, my = 0, mz = 0;
        for (const auto& corner : s.corners) {
            EXPECT_NEAR(std::sqrt(corner.x * corner.x + corner.y * corner.y + corner.z * corner.z), length,
                        1e-2);
            mx += corner.x / 4;
            my += corner.y / 4;
            mz += corner.z / 4;
        }
        const double pan = std::atan2(-mx, mz) * 180 / std::numbers::pi;
        const double tilt = std::atan2(-my, std::hypot(mx, mz)) * 180 / std::numbers::pi;
        EXPECT_NEAR(pan, c.pan, 0.01) << c.x << "," << c.y;
        EXPECT_NEAR(tilt, c.tilt, 0.01) << c.x << "," << c.y;
        EXPECT_LE(s.minimum.x, s.maximum.x);
        EXPECT_LE(s.minimum.y, s.maximum.y);
    }
}

TEST(PanoramaMosaic, RowsArePaddedToFourAndNewPicturesAreBlack) {
    CPanoramaMosaic mosaic;
    mosaic.Create(401, 3);
    EXPECT_EQ(mosaic.Width(), 401);
    EXPECT_EQ(mosaic.Row(), 404);
    EXPECT_EQ(mosaic.Pixels().size(), 404u * 3 * 3);
    EXPECT_EQ(std::count(mosaic.Pixels().begin(), mosaic.Pixels().end(), 0),
              static_cast<long>(mosaic.Pixels().size()));
    EXPECT_EQ(mosaic.Weights().size(), 404u * 3);
    EXPECT_FALSE(mosaic.IsPreview());
    mosaic.CreatePreview(6, 2);
    EXPECT_EQ(mosaic.Row(), 8);
    EXPECT_TRUE(mosaic.IsPreview());
    EXPECT_EQ(mosaic.Weights().size(), 404u * 3); // left as they were
}

TEST(PanoramaMosaic, ComposeBlendsByBorderWeightAndDrawsKeyPixelsInTheLastOtherColour) {
    CPanoramaSphere sphere = SmallSphere();
    CPanoramaMosaic mosaic;
    mosaic.Create(8, 8); // the origin at column 4, row 4
    PanoramaIndexErrors errors;

    PanoramaSnapshot a = OffSphere(4, 4);
    Place(a, 0, -4, -4, 0, 0, 0);    // the key colour before any other: black
    Place(a, 1, 0, 0, 10, 20, 30);   // weight 1
    Place(a, 2, 1, 0, 0, 0, 0);      // the key colour: drawn as the last other one
    Place(a, 5, 2, 0, 100, 100, 40); // weight 2
    mosaic.Compose(a, sphere, PanoramaCompose::Add, errors);
    EXPECT_EQ(At(mosaic, 0, 0), (Colour{0, 0, 0}));
    EXPECT_EQ(WeightAt(mosaic, 0, 0), 1);
    EXPECT_EQ(At(mosaic, 4, 4), (Colour{10, 20, 30}));
    EXPECT_EQ(At(mosaic, 5, 4), (Colour{10, 20, 30}));
    EXPECT_EQ(WeightAt(mosaic, 6, 4), 2);
    EXPECT_EQ(WeightAt(mosaic, 7, 4), 0);

    // A second snapshot on the same pixel: channels weighted by the accumulated and the new weight.
    PanoramaSnapshot b = OffSphere(4, 4);
    Place(b, 6, 0, 0, 40, 50, 60); // weight 2 onto weight 1
    mosaic.Compose(b, sphere, PanoramaCompose::Add, errors);
    EXPECT_EQ(At(mosaic, 4, 4), (Colour{(10 + 80) / 3, (20 + 100) / 3, (30 + 120) / 3}));
    EXPECT_EQ(WeightAt(mosaic, 4, 4), 3);
    EXPECT_EQ(errors.count, 0);
}

TEST(PanoramaMosaic, RemovingASnapshotUndoesItsShare) {
    CPanoramaSphere sphere = SmallSphere();
    CPanoramaMosaic mosaic;
    mosaic.Create(8, 8);
    PanoramaIndexErrors errors;
    PanoramaSnapshot only = OffSphere(4, 4), under = OffSphere(4, 4), over = OffSphere(4, 4);
    Place(only, 0, -2, -2, 90, 90, 90);
    Place(under, 0, 1, 1, 255, 255, 255); // weight 1
    Place(over, 5, 1, 1, 255, 255, 255);  // weight 2
    for (PanoramaSnapshot* s : {&only, &under, &over})
        mosaic.Compose(*s, sphere, PanoramaCompose::Add, errors);
    ASSERT_EQ(WeightAt(mosaic, 5, 5), 3);

    // The only snapshot on a pixel leaves the key colour and no weight.
    mosaic.Compose(only, sphere, PanoramaCompose::Remove, errors);
    EXPECT_EQ(At(mosaic, 2, 2), (Colour{0, 0, 0}));
    EXPECT_EQ(WeightAt(mosaic, 2, 2), 0);
    // White under white stays white: the rounding term would carry (255 * 3 - 255 * 2 + 2) / 1 past 255.
    mosaic.Compose(over, sphere, PanoramaCompose::Remove, errors);
    EXPECT_EQ(At(mosaic, 5, 5), (Colour{255, 255, 255}));
    EXPECT_EQ(WeightAt(mosaic, 5, 5), 1);
    EXPECT_EQ(errors.count, 0);
}

TEST(PanoramaMosaic, PixelsOutsideThePictureAreCountedByColumnAndRow) {
    CPanoramaSphere sphere = SmallSphere();
    ASSERT_GT(sphere.Radius(), 5.5f); // every point below lies within it
    CPanoramaMosaic mosaic;
    mosaic.Create(6, 6); // row of 8, origin at column 3, row 3
    PanoramaIndexErrors errors;
    PanoramaSnapshot s = OffSphere(4, 4);
    Place(s, 0, 5, 0, 1, 2, 3);  // column 8: one past the row's end, which must not wrap to row 4
    Place(s, 1, 4, 0, 4, 5, 6);  // column 7: the last of the row (padding), inside
    Place(s, 2, 0, -4, 7, 8, 9); // row -1
    Place(s, 3, 0, 3, 7, 8, 9);  // row 6 = H
    mosaic.Compose(s, sphere, PanoramaCompose::Add, errors);
    EXPECT_EQ(errors.count, 3);
    EXPECT_EQ(errors.first, "Index:32 not in [0, 48), Col:5 Row:0");
    EXPECT_EQ(At(mosaic, 7, 3), (Colour{4, 5, 6}));
    EXPECT_EQ(WeightAt(mosaic, 0, 4), 0);
}

TEST(PanoramaMosaic, HolesTakeTheFirstCoveredNeighbourOfTheirParity) {
    CPanoramaSphere sphere = SmallSphere();
    CPanoramaMosaic mosaic;
    mosaic.Create(8, 8); // origin at column 4, row 4
    PanoramaIndexErrors errors;
    PanoramaSnapshot s = OffSphere(4, 4);
    // Covered: (3, 2) red and (2, 3) green, both next to the hole (2, 2) (even: (1, 0) comes first);
    // (3, 3) blue next to the hole (3, 2)... which is covered; (6, 6) grey, two away from (4, 4).
    Place(s, 0, 3 - 4, 2 - 4, 0, 0, 200);
    Place(s, 1, 2 - 4, 3 - 4, 0, 200, 0);
    Place(s, 2, 6 - 4, 6 - 4, 90, 90, 90);
    Place(s, 3, 0 - 4, 7 - 4, 200, 0, 0);
    mosaic.Compose(s, sphere, PanoramaCompose::Add, errors);
    mosaic.FillHoles();
    EXPECT_EQ(At(mosaic, 2, 2), (Colour{0, 0, 200}));  // even: (1, 0) before (0, 1)
    EXPECT_EQ(At(mosaic, 2, 1), (Colour{0, 0, 200}));  // odd: (0, 1) is (2, 2), a hole; (1, 1) is red
    EXPECT_EQ(At(mosaic, 4, 4), (Colour{90, 90, 90})); // nothing at distance 1, grey at (2, 2)
    EXPECT_EQ(At(mosaic, 1, 7), (Colour{200, 0, 0}));  // odd: (-1, 0) is the blue one
    EXPECT_EQ(At(mosaic, 7, 0), (Colour{0, 0, 0}));    // nothing within two pixels
    // Filled pixels keep no weight, so they never fill others.
    EXPECT_EQ(WeightAt(mosaic, 2, 2), 0);
    EXPECT_EQ(At(mosaic, 0, 0), (Colour{0, 0, 0}));
}

TEST(PanoramaMosaic, CornerStrokesPointIntoTheSnapshotInItsColour) {
    CPanoramaMosaic mosaic;
    mosaic.CreatePreview(60, 40); // origin at column 30, row 20
    PanoramaSnapshot s;
    s.x = 100;
    s.y = -300; // blue 255, green 100, red 0
    s.corners[0] = {-20, -15, 0};
    s.corners[1] = {-20, 15, 0};
    s.corners[2] = {20, 15, 0};
    s.corners[3] = {20, -15, 0};
    mosaic.DrawCornerStrokes(s);
    const Colour stroke{255, 100, 0};
    EXPECT_EQ(At(mosaic, 10, 5), stroke); // corner 0
    EXPECT_EQ(At(mosaic, 19, 5), stroke); // along +column, 9 further
    EXPECT_EQ(At(mosaic, 20, 5), (Colour{0, 0, 0}));
    EXPECT_EQ(At(mosaic, 10, 14), stroke);        // along +row
    EXPECT_EQ(At(mosaic, 19, 14), stroke);        // the diagonal
    EXPECT_EQ(At(mosaic, 10, 35 - 9), stroke);    // corner 1 along -row
    EXPECT_EQ(At(mosaic, 50 - 9, 35), stroke);    // corner 2 along -column
    EXPECT_EQ(At(mosaic, 50 - 9, 5 + 9), stroke); // corner 3 along the diagonal (-1, +1)
    // Strokes leaving the picture are clipped.
    s.corners[0] = {-31, -21, 0};
    mosaic.DrawCornerStrokes(s);
    EXPECT_EQ(At(mosaic, 0, 0), stroke);
}

TEST(PanoramaDragPicture, SizedAtTheDragsStartAndCheckedByColumnAndRow) {
    CPanoramaSphere sphere = SmallSphere();
    CPanoramaMosaic mosaic;
    mosaic.Create(40, 40); // origin at column 20, row 20
    PanoramaSnapshot s = OffSphere(4, 4);
    Place(s, 0, -2, -3, 10, 10, 10);
    Place(s, 15, 0, 2, 20, 20, 20);
    s.minimum = {-2.5f, -3.5f, 0};
    s.maximum = {0.4f, 2.5f, 0};
    CPanoramaDragPicture drag;
    drag.SizeFor(s);
    EXPECT_EQ(drag.Width(), 8); // trunc(2.9 + 5) = 7, rounded up to 8
    EXPECT_EQ(drag.Height(), 11);
    PanoramaIndexErrors errors;
    ASSERT_TRUE(drag.Redraw(s, sphere, mosaic, -50, errors));
    EXPECT_EQ(errors.count, 0);
    EXPECT_EQ(drag.Left(), PanoramaTrunc(-2.5 + 1) + 20);
    EXPECT_EQ(drag.Top(), 20 - 50 - PanoramaTrunc(-50 + 2.5 + 1));
    // Column u - trunc(min x) + 1, row v - trunc(min y) + 1.
    auto pixel = [&](int column, int row) {
        return drag.Pixels()[(static_cast<std::size_t>(row) * drag.Width() + column) * 3];
    };
    EXPECT_EQ(pixel(1, 1), 10);
    EXPECT_EQ(pixel(3, 6), 20);

    // Dragged toward the middle, a snapshot grows past the picture sized at the start: a pixel past
    // a row's end is skipped, not drawn at the start of the next row.
    Place(s, 15, 5, 2, 30, 30, 30);
    ASSERT_TRUE(drag.Redraw(s, sphere, mosaic, -50, errors));
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(errors.first, "Index:56 not in [0, 88), Col:5 Row:2");
    EXPECT_EQ(pixel(0, 7), 0);

    // A box that reaches past the mosaic draws nothing and keeps the picture.
    s.minimum.x = -30;
    EXPECT_FALSE(drag.Redraw(s, sphere, mosaic, -50, errors));
    EXPECT_TRUE(drag.Drawn());
}

TEST(PanoramaDragPicture, TheMosaicShowsThroughOddPixelsAndEmptyOnes) {
    CPanoramaSphere sphere = SmallSphere();
    CPanoramaMosaic mosaic;
    mosaic.Create(40, 40);
    PanoramaIndexErrors errors;
    // Grey at the origin (20, 20) and, by hole filling, around it; key colour elsewhere.
    PanoramaSnapshot wall = OffSphere(4, 4);
    Place(wall, 0, 0, 0, 50, 50, 50);
    mosaic.Compose(wall, sphere, PanoramaCompose::Add, errors);
    mosaic.FillHoles();
    PanoramaSnapshot s = OffSphere(4, 4);
    Place(s, 0, 0, 0, 200, 200, 200);  // drag pixel (1, 1): the mosaic under it is empty
    Place(s, 1, -1, 3, 200, 200, 200); // (0, 4), even, over grey
    Place(s, 2, 0, 1, 200, 200, 200);  // (1, 2), odd, over grey
    s.minimum = {0.0f, 0.0f, 0};
    s.maximum = {2.0f, 2.0f, 0};
    CPanoramaDragPicture drag;
    drag.SizeFor(s);
    ASSERT_TRUE(drag.Redraw(s, sphere, mosaic, 0, errors));
    // Placed at left 21, top 17: drag pixel (j, i) lies over mosaic pixel (21 + j, 16 + i).
    ASSERT_EQ(drag.Left(), 21);
    ASSERT_EQ(drag.Top(), 17);
    auto pixel = [&](int column, int row) {
        return drag.Pixels()[(static_cast<std::size_t>(row) * drag.Width() + column) * 3];
    };
    EXPECT_EQ(pixel(1, 1), 200);
    EXPECT_EQ(pixel(0, 4), 200);
    EXPECT_EQ(pixel(1, 2), 50);
    EXPECT_EQ(pixel(0, 3), 50); // empty there
    EXPECT_EQ(pixel(3, 0), 0);  // nothing under it either
}
