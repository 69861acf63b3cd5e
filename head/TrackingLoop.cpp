#include "head/TrackingLoop.h"

#include "head/HeadEngine.h"
#include "head/TrackParameters.h"
#include "platform/ConsoleInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

struct Loop {
    std::mutex lock;
    TrackPoint offsetRight;
    TrackPoint offsetLeft;
    float gainX = 4.0f;
    float gainY = 4.0f;
    std::int32_t stepCounter = 0;
};

Loop& TheLoop() {
    static Loop loop;
    return loop;
}

TrackPoint& OffsetOf(Loop& loop, char channel) {
    return channel == 'L' ? loop.offsetLeft : loop.offsetRight;
}

struct Frame {
    int width = 0;
    int height = 0;
    int rightCamera = 0;
    int leftCamera = 0;
};

Frame TrackingFrame() {
    CTrackParameters parameters;
    return {parameters->IMAGE_X_SIZE, parameters->IMAGE_Y_SIZE, parameters->RIGHT_MONITOR_ID,
            parameters->LEFT_MONITOR_ID};
}

// The divisor follows how far off-centre the object is: up by half a step while it is beyond the
// threshold (to at most the larger of the base and 4), down by half a step while it is inside (to the
// base less one). The base never lies below 2, so the divisor never falls under 1.
float AdaptGain(float gain, float base, int amount, int threshold) {
    if (amount > threshold)
        return std::min(gain + 0.5f, std::max(base, 4.0f));
    if (amount < threshold)
        return std::max(gain - 0.5f, base - 1.0f);
    return gain;
}

int Divide(int offset, float gain) {
    return static_cast<int>(std::trunc(static_cast<float>(offset) / gain));
}

} // namespace

int TrackObject(char channel, int objectId, TrackPoint& centre, std::int32_t& updateTime) {
    if (channel != 'L' && channel != 'R')
        return 0;
    const Frame frame = TrackingFrame();
    TrackPoint aux;
    {
        Loop& loop = TheLoop();
        std::lock_guard guard(loop.lock);
        aux = OffsetOf(loop, channel);
    }
    int result = -1;
    TrackPoint size, topLeft, bottomRight;
    int time = 0, colour = 0;
    if (VisionTrack(VisionDeviceHandle(), objectId, centre, size, aux, time,
                    channel == 'L' ? frame.leftCamera : frame.rightCamera, result, topLeft, bottomRight,
                    colour) != 0)
        updateTime = time;
    return result;
}

int ObjectOffset(char channel, int objectId, JobManager*) {
    TrackPoint centre;
    std::int32_t updateTime = 0;
    const int result = TrackObject(channel, objectId, centre, updateTime);
    Loop& loop = TheLoop();
    {
        std::lock_guard guard(loop.lock);
        OffsetOf(loop, channel) = {};
    }
    if (result <= 0)
        return 0;
    if (updateTime != HeadLastTrackerUpdate(channel)) {
        HeadSetLastTrackerUpdate(channel, updateTime);
        const Frame frame = TrackingFrame();
        std::lock_guard guard(loop.lock);
        OffsetOf(loop, channel) = {frame.width / 2 - centre.x, frame.height / 2 - centre.y};
    }
    return 1;
}

int FixationStep(int objectId, JobManager* manager) {
    HeadSetLastFollowedObject(objectId);
    const HeadEngineState settings = HeadEngineSettings();
    // A single-step aid: on a console each step waits for a line, taken between ticks so that the
    // window keeps answering; a process without one runs on.
    if (settings.stepMode != 0 && !platform::TakeConsoleLine())
        return 0;

    const int found = ObjectOffset('R', objectId, manager);
    if (settings.lights != 0)
        HeadLinkCommand('H', found ? 255 : 0);

    const Frame frame = TrackingFrame();
    int dx = 0, dy = 0;
    int tolerance = settings.tolerance;
    {
        Loop& loop = TheLoop();
        std::lock_guard guard(loop.lock);
        // Every tenth step moves for any amount, so a small lasting offset is worked off.
        if (loop.stepCounter++ == 9) {
            tolerance = 0;
            loop.stepCounter = 0;
        }
        TrackPoint& offset = loop.offsetRight;
        const int ax = std::abs(offset.x);
        const int ay = std::abs(offset.y);
        const float bx = settings.baseGain[0];
        const float by = settings.baseGain[1];
        loop.gainX = AdaptGain(loop.gainX, bx, ax, frame.width / 12);
        loop.gainY = AdaptGain(loop.gainY, by, ay, frame.height / 20);
        if (bx < static_cast<float>(ax))
            offset.x = Divide(offset.x, loop.gainX);
        if (by < static_cast<float>(ay))
            offset.y = Divide(offset.y, loop.gainY);
        dx = offset.x;
        dy = offset.y;
    }

    HeadBufferingOn();
    HeadMoveChannelIfAbove(tolerance, dx, dy, 'R');
    {
        // What was too small to move stays out of the tracker's hint for the next step too.
        Loop& loop = TheLoop();
        std::lock_guard guard(loop.lock);
        loop.offsetRight = {dx, dy};
    }
    HeadBufferingOff();
    return found;
}

TrackingLoopState TrackingLoopSnapshot(char channel) {
    Loop& loop = TheLoop();
    std::lock_guard guard(loop.lock);
    const TrackPoint offset = OffsetOf(loop, channel);
    return {offset.x, offset.y, loop.gainX, loop.gainY, loop.stepCounter};
}

void TrackingLoopRestart(float gainX, float gainY, std::int32_t stepCounter) {
    Loop& loop = TheLoop();
    std::lock_guard guard(loop.lock);
    loop.gainX = gainX;
    loop.gainY = gainY;
    loop.stepCounter = stepCounter;
}
