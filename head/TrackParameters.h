#pragma once
// The process-wide tracking parameter block. The in-process tracker reads and writes it on the frame
// thread while the main window and the timers change it, so every access goes through the tracker's
// one lock: a CTrackParameters holds that lock while it lives.

#include "head/TrackBlocks.h"

#include <mutex>
#include <string>

class CTrackParameters {
public:
    // Blocks while a frame pass or a command runs (each is bounded by the frame's size).
    CTrackParameters();
    CTrackParameters(const CTrackParameters&) = delete;
    CTrackParameters& operator=(const CTrackParameters&) = delete;

    TrackParameterBlock* operator->() { return m_block; }
    TrackParameterBlock& operator*() { return *m_block; }

private:
    std::unique_lock<std::mutex> m_guard;
    TrackParameterBlock* m_block;
};

// Resets the parameter of that name (the field names of TrackParameterBlock, exactly) to its
// default; "all" resets every parameter, PRINTTD and the command names and codes, "CMDS" only the
// names and codes. Another name changes nothing.
void TrackDefaultsByName(const std::string& name);

namespace TrackInternal {
// The tracker's lock and the block under it; for code that takes the lock itself.
std::mutex& TrackerLock();
TrackParameterBlock& ParameterBlock();
void ResetParameters(TrackParameterBlock& block, const std::string& name);
// SENSITIVITY as the tracker uses it: 0 .. 99, whatever was stored.
int Sensitivity(const TrackParameterBlock& block);
} // namespace TrackInternal
