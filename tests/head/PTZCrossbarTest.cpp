// The zoom manager without zoom sources: the moves' codes, the reset, the head's version reports
// and the view geometry written into the head engine.

#include "head/PTZCrossbar.h"

#include "head/HeadEngine.h"
#include "platform/MessageRecorder.h"

#include <gtest/gtest.h>

namespace {

constexpr HWND kWindow = 4711;
constexpr UINT kZoomMessage = 0x408;

class CFakeCapture : public IZoomCapture {
public:
    void GetVideoDriverSize(int& width, int& height) override {
        width = m_driver[0];
        height = m_driver[1];
    }
    void GetVideoDisplaySize(int& width, int& height) override {
        width = m_display[0];
        height = m_display[1];
    }
    int m_driver[2] = {640, 480};
    int m_display[2] = {640, 480};
};

class PTZCrossbar : public ::testing::Test {
protected:
    void SetUp() override {
        HeadEngineInit("Tiltrax");
        m_crossbar.SetNotifyWindow(kWindow, kZoomMessage, 0x409);
    }

    platform::CMessageRecorder m_posts{{kWindow}};
    CPTZCrossbar m_crossbar;
};

TEST_F(PTZCrossbar, MovesFindNoSourceAndStayPut) {
    const struct {
        float steps;
        int code;
    } cases[] = {{1, 2}, {-1, 2}, {9990, 2}, {9991, 16}, {-9.1f, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(m_crossbar.ZoomSteps(c.steps), c.code) << c.steps;
    EXPECT_EQ(m_crossbar.ZoomTo(250), 2);
    EXPECT_EQ(m_crossbar.ZoomIn(), 2);
    EXPECT_EQ(m_crossbar.ZoomOut(), 2);
    EXPECT_EQ(m_crossbar.StopZoom(1), 2);
    EXPECT_TRUE(m_crossbar.CanZoomContinuously(0.01f));
    EXPECT_EQ(m_crossbar.GetZoom(), 100.0f);
    EXPECT_TRUE(m_posts.Posts().empty());

    EXPECT_EQ(m_crossbar.ResetZoom(), 0);
    m_crossbar.EnableZoom(false);
    m_crossbar.EnableZoom(false); // already off: no second reset
    EXPECT_EQ(m_posts.Posts(), (std::vector<platform::PostRecord>{{kWindow, kZoomMessage, 100, 0},
                                                                  {kWindow, kZoomMessage, 100, 0}}));
}

TEST_F(PTZCrossbar, HeadVersionSelectsTheModel) {
    EXPECT_EQ(m_crossbar.GetHeadModel(), -1);
    const struct {
        const char* version;
        bool attached;
        float pan;
        float tilt;
    } cases[] = {{"1.17", true, 1.56f, -2.16f},
                 {"", false, 1.21f, -2.02f},
                 {"1.4", true, 1.56f, -2.16f},
                 {"2.0", true, 1.21f, -2.02f}};
    for (const auto& c : cases) {
        m_crossbar.OnHeadVersion(3, c.version, c.attached);
        EXPECT_EQ(m_crossbar.GetHeadModel(), c.attached ? 1 : 0);
        EXPECT_EQ(m_crossbar.GetHeadVersion(), c.version);
        const HeadEngineState state = HeadEngineSettings();
        EXPECT_EQ(state.scale[0], c.pan) << c.version;
        EXPECT_EQ(state.scale[1], c.tilt) << c.version;
    }
    HeadEngineInit("Tiltrax");
}

TEST_F(PTZCrossbar, ViewGeometry) {
    EXPECT_FALSE(m_crossbar.UpdateViewGeometry());
    CFakeCapture capture;
    m_crossbar.SetCapture(&capture);
    m_crossbar.SetMirrorY(true);
    EXPECT_TRUE(m_crossbar.UpdateViewGeometry());
    HeadEngineState state = HeadEngineSettings();
    EXPECT_NEAR(state.degreesPerImage[0], 44.76f, 0.001f);
    EXPECT_NEAR(state.degreesPerImage[2], 44.76f, 0.001f);
    EXPECT_NEAR(state.degreesPerImage[1], -38.6f, 0.001f);
    // Half the displayed width sees more than half the angle (23.27 degrees).
    capture.m_display[0] = 320;
    capture.m_driver[1] = 0; // nothing to divide by: the vertical value stays
    m_crossbar.UpdateViewGeometry();
    state = HeadEngineSettings();
    EXPECT_NEAR(state.degreesPerImage[0], 23.27f, 0.01f);
    EXPECT_NEAR(state.degreesPerImage[1], -38.6f, 0.001f);
    m_crossbar.SetCapture(nullptr);
    HeadEngineInit("Tiltrax");
}

} // namespace
