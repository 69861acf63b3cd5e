// The guard tour's list and legs: parsing, speeds, the leg's steps and offsets with a head that
// follows each offset, a leg that is already done, the test-run bookkeeping.

#include "head/GuardTour.h"

#include "head/PresetTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A 320 x 240 frame of 44.76 x 38.6 degrees and a head that is where the offsets put it.
class CHeadView : public IGuardTourView {
public:
    void GetView(int& width, int& height, float& degreesX, float& degreesY) override {
        width = 320;
        height = 240;
        degreesX = degrees[0];
        degreesY = degrees[1];
    }
    void HeadPositionPixels(int& x, int& y) override {
        x = position[0];
        y = position[1];
    }
    float PanDegrees() const { return position[0] * degrees[0] / 320.0f; }
    float TiltDegrees() const { return position[1] * degrees[1] / 240.0f; }

    float degrees[2] = {44.76f, 38.6f};
    int position[2] = {0, 0};
};

class GuardTour : public ::testing::Test {
protected:
    void SetUp() override { PresetTable::Fill(); }
    std::vector<int> Entries() const {
        std::vector<int> entries;
        for (int i = 0; i < m_tour.GetCount(); ++i)
            entries.push_back(m_tour.GetEntry(i));
        return entries;
    }

    CHeadView m_view;
    CGuardTour m_tour{m_view};
};

TEST_F(GuardTour, ParseKeepsGridIndexesInOrder) {
    const struct {
        std::string text;
        std::vector<int> entries;
    } cases[] = {
        {"82:75:7:89:157", {82, 75, 7, 89, 157}},
        {"82:200:75", {82, 75}},
        {"82:200", {82}},
        {"  -1:165:3 ", {3}},
        {"x", {0}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        m_tour.Parse(c.text);
        EXPECT_EQ(Entries(), c.entries) << c.text;
        EXPECT_EQ(m_tour.GetCurrentEntry(), -1);
    }
    // The list holds 165 entries; the rest of a longer text is left.
    std::string many = "82";
    for (int i = 1; i < 300; ++i)
        many += ":82";
    m_tour.Parse(many);
    EXPECT_EQ(m_tour.GetCount(), 165);
}

TEST_F(GuardTour, SpeedTable) {
    const struct {
        const char* text;
        float step;
    } cases[] = {{"1", 0.05464481f}, {"4", 0.2732241f}, {"8", 2.732240f}, {"10", 5.464481f},
                 {"0", 5.464481f},   {"11", 5.464481f}, {"", 5.464481f}};
    for (const auto& c : cases) {
        m_tour.SetSpeed(c.text);
        EXPECT_NEAR(m_tour.GetStepSize(), c.step, 1e-6) << c.text;
    }
}

TEST_F(GuardTour, ALegStepsAlongTheLeadingAxisAndEndsOnThePreset) {
    const struct {
        const char* speed;
        int firstDx;
        int legSteps;
    } cases[] = {{"10", -39, 12}, {"8", -19, 25}};
    for (const auto& c : cases) {
        m_view.position[0] = m_view.position[1] = 0;
        m_tour.Parse("75:82");
        m_tour.SetSpeed(c.speed);
        int dx = 0, dy = 0;
        ASSERT_EQ(m_tour.NextStep(dx, dy), 0);
        EXPECT_EQ(dx, c.firstDx) << c.speed;
        EXPECT_EQ(dy, 0);
        EXPECT_EQ(m_tour.GetLegSteps(), c.legSteps);
        EXPECT_NEAR(m_tour.GetPanStep(), -m_tour.GetStepSize(), 1e-6);
        EXPECT_EQ(m_tour.GetTiltStep(), 0.0f);
        // n + 2 moving ticks, then one that reports the end.
        int moving = 0;
        do {
            m_view.position[0] += dx;
            m_view.position[1] += dy;
            ++moving;
        } while (m_tour.NextStep(dx, dy) == 0 && moving < 100);
        EXPECT_EQ(moving, c.legSteps + 2) << c.speed;
        EXPECT_NEAR(m_view.PanDegrees(), -70.0f, 1.5f);
        EXPECT_NEAR(m_view.TiltDegrees(), 0.0f, 1.5f);
    }
    // The next leg starts from where the head is, towards preset 82 (0, 0).
    int dx = 0, dy = 0;
    ASSERT_EQ(m_tour.NextStep(dx, dy), 0);
    EXPECT_EQ(m_tour.GetCurrentEntry(), 1);
    EXPECT_GT(dx, 0);
}

TEST_F(GuardTour, NothingToMove) {
    int dx = 1, dy = 1;
    m_tour.Parse("");
    EXPECT_EQ(m_tour.NextStep(dx, dy), 1);
    EXPECT_EQ(dx, 0);
    // Already on the preset: the leg ends at once.
    m_tour.Parse("82");
    EXPECT_EQ(m_tour.NextStep(dx, dy), 1);
    // Degrees per image of about 0 give no pixels.
    m_view.degrees[0] = 0.000001f;
    m_tour.Parse("75");
    m_tour.NextStep(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(CGuardTour::DegreesToPixels(10.0f, 320, -0.000009f), 0);
    EXPECT_EQ(CGuardTour::DegreesToPixels(-5.464481f, 320, -44.76f), -39);
}

TEST_F(GuardTour, TestRunKeepsTheStoredCount) {
    m_tour.Parse("82:75:7");
    m_tour.Reset(1);
    EXPECT_TRUE(m_tour.IsTestMode());
    EXPECT_TRUE(m_tour.HasSavedTour());
    EXPECT_EQ(m_tour.GetCount(), 0);
    m_tour.Parse("7:157");
    m_tour.Reset(0);
    EXPECT_FALSE(m_tour.IsTestMode());
    EXPECT_FALSE(m_tour.HasSavedTour());
}

} // namespace
