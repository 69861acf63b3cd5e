#pragma once
// What the schedule editor needs of the program that runs it: the process's scheduler and the
// window to which new schedules post their switches (the main camera window). The camera
// implements it and hands it to its schedule buttons.

#include "platform/WinTypes.h"

class CScheduler;

class IScheduleHost {
public:
    virtual ~IScheduleHost() = default;
    virtual CScheduler* GetScheduler() const = 0;
    virtual HWND GetMainWindow() const = 0;
};
