#pragma once
// What the stillness capture thread needs of the window that owns it: the capture gate, the
// interval and the frame writer of the stillness archive.

#include "platform/WinTypes.h"

class IStillnessOwner {
public:
    virtual ~IStillnessOwner() = default;
    // The stillness capture gate (the schedule's switch; on while no schedule exists).
    virtual BOOL IsStillnessGateOpen() = 0;
    // The current "Capture\Stillness\TimeInterval", in milliseconds.
    virtual DWORD GetStillnessInterval() = 0;
    // Grabs, stamps and appends one frame to the stillness archive; elapsedMs is what that took (-1
    // when nothing was stored).
    virtual int SaveStillnessFrame(int& elapsedMs) = 0;
};
