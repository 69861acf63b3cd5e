#include "head/TrackingLoop.h"

#include "head/HeadEngine.h"
#include "head/TrackParameters.h"
#include "tests/head/NullHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A head that writes down what it is sent, as the service would log it.
class RecordingHead : public CNullHead {
public:
    std::vector<std::string> log;

    bool move_to(float pan, float tilt) override { return Move("move_to", pan, tilt); }
    bool move_by(float pan, float tilt) override { return Move("move_by", pan, tilt); }
    int send_command(const std::string& text) override {
        log.push_back(text);
        return 1;
    }

    std::vector<std::string> Moves() const {
        std::vector<std::string> moves;
        for (const auto& line : log)
            if (line.rfind("move_", 0) == 0)
                moves.push_back(line);
        return moves;
    }

private:
    bool Move(const char* command, float pan, float tilt) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %f,%f", command, pan, tilt);
        log.push_back(text);
        return true;
    }
};

// A vision device whose answer to TRACK is set by the test; it notes the hint point it was given.
class ScriptedTracker : public platform::IDeviceInterfaces {
public:
    int result = 3;
    TrackPoint centre;
    std::int32_t updateTime = 1;
    TrackPoint lastAux;
    int tracks = 0;

    platform::DeviceLookup FindInterface(const std::string&, int, std::string& path) override {
        path = "/devices/vision0";
        return platform::DeviceLookup::Found;
    }
    platform::DeviceHandle Open(const std::string&) override { return 77; }
    bool IoControl(platform::DeviceHandle, DWORD code, const void* in, DWORD inBytes, void* out,
                   DWORD outBytes, DWORD& returned) override {
        std::memcpy(out, in, std::min(inBytes, outBytes));
        returned = outBytes;
        if (code != kVisionCommandControl || inBytes != sizeof(TrackCommandBlock))
            return true;
        auto* reply = static_cast<TrackCommandBlock*>(out);
        if (reply->command == TRACK) {
            ++tracks;
            lastAux = {reply->auxX, reply->auxY};
            reply->result = result;
            reply->centreX = centre.x;
            reply->centreY = centre.y;
            reply->updateTime = updateTime;
        }
        return true;
    }
    void Close(platform::DeviceHandle) override {}
};

// The engine as the main window leaves it for tracking (defaults, +-1 scales, limits), a recording
// head, the scripted tracker in a 176 x 144 frame, and the loop at gains 4.
class Loop : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InstallDeviceInterfaces(tracker);
        VisionSetSoftwareMode(false);
        VisionSetDeviceHandle(0);
        VisionSetDeviceHandle(VisionDeviceOpen());
        {
            CTrackParameters parameters;
            parameters->IMAGE_X_SIZE = 176;
            parameters->IMAGE_Y_SIZE = 144;
        }
        HeadEngineSetClient(&head);
        HeadEngineInit("all");
        HeadEngineChange([](HeadEngineState& s) {
            s.lights = 0;
            for (int i : {0, 2}) {
                s.minimum[i] = -80;
                s.maximum[i] = 80;
            }
            for (int i : {1, 3}) {
                s.minimum[i] = -55;
                s.maximum[i] = 55;
            }
        });
        HeadEngineReset();
        head.log.clear();
        TrackingLoopRestart(4.0f, 4.0f, 0);
    }
    void TearDown() override {
        HeadEngineSetClient(nullptr);
        VisionSetDeviceHandle(0);
        VisionSetSoftwareMode(true);
        platform::InstallDeviceInterfaces(nullptr);
    }
    // A new result of the tracker at this centre.
    void Sees(int x, int y) {
        tracker->centre = {x, y};
        ++tracker->updateTime;
    }

    std::shared_ptr<ScriptedTracker> tracker = std::make_shared<ScriptedTracker>();
    RecordingHead head;
};

} // namespace

TEST_F(Loop, AFarObjectIsDividedByTheGainAndMovedFromTheRecord) {
    HeadEngineChange([](HeadEngineState& s) { s.SelectHeadModel("Tiltrax"); });
    Sees(120, 72);
    EXPECT_EQ(FixationStep(1, nullptr), 1);
    TrackingLoopState state = TrackingLoopSnapshot();
    EXPECT_FLOAT_EQ(state.gainX, 4.0f); // min(4.5, max(4, 4))
    EXPECT_FLOAT_EQ(state.gainY, 3.5f); // max(3.5, 3)
    EXPECT_EQ(HeadLastFollowedObject(), 1);
    // -32 / 4 = -8 px = -3.17 units: three units left, from the record (0, 0).
    EXPECT_EQ(head.log, (std::vector<std::string>{"buffering on", "move_to -1.923077,-0.000000",
                                                  "buffering off", "flush buffer"}));
    EXPECT_EQ(HeadRecordedPosition().rightPan, -3);
    // The divided offset is the tracker's hint on the next step.
    Sees(120, 72);
    FixationStep(1, nullptr);
    EXPECT_EQ(tracker->lastAux.x, -8);
}

TEST_F(Loop, ACentredObjectLowersTheGainsToBaseLessOneAndNeverMoves) {
    for (int i = 0; i < 8; ++i) {
        Sees(88, 72);
        EXPECT_EQ(FixationStep(1, nullptr), 1);
    }
    TrackingLoopState state = TrackingLoopSnapshot();
    EXPECT_FLOAT_EQ(state.gainX, 3.0f);
    EXPECT_FLOAT_EQ(state.gainY, 3.0f);
    EXPECT_TRUE(head.Moves().empty());
    EXPECT_EQ(head.log.size(), 8u * 3u); // the buffering texts on every step
}

TEST_F(Loop, ASmallOffsetMovesOnlyOnEveryTenthStep) {
    // 4 px is not above the base gain 4, so it goes undivided: 1.02 units, under the tolerance of 3.
    std::vector<int> movedAt;
    for (int step = 1; step <= 20; ++step) {
        Sees(84, 72);
        FixationStep(1, nullptr);
        if (!head.Moves().empty())
            movedAt.push_back(step);
        head.log.clear();
    }
    EXPECT_EQ(movedAt, (std::vector<int>{10, 20}));
    EXPECT_EQ(HeadRecordedPosition().rightPan, 2);
}

TEST_F(Loop, AResultAlreadyActedOnOrNoResultMovesNothing) {
    HeadEngineChange([](HeadEngineState& s) { s.tolerance = 0; });
    Sees(40, 72);
    EXPECT_EQ(FixationStep(1, nullptr), 1);
    ASSERT_EQ(head.Moves().size(), 1u);

    struct Case {
        const char* what;
        int result;
        bool newTime;
        bool device;
        int found;
    };
    const Case cases[] = {
        {"the same update time again", 3, false, true, 1},
        {"object lost", 0, true, true, 0},
        {"object searched for", -1, true, true, 0},
        {"tracker command not sent", 3, true, false, 0},
    };
    for (const Case& c : cases) {
        head.log.clear();
        tracker->result = c.result;
        if (c.newTime)
            Sees(40, 72);
        VisionSetDeviceHandle(c.device ? 77 : 0);
        EXPECT_EQ(FixationStep(1, nullptr), c.found) << c.what;
        // The buffering texts still go; the offset is (0, 0).
        EXPECT_EQ(head.log, (std::vector<std::string>{"buffering on", "buffering off", "flush buffer"}))
            << c.what;
        EXPECT_EQ(TrackingLoopSnapshot().offsetX, 0) << c.what;
    }
}

TEST_F(Loop, BaseGainsComeOnlyThroughTheBoundedSpeedSoTheDivisorStaysAboveOne) {
    // A speed of 12 would make the base 1 and, a step later, a divisor of 0.
    for (double speed : {12.0, 20.0, -40.0}) {
        HeadSetSpeed(speed);
        TrackingLoopRestart(4.0f, 4.0f, 0);
        for (int i = 0; i < 12; ++i) {
            Sees(88 + (i % 2 ? 30 : 0), 72);
            FixationStep(1, nullptr);
            TrackingLoopState state = TrackingLoopSnapshot();
            EXPECT_GE(state.gainX, 1.0f) << speed;
            EXPECT_GE(state.gainY, 1.0f) << speed;
        }
    }
}

// Standard input replaced for one test, and given back.
class StandardInput {
public:
    explicit StandardInput(int fd) : m_saved(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StandardInput() {
        dup2(m_saved, STDIN_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

TEST_F(Loop, StepModeWaitsForATypedLineOnlyOnATerminalAndNeverBlocks) {
    HeadEngineChange([](HeadEngineState& s) { s.stepMode = 1; });
    {
        // A pipe that stays open and empty: no console, the steps run.
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        StandardInput input(ends[0]);
        Sees(88, 72);
        EXPECT_EQ(FixationStep(1, nullptr), 1);
        EXPECT_EQ(head.log.size(), 3u);
        close(ends[0]);
        close(ends[1]);
    }
    head.log.clear();
    {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        StandardInput input(slave);
        // Nothing typed: each step returns at once and does nothing.
        for (int i = 0; i < 3; ++i) {
            Sees(88, 72);
            EXPECT_EQ(FixationStep(1, nullptr), 0);
        }
        EXPECT_TRUE(head.log.empty());
        // Two lines: two steps, then waiting again.
        ASSERT_EQ(write(master, "\n\n", 2), 2);
        int ran = 0;
        for (int i = 0; i < 200 && ran < 2; ++i) {
            Sees(88, 72);
            ran += FixationStep(1, nullptr);
            if (ran < 2)
                usleep(5000); // the terminal hands the lines on in its own time
        }
        EXPECT_EQ(ran, 2);
        Sees(88, 72);
        EXPECT_EQ(FixationStep(1, nullptr), 0);
        EXPECT_EQ(head.log.size(), 6u);
        close(slave);
        close(master);
    }
}
