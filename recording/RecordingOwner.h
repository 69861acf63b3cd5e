#pragma once
// What the recording window asks of the window that runs the clip: to end the clip at a time
// (seconds since 1970 of the installed clock); the clip's own timer then ends it.

#include <cstdint>

class IRecordingOwner {
public:
    virtual ~IRecordingOwner() = default;
    virtual void SetCaptureEndTime(std::int64_t endTime) = 0;
};
