#pragma once
// The closed loop that keeps the followed subject in the middle of the picture. While the head engine
// fixates, every step of the head job runs one FixationStep: the tracker says where the object is, the
// distance from the frame centre becomes a head move through a divisor (gain) that grows while the
// object is far off-centre and shrinks while it is near, and the move goes out only when it reaches
// the engine's tolerance in head units (any size on every tenth step).
//
// The loop's state is process-wide and survives between fixations; the gains and the step counter
// are never reset. Runs on the user interface thread, inside the job manager's tick; each step makes
// three head service requests (buffering on, buffering off, flush buffer) and a fourth, move_to, when
// it moves, each bounded by the channel's one-second waits.

#include "head/VisionDevice.h"

#include <cstdint>

class JobManager;

// One step for the object: 1 when the tracker reports it found, else 0. The manager is not used.
// In step mode (HD_STEP) with a terminal on standard input a step waits for a typed line without
// blocking: until one has come, the step is skipped (0). Without a terminal it runs at once.
int FixationStep(int objectId, JobManager* manager);

// The offset (frame centre minus object centre) for the channel from the tracker's latest result:
// 1 found, 0 not found. A result already acted on leaves the offset (0, 0).
int ObjectOffset(char channel, int objectId, JobManager* manager);

// The tracker's result value for the object on the channel's camera, with its centre and update time
// as outputs: -1 when the command could not be sent; 0 for a channel other than 'L' or 'R'.
int TrackObject(char channel, int objectId, TrackPoint& centre, std::int32_t& updateTime);

// The loop's state, for the main window's menu and the tests.
struct TrackingLoopState {
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    float gainX = 4.0f;
    float gainY = 4.0f;
    std::int32_t stepCounter = 0;
};
TrackingLoopState TrackingLoopSnapshot(char channel = 'R');
// Sets the current gains and the step counter (tests start from a known state).
void TrackingLoopRestart(float gainX, float gainY, std::int32_t stepCounter);
