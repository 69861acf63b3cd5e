// The tracker on the synthetic camera's picture of what the service's head points at.
#include "head/HeadEngine.h"
#include "head/SoftTracker.h"
#include "head/TiltraxSvcSvrClient.h"
#include "outside/capturio/MappedHeadPose.h"
#include "outside/capturio/SyntheticScene.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/head/TrackTestSupport.h"

#include "common/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace corvanta::test;

namespace {

class SceneWithHead {
public:
    explicit SceneWithHead(const capturio::SceneSetup& setup) : m_service({"--speed", "0"}), m_scene(setup) {
        EXPECT_TRUE(m_client.register_client("Lumivue: cam1", false));
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The head is in use once its own channel answers.
        float pan = 0, tilt = 0;
        while (!(m_client.get_device_handle() == 0 && m_client.get_position(pan, tilt)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(m_client.get_device_handle(), 0);
        HeadEngineSetClient(&m_client);
        HeadEngineInit("all");
        InstallClock(&m_clock);
    }
    ~SceneWithHead() {
        InstallClock(nullptr);
        HeadEngineSetClient(nullptr);
    }

    CTiltraxSvcSvrClient& Client() { return m_client; }

    // The next frame, 40 ms after the last, as the camera sees it from the head's present pose.
    TestFrame Next() {
        m_clock.Advance(40);
        m_seconds += 0.04;
        outside::HeadPose pose;
        EXPECT_TRUE(m_poses.ReadPose(0, pose));
        m_pan = pose.pan;
        TestFrame frame(176, 144);
        m_scene.Render(frame.Data(), 176, 144, {pose.pan, pose.tilt, 1.0, m_seconds});
        return frame;
    }
    double Pan() const { return m_pan; }

private:
    HeadService m_service;
    CTiltraxSvcSvrClient m_client;
    CSimulatedClock m_clock;
    capturio::CMappedHeadPose m_poses;
    capturio::CSyntheticScene m_scene;
    double m_seconds = 0.0;
    double m_pan = 0.0;
};

} // namespace

TEST(SoftTrackerScene, AHeadMoveShiftsThePictureButIsNoMotion) {
    capturio::SceneSetup setup;
    setup.subjectPan = 60.0; // out of view: only the textured walls
    SceneWithHead scene(setup);
    ASSERT_EQ(InitTrack(1, 0, 0, kTrackMotion).bytes, 100);
    TestFrame before(1, 1);
    for (int i = 0; i < 40; ++i) {
        before = scene.Next();
        before.Track();
        ASSERT_EQ(TrackOf(1).result, -3) << i;
    }

    ASSERT_TRUE(scene.Client().move_by(5.0f, 0.0f));
    bool shifted = false;
    for (int i = 0; i < 60; ++i) { // the second after the restart and as long again
        TestFrame frame = scene.Next();
        shifted = shifted || frame.Bytes() != before.Bytes();
        frame.Track();
        ASSERT_EQ(TrackOf(1).result, -3) << i;
    }
    EXPECT_NEAR(scene.Pan(), 5.0, 0.01);
    EXPECT_TRUE(shifted);
}

TEST(SoftTrackerScene, ADriftingSubjectStaysFound) {
    capturio::SceneSetup setup;
    setup.driftPan = 1.0; // degrees per second, about 4 pixels a second at 176 pixels
    setup.driftTilt = -0.5;
    SceneWithHead scene(setup);
    ASSERT_EQ(InitTrack(1, 88, 72, kTrackColourBox).bytes, 100);
    scene.Next().Track();
    scene.Next().Track();
    ASSERT_GT(TrackOf(1).result, 0);
    for (int i = 0; i < 100; ++i) {
        scene.Next().Track();
        Tracked t = TrackOf(1);
        ASSERT_GT(t.result, 0) << i;
        // Pan grows to the left: a subject drifting to higher pan moves left in the picture. The
        // centre stays on the subject (radius 4 degrees); the flat wall cells next to it can draw
        // the region's centroid a little off its middle.
        const double pixelsPerDegree = 176 / capturio::kPanFieldOfView;
        double expectedX = 88 - (1.0 * 0.04 * (i + 3)) * pixelsPerDegree;
        EXPECT_NEAR(t.centre.x, expectedX, 4.0 * pixelsPerDegree) << i;
    }
}
