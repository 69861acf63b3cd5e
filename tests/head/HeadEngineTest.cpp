#include "head/HeadEngine.h"

#include "head/JobManager.h"
#include "head/TiltraxSvcSvrClient.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/head/NullHead.h"
#include "tests/head/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace corvanta::test;

namespace {

// tiltrax-service with one head that moves at once, and the engine driving it through a client.
class EngineHead {
public:
    EngineHead() : m_service({"--speed", "0"}) {
        EXPECT_TRUE(m_client.register_client("Lumivue: cam1", false));
        // The service announces head 0 to this client, which then opens the head's channel.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The head is in use once its own channel answers.
        float pan = 0, tilt = 0;
        while (!(m_client.get_device_handle() == 0 && m_client.get_position(pan, tilt)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(m_client.get_device_handle(), 0);
        HeadEngineSetClient(&m_client);
    }
    ~EngineHead() { HeadEngineSetClient(nullptr); }

    HeadService& Service() { return m_service; }
    CTiltraxSvcSvrClient& Client() { return m_client; }
    int Count(const std::string& command) {
        m_service.Idle();
        int n = 0;
        for (const auto& line : m_service.Log())
            n += line.command == command;
        return n;
    }
    // Pan and tilt of the last logged move_to or move_by.
    std::pair<double, double> Last(const std::string& command) {
        m_service.Idle();
        std::string param = m_service.Last(command).param;
        auto comma = param.find(',');
        if (comma == std::string::npos)
            return {std::nan(""), std::nan("")};
        return {std::stod(param.substr(0, comma)), std::stod(param.substr(comma + 1))};
    }

private:
    HeadService m_service;
    CTiltraxSvcSvrClient m_client;
};

void SetLimits(int panMin, int panMax, int tiltMin, int tiltMax) {
    HeadEngineChange([&](HeadEngineState& s) {
        for (int i : {0, 2}) {
            s.minimum[i] = panMin;
            s.maximum[i] = panMax;
        }
        for (int i : {1, 3}) {
            s.minimum[i] = tiltMin;
            s.maximum[i] = tiltMax;
        }
    });
}

// Degrees per image that make one pixel of the default 176 x 144 frame worth these degrees.
void DegreesPerPixel(float pan, float tilt) {
    HeadEngineChange([&](HeadEngineState& s) {
        s.degreesPerImage[0] = s.degreesPerImage[2] = s.degreesPerImage[4] = pan * 176.0f;
        s.degreesPerImage[1] = s.degreesPerImage[3] = tilt * 144.0f;
    });
}

} // namespace

TEST(HeadEngine, StartsWithTiltraxScalesAndInitSetsTheDefaultsOnly) {
    HeadEngineState start = HeadEngineSettings();
    EXPECT_FLOAT_EQ(start.scale[0], 1.56f);
    EXPECT_FLOAT_EQ(start.scale[1], -2.16f);
    EXPECT_EQ(start.tolerance, 0);
    EXPECT_FLOAT_EQ(start.degreesPerImage[0], 0.0f);

    SetLimits(-80, 80, -55, 55);
    HeadResetScales();
    HeadEngineInit("all");
    HeadEngineState s = HeadEngineSettings();
    EXPECT_EQ(s.axisId[0], 4);
    EXPECT_EQ(s.axisId[4], 8);
    EXPECT_EQ(s.nudge[3], 20);
    EXPECT_FLOAT_EQ(s.degreesPerImage[0], 44.76f);
    EXPECT_FLOAT_EQ(s.degreesPerImage[1], 38.6f);
    EXPECT_FLOAT_EQ(s.baseGain[4], 4.0f);
    EXPECT_EQ(s.tolerance, 3);
    EXPECT_EQ(s.stepMode, 0);
    EXPECT_EQ(s.lights, 1);
    // Limits and scales stay.
    EXPECT_EQ(s.maximum[0], 80);
    EXPECT_EQ(s.minimum[3], -55);
    EXPECT_FLOAT_EQ(s.scale[0], 1.0f);
    EXPECT_FLOAT_EQ(s.scale[1], -1.0f);
}

TEST(HeadEngine, ModelsLimitsAndConversions) {
    struct Model {
        const char* name;
        float pan, tilt;
    };
    const Model models[] = {
        {"torqon", 1.21f, -2.02f},
        {"TILTRAX", 1.56f, -2.16f},
        {"Velk", 1.56f, -2.16f}, // another name keeps them
    };
    for (const auto& m : models) {
        HeadEngineChange([&](HeadEngineState& s) { s.SelectHeadModel(m.name); });
        HeadEngineState s = HeadEngineSettings();
        EXPECT_FLOAT_EQ(s.scale[0], m.pan) << m.name;
        EXPECT_FLOAT_EQ(s.scale[1], m.tilt) << m.name;
        EXPECT_FLOAT_EQ(s.scale[3], m.tilt) << m.name;
        EXPECT_FLOAT_EQ(s.scale[4], m.pan) << m.name;
    }

    // A minimum above the maximum wins; other axis ids pass through.
    SetLimits(120, 100, -10, 10);
    for (int value : {-500, 0, 110, 500})
        EXPECT_EQ(ClampToAxisLimits(HEAD_AXIS_RIGHT_PAN, value), 120) << value;
    EXPECT_EQ(ClampToAxisLimits(HEAD_AXIS_RIGHT_TILT, 30), 10);
    EXPECT_EQ(ClampToAxisLimits(3, 777), 777);

    HeadEngineInit("all"); // 44.76 x 38.6 degrees over 176 x 144 pixels, Tiltrax scales
    EXPECT_FLOAT_EQ(PixelsToDegreesX(176), 44.76f);
    EXPECT_FLOAT_EQ(PixelsToDegreesY(-72), -19.3f);
    EXPECT_FLOAT_EQ(HeadAxisFactor(HEAD_AXIS_RIGHT_PAN), 1.56f * 44.76f / 176.0f);
    EXPECT_FLOAT_EQ(HeadAxisFactor(HEAD_AXIS_LEFT_TILT), -2.16f * 38.6f / 144.0f);
    EXPECT_FLOAT_EQ(HeadAxisFactor(9), 0.0f);
    EXPECT_EQ(PixelsToHeadUnits(HEAD_AXIS_RIGHT_PAN, 100), 39);   // 39.67 truncated
    EXPECT_EQ(PixelsToHeadUnits(HEAD_AXIS_RIGHT_TILT, 100), -57); // -57.9 truncated
    EXPECT_EQ(HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, 40), 100);
    // A factor of 0.00001 or less converts everything to 0.
    HeadEngineChange([](HeadEngineState& s) { s.degreesPerImage[0] = 0.000001f; });
    EXPECT_EQ(HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, 40), 0);
    EXPECT_EQ(PixelsToHeadUnits(HEAD_AXIS_RIGHT_PAN, 4000), 0);
    EXPECT_FLOAT_EQ(FloatAbs(-2.5f), 2.5f);
}

TEST(HeadEngine, SpeedGivesTheBaseGainsWithinTheirRange) {
    HeadEngineInit("all");
    struct Case {
        double speed;
        float gain;
    };
    const Case cases[] = {
        {6, 4.0f},
        {1, 6.5f},
        {10, 2.0f},
        {12, 2.0f}, // (10 - 12) / 2 + 2 = 1 would let the loop's divisor reach 0
        {-10, 7.0f},
        {std::nan(""), 4.0f},
        {std::numeric_limits<double>::infinity(), 4.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(HeadSetSpeed(c.speed), c.gain) << c.speed;
        HeadEngineState s = HeadEngineSettings();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(s.baseGain[i], c.gain) << c.speed;
        EXPECT_FLOAT_EQ(s.baseGain[4], 4.0f); // the head pan keeps its own
    }
}

TEST(HeadEngine, FixateNeedsCalibrationAndStopFixateStopsTheObjectAboveTheFollowedOne) {
    HeadEngineInit("all");
    HeadJobCommand fixate;
    fixate.code = FIXATE;
    fixate.camera = kHeadRightCamera;
    fixate.object = 1;
    fixate.calibratedOut = 9;
    EXPECT_EQ(HeadExecuteCommand(fixate, nullptr), 0);
    EXPECT_EQ(fixate.calibratedOut, 0);
    EXPECT_FALSE(HeadIsFixating());

    // Objects 1 and 2 in the tracker; the engine is reset (calibrated) as a head job does it.
    ASSERT_EQ(InitTrack(1, 88, 72, 0).bytes, 100);
    ASSERT_EQ(InitTrack(2, 40, 40, 0).bytes, 100);
    HeadEngineReset();
    EXPECT_TRUE(HeadIsCalibrated());
    EXPECT_EQ(HeadExecuteCommand(fixate, nullptr), 0);
    EXPECT_EQ(fixate.calibratedOut, 1);
    EXPECT_TRUE(HeadIsFixating());
    EXPECT_EQ(HeadFollowedObject(), 1);
    EXPECT_EQ(VisionDeviceHandle(), kSoftwareVisionHandle);

    HeadSetLastFollowedObject(1); // a tracking step for object 1
    HeadJobCommand stop;
    stop.code = STOP_FIXATE;
    HeadExecuteCommand(stop, nullptr);
    EXPECT_FALSE(HeadIsFixating());
    EXPECT_EQ(Command(Block(TRACK, 1, RightCamera())).bytes, 100);
    EXPECT_EQ(Command(Block(TRACK, 2, RightCamera())).bytes, 0);

    // Codes the system never sends change nothing.
    HeadEngineRecord before = HeadRecordedPosition();
    for (int code : {int(MOVE_EYE), int(HOME_HEAD), int(GET_HEAD_POS), 99}) {
        HeadJobCommand other;
        other.code = code;
        other.rightX = 50;
        EXPECT_EQ(HeadExecuteCommand(other, nullptr), 0);
        EXPECT_EQ(HeadRecordedPosition().rightPan, before.rightPan);
        EXPECT_FALSE(HeadIsFixating());
    }
}

TEST(HeadEngine, WithoutAHeadPositionsStayAndOtherChannelsDoNothing) {
    HeadEngineInit("all");
    SetLimits(-80, 80, -55, 55);
    int values[5] = {11, 12, 13, 14, 15};
    EXPECT_FALSE(HeadGetPosition(values[0], values[1], values[2], values[3], values[4]));
    EXPECT_EQ(values[0], 11);
    EXPECT_EQ(values[4], 15);

    HeadMoveChannel('R', 100, 0);
    HeadEngineRecord moved = HeadRecordedPosition();
    EXPECT_EQ(moved.rightPan, 39);
    HeadMoveChannel('L', 100, 100);
    int dx = 1, dy = 1;
    HeadMoveChannelIfAbove(3, dx, dy, 'L');
    EXPECT_EQ(dx, 1); // not even written back
    EXPECT_EQ(HeadRecordedPosition().rightPan, moved.rightPan);
    int value = -1;
    HeadAxisPosition(HEAD_AXIS_RIGHT_PAN, value);
    EXPECT_EQ(value, 39);
    HeadAxisPosition(3, value);
    EXPECT_EQ(value, 39);

    // STOP_FIXATE without an answer keeps the record as commanded.
    HeadJobCommand stop;
    stop.code = STOP_FIXATE;
    HeadExecuteCommand(stop, nullptr);
    EXPECT_EQ(HeadRecordedPosition().rightPan, 39);
}

namespace {
// A head whose position the test sets, counting the asks; commands stands for the client's count of
// requests that may move it (-1: a client that does not count).
class CWatchedHead : public CNullHead {
public:
    bool get_position(float& p, float& t) override {
        ++asks;
        p = pan;
        t = tilt;
        return answers;
    }
    long long commands_sent() override { return commands; }
    int asks = 0;
    float pan = 10.4f, tilt = -2.6f;
    long long commands = 0;
    bool answers = true;
};
} // namespace

// The analysis and the alarm check ask many times a second: the service is asked only while the head
// can have moved, and every answer they get is the head's position at most the refresh bound ago.
TEST(HeadEngine, AWatchedPositionIsAskedWhileTheHeadCanHaveMoved) {
    CSimulatedClock clock;
    InstallClock(&clock);
    HeadResetScales(); // one head unit per degree, tilt turned
    CWatchedHead head;
    HeadEngineSetClient(&head);
    int lp = 0, lt = 0, rp = 0, rt = 0, hp = 7;
    auto watch = [&](std::int64_t advanceMs) {
        clock.Advance(advanceMs);
        return HeadWatchPosition(lp, lt, rp, rt, hp);
    };

    // Asked until the same answer came back over the still span, then given again.
    ASSERT_TRUE(watch(0));
    EXPECT_EQ(rp, 10);
    EXPECT_EQ(lp, 10);
    EXPECT_EQ(lt, 2);
    EXPECT_EQ(hp, 0);
    ASSERT_TRUE(watch(kHeadStillMs / 2));
    ASSERT_TRUE(watch(kHeadStillMs / 2));
    EXPECT_EQ(head.asks, 3);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(watch(10));
    EXPECT_EQ(head.asks, 3);
    EXPECT_EQ(rp, 10);

    // A head moved by someone else is seen once the refresh bound passed.
    head.pan = 20.5f;
    ASSERT_TRUE(watch(kHeadWatchRefreshMs - 60));
    EXPECT_EQ(rp, 10);
    ASSERT_TRUE(watch(10));
    EXPECT_EQ(rp, 20);
    EXPECT_EQ(head.asks, 4);

    // A request of ours that may move it: asked at once, and on every call while the answers change.
    head.commands = 1;
    head.pan = 30.0f;
    ASSERT_TRUE(watch(1));
    EXPECT_EQ(rp, 30);
    for (int i = 0; i < 4; ++i) {
        head.pan += 1.0f;
        ASSERT_TRUE(watch(kHeadStillMs));
        EXPECT_EQ(rp, 31 + i);
    }
    EXPECT_EQ(head.asks, 9);

    // A head that does not answer: false with the outputs untouched, and asked again next time.
    head.answers = false;
    rp = 99;
    EXPECT_FALSE(watch(1));
    EXPECT_EQ(rp, 99);
    head.answers = true;
    ASSERT_TRUE(watch(1));
    EXPECT_EQ(head.asks, 11);
    EXPECT_EQ(rp, 34);

    // A client that does not count is asked every time; so is a new client.
    head.commands = -1;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(watch(kHeadStillMs));
    EXPECT_EQ(head.asks, 14);
    CWatchedHead other;
    other.pan = 5.0f;
    HeadEngineSetClient(&other);
    ASSERT_TRUE(watch(1));
    EXPECT_EQ(rp, 5);
    EXPECT_EQ(other.asks, 1);

    HeadEngineSetClient(nullptr);
    EXPECT_FALSE(watch(1));
    InstallClock(nullptr);
}

// The client counts every request that may move the head, before it goes, and none that only reads.
TEST(HeadEngineWithService, TheClientCountsWhatMayMoveTheHead) {
    EngineHead head;
    CTiltraxSvcSvrClient& client = head.Client();
    const long long start = client.commands_sent();
    float pan = 0, tilt = 0;
    ASSERT_TRUE(client.get_position(pan, tilt));
    std::string description;
    client.get_current_description(description);
    client.get_device_count();
    EXPECT_EQ(client.commands_sent(), start);
    ASSERT_TRUE(client.move_to(3.0f, 1.0f));
    EXPECT_EQ(client.commands_sent(), start + 1);
    client.move_by(1.0f, 0.0f);
    client.send_command("led on");
    EXPECT_EQ(client.commands_sent(), start + 3);
    // The position moved by this client is asked again at once.
    int lp = 0, lt = 0, rp = 0, rt = 0, hp = 0;
    HeadResetScales();
    ASSERT_TRUE(HeadWatchPosition(lp, lt, rp, rt, hp));
    ASSERT_TRUE(client.move_to(-7.0f, 2.0f));
    ASSERT_TRUE(HeadWatchPosition(lp, lt, rp, rt, hp));
    EXPECT_EQ(rp, -7);
    EXPECT_EQ(rt, -2);
}

TEST(HeadEngineWithService, MoveByRaisesTheLargerOfTwoSmallAxesToOneHeadUnit) {
    EngineHead head;
    HeadEngineInit("all");
    struct Case {
        float panDegreesPerPixel, tiltDegreesPerPixel;
        int panPixels, tiltPixels;
        const char* logged;
    };
    const Case cases[] = {
        {0.3f, 0.1f, 1, 1, "0.641026,0.100000"},   // 0.3 and 0.1 degrees: pan goes one unit (1 / 1.56)
        {0.3f, 0.1f, 1, 0, "0.300000,0.000000"},   // one axis only is never raised
        {0.1f, 0.3f, -1, 1, "-0.100000,0.462963"}, // tilt is the larger: one unit of 2.16
        {0.3f, 0.1f, 10, 10, "3.000000,1.000000"}, // larger than a unit: as it is
    };
    for (const auto& c : cases) {
        DegreesPerPixel(c.panDegreesPerPixel, c.tiltDegreesPerPixel);
        HeadMoveBy(0, c.tiltPixels, c.panPixels, 0, 0);
        head.Service().Idle();
        EXPECT_EQ(head.Service().Last("move_by").param, c.logged);
    }
}

TEST(HeadEngineWithService, PositionIsWholeDegreesTimesTheScale) {
    EngineHead head;
    HeadResetScales();
    ASSERT_TRUE(head.Client().move_to(12.7f, -3.2f));
    int lp = 0, lt = 0, rp = 0, rt = 0, hp = 7;
    ASSERT_TRUE(HeadGetPosition(lp, lt, rp, rt, hp));
    EXPECT_EQ(rp, 12);
    EXPECT_EQ(lp, 12);
    EXPECT_EQ(rt, 3);
    EXPECT_EQ(lt, 3);
    EXPECT_EQ(hp, 0);

    HeadEngineChange([](HeadEngineState& s) { s.SelectHeadModel("Tiltrax"); });
    ASSERT_TRUE(HeadGetPosition(lp, lt, rp, rt, hp));
    EXPECT_EQ(rp, 18); // 12 * 1.56 = 18.72
    EXPECT_EQ(rt, 6);  // -3 * -2.16 = 6.48

    // A head that does not answer leaves the outputs alone.
    ASSERT_EQ(head.Service().Ctl("error on"), "ok");
    rp = 99;
    EXPECT_FALSE(HeadGetPosition(lp, lt, rp, rt, hp));
    EXPECT_EQ(rp, 99);
}

TEST(HeadEngineWithService, ATrackingMoveGoesWhenItReachesTheTolerance) {
    EngineHead head;
    HeadEngineInit("all");
    HeadResetScales();
    SetLimits(-1000, 1000, -1000, 1000);
    struct Case {
        float degreesPerImage;
        int dx;
        bool moves;
    };
    const Case cases[] = {
        {88.0f, 6, true},    // 0.5 units per pixel: 3.0 units
        {51.04f, 10, false}, // 0.29 units per pixel: 2.9 units
        {88.0f, -6, true},
    };
    for (const auto& c : cases) {
        HeadEngineChange([&](HeadEngineState& s) { s.degreesPerImage[0] = c.degreesPerImage; });
        int before = head.Count("move_to");
        int dx = c.dx, dy = 0;
        HeadMoveChannelIfAbove(3, dx, dy, 'R');
        EXPECT_EQ(dx, c.moves ? c.dx : 0) << c.dx;
        EXPECT_EQ(head.Count("move_to"), before + (c.moves ? 1 : 0)) << c.degreesPerImage;
    }
    // Limits not loaded: both 0, so the record stays at 0 and nothing moves.
    SetLimits(0, 0, 0, 0);
    ASSERT_EQ(HeadRecordedPosition().rightPan, 0);
    int before = head.Count("move_to");
    HeadMoveChannel('R', 40, 40);
    EXPECT_EQ(HeadRecordedPosition().rightPan, 0);
    EXPECT_EQ(head.Count("move_to"), before);
}

TEST(HeadEngineWithService, ATrackingMoveAfterAClickMoveContinuesFromThere) {
    EngineHead head;
    HeadEngineInit("all");
    SetLimits(-80, 80, -55, 55);
    HeadEngineReset(); // as the head job does: scales +-1, home, calibrated
    DegreesPerPixel(1.0f, 1.0f);
    HeadMoveBy(0, 0, 10, 0, 0); // a click 10 degrees to the side
    EXPECT_EQ(head.Last("move_by").first, 10.0);
    EXPECT_EQ(HeadRecordedPosition().rightPan, 10);

    HeadJobCommand fixate;
    fixate.code = FIXATE;
    fixate.camera = kHeadRightCamera;
    fixate.object = 1;
    HeadExecuteCommand(fixate, nullptr);
    ASSERT_TRUE(HeadIsFixating());
    HeadMoveChannel('R', 1, 0); // a tracking step, absolute from the record
    auto [pan, tilt] = head.Last("move_to");
    EXPECT_NEAR(pan, 10.0, 1.5);
    EXPECT_NEAR(tilt, 0.0, 0.01);

    // HeadMoveTo and HeadGoHome set the record.
    HeadMoveTo(0, -5, 20, 0, 0);
    EXPECT_EQ(HeadRecordedPosition().rightPan, 20);
    EXPECT_EQ(HeadRecordedPosition().rightTilt, 5); // tilt runs against degrees
    EXPECT_EQ(HeadRecordedPosition().leftTilt, 5);
    HeadSetHome(-7, 4);
    EXPECT_EQ(HeadHomeOf(HEAD_AXIS_HEAD_PAN), -7);
    EXPECT_EQ(HeadHomeOf(HEAD_AXIS_LEFT_TILT), 4);
    HeadGoHome();
    EXPECT_EQ(head.Last("move_to"), (std::pair<double, double>{-7.0, -4.0}));
    EXPECT_EQ(HeadRecordedPosition().rightPan, -7);
    EXPECT_EQ(HeadRecordedPosition().rightTilt, 4);
}

TEST(HeadEngineWithService, AHeadModelChosenAfterAClickKeepsTheHeadWhereItPoints) {
    EngineHead head;
    HeadEngineInit("all");
    SetLimits(-1000, 1000, -1000, 1000);
    HeadEngineReset(); // scales +-1
    HeadSetHome(-4, 2);
    DegreesPerPixel(1.0f, 1.0f);
    HeadMoveBy(0, 5, -10, 0, 0); // a click: pan -10 degrees, tilt 5
    ASSERT_EQ(HeadRecordedPosition().rightPan, -10);

    // The head reports its version: Tiltrax scales. A tracking step of 1 pixel goes on from -10
    // degrees, not from -10 / 1.56.
    HeadSelectModel("Tiltrax");
    EXPECT_EQ(HeadRecordedPosition().rightPan, -16);  // -10 * 1.56 = -15.6
    EXPECT_EQ(HeadRecordedPosition().rightTilt, -11); // 5 * -2.16 = -10.8
    EXPECT_EQ(HeadHomeOf(HEAD_AXIS_RIGHT_PAN), -6);   // -4 * 1.56 = -6.24
    HeadMoveChannel('R', -1, 0);
    auto [pan, tilt] = head.Last("move_to");
    EXPECT_NEAR(pan, -11.0, 0.5);
    EXPECT_NEAR(tilt, 5.0, 0.5);

    // The same model again changes nothing.
    HeadSelectModel("Tiltrax");
    EXPECT_EQ(HeadRecordedPosition().rightTilt, -11);
}

TEST(HeadEngineWithService, BufferingTextsGoToTheHead) {
    EngineHead head;
    HeadBufferingOn();
    HeadBufferingOff();
    head.Service().Idle();
    std::vector<std::string> commands;
    for (const auto& line : head.Service().Log())
        if (line.channel == "_0")
            commands.push_back(line.command);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 3, commands.end()),
              (std::vector<std::string>{"buffering on", "buffering off", "flush buffer"}));
}
