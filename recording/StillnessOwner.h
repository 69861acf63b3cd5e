#pragma once
// What the stillness capture thread needs of the window that owns it: the capture gate, the
// interval and the frame writer of the stillness archive.

#include "platform/WinTypes.h"

// The shortest stillness interval: the capture page refuses less, and a smaller stored interval
// (from an older version, the web or the store) is taken as this, never as a frame per grab.
inline constexpr DWORD kMinStillnessIntervalMs = 50;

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
