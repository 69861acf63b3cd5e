// The tracker shared by a frame thread, a command thread and a 50 ms TRACK poller, as the capture
// library, the user interface and the motion timer share it. scripts/tsan runs this under
// ThreadSanitizer.
#include "head/SoftTracker.h"

#include "tests/head/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvanta::test;

TEST(SoftTrackerThreads, FramesCommandsAndPollsShareTheTracker) {
    TestFrame scene(176, 144);
    scene.Textured().Disc(100, 70, 15, kSubject);
    std::atomic<bool> stop{false};
    std::atomic<long> frames{0}, commands{0}, polls{0};

    std::thread frameThread([&] {
        TestFrame work = scene;
        while (!stop) {
            work = scene;
            SoftTrackingFrame(work.Data(), 0, work.Width(), work.Height());
            ++frames;
        }
    });
    std::thread commandThread([&] {
        for (int round = 0; !stop; ++round) {
            int id = 1 + round % 8;
            InitTrack(id, 100, 74, round % 3 == 0 ? kTrackMotion : kTrackColourBox);
            TrackCommandBlock text = Block(DRAW_OVERLAY_TEXT, 20 + id, 0);
            text.x1 = text.y1 = 5;
            text.x2 = text.y2 = 6;
            Command(text, "CLICK ON SUBJECT TO RESUME");
            {
                CTrackParameters parameters;
                parameters->SENSITIVITY = round % 100;
            }
            Command(Block(STOP_TRACK, id, RightCamera()));
            Command(Block(CLEAR_OVERLAY_TEXT, 20 + id, 0));
            ++commands;
        }
    });
    std::thread pollThread([&] {
        while (!stop) {
            TrackOf(1);
            ++polls;
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the motion timer's period
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    frameThread.join();
    commandThread.join();
    pollThread.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_GT(commands.load(), 0);
    EXPECT_GT(polls.load(), 0);

    // Every slot came back: ten new objects fit.
    for (int id = 100; id < 110; ++id)
        EXPECT_EQ(InitTrack(id, 10, 10, kTrackColourBox).bytes, 100) << id;
    EXPECT_EQ(InitTrack(110, 10, 10, kTrackColourBox).bytes, 0);
}
