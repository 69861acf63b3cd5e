#pragma once
// The requester's side of the rights handshake with the panel, one for every program that asks (the
// camera, the player): the request goes to a panel window as code 15 of a panel command block, and
// the panel answers later by setting one of two named events.
//
// The two events carry no request of their own, so one request of all the panel's programs waits at
// a time: a request while another waits (in this process or any other, the named mutex "Corvanta
// Rights Request" taken without waiting) is refused at once and not sent. Both events are reset before
// the panel is asked, so an answer left from before decides nothing.

#include "common/PanelCommandBlock.h"
#include "platform/NamedEvent.h"
#include "platform/WinTypes.h"

#include <string>

inline constexpr const char* kRightsGrantedEvent = "F58F50E1-76DA-4b0b-9FE7-8E235AA287EE";
inline constexpr const char* kRightsRefusedEvent = "F58F50E1-76DA-4b0b-8FE7-8E235AA287EE";
inline constexpr const char* kRightsRequestMutex = "Corvanta Rights Request";
inline constexpr int kRightsCode = PanelCodeValue(PanelCode::Rights);
// The panel's answer to the request that means "wait for the events"; WaitForRights' answers.
inline constexpr LRESULT kRightsAccepted = 100;
inline constexpr int kRightsGranted = 100;
inline constexpr int kRightsRefused = 101;
// The wait looks this often whether the asked window is still there.
inline constexpr DWORD kRightsWindowCheckMs = 1000;

struct RightsRequest {
    HWND to = 0;          // the panel window asked
    HWND from = 0;        // the asking window (wParam of the record), 0 for none
    std::string text;     // the record's text
    std::string caption;  // of the "Cannot create event!" box
    UINT replyWaitMs = 0; // the longest wait for the panel's first answer
};

// Asks and waits for the panel's decision: TRUE only when it granted. While the wait lasts the
// calling thread's Qt events keep flowing. Waits at most request.replyWaitMs for the first answer,
// then until an event is set, the asked window is gone (looked at every kRightsWindowCheckMs) or the
// application quits.
BOOL RequestRights(const RightsRequest& request);

// Waits until one of the two events is set and resets it: kRightsGranted for the first,
// kRightsRefused for the second; kRightsRefused also once asked (when not 0) is no window any more,
// or when the application quits. No time-out otherwise: the panel's login dialog waits for a person.
int WaitForRights(platform::CNamedEvent& granted, platform::CNamedEvent& refused, HWND asked);
