#pragma once
// The schedule's gates: the schedule buttons post WM_USER + 1 to WM_USER + 7 to the main window to
// switch the sound, FTP, e-mail and pager alarms, motion detection, stillness capture and motion
// capture on (1) or off (0). All are open until a schedule closes one. Written on the GUI thread, read
// by the motion capture, stillness and alarm threads: each gate is an atomic of its own.

#include "platform/Messages.h"
#include "platform/WinTypes.h"

#include <array>
#include <atomic>

class CScheduleGates {
public:
    enum Gate {
        kSoundAlarm,
        kFtpAlarm,
        kEmailAlarm,
        kPagerAlarm,
        kMotionDetection,
        kStillnessCapture,
        kMotionCapture,
        kGateCount
    };
    // The first message of the range; the gate of message m is m - kFirstMessage.
    static constexpr UINT kFirstMessage = WM_USER + 1;

    CScheduleGates() {
        for (auto& gate : m_gates)
            gate = 1;
    }
    CScheduleGates(const CScheduleGates&) = delete;
    CScheduleGates& operator=(const CScheduleGates&) = delete;

    DWORD Get(Gate gate) const { return m_gates[gate].load(); }
    bool IsOpen(Gate gate) const { return Get(gate) != 0; }
    void Set(Gate gate, DWORD state) { m_gates[gate] = state; }
    // The gate a message switches; false for a message of no gate.
    static bool GateOfMessage(UINT message, Gate& gate) {
        if (message < kFirstMessage || message >= kFirstMessage + kGateCount)
            return false;
        gate = static_cast<Gate>(message - kFirstMessage);
        return true;
    }
    // Its name in the trace of a switch.
    static const char* Name(Gate gate) {
        static const char* const kNames[] = {"Sound Alarm",   "FTP Alarm",        "Email Alarm",
                                             "Pager Alarm",   "Motion Detection", "Stillness Capture",
                                             "Motion Capture"};
        return kNames[gate];
    }

private:
    std::array<std::atomic<DWORD>, kGateCount> m_gates;
};
