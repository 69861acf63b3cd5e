#pragma once
// Telephony (TAPI lines) over AT modems on serial ports. The line devices are the ports listed in
// HKLM "Software\Corvanta\Telephony" "Ports" (REG_MULTI_SZ, or REG_SZ joined by ";"); none by
// default. A device can make calls when its modem answers "AT" with OK, and voice calls when its
// answer to "AT+FCLASS=?" lists class 8. A call dials with ATD and is dropped with ATH; the modem's
// result codes become call states: CONNECT connected (256), BUSY busy (64), NO CARRIER, NO ANSWER
// and NO DIALTONE disconnected with the modes 1, 64 and 4096, ERROR a failed request.
//
// Messages of a line application are queued and handed to its callback only inside
// lineProcessMessages, on the thread that calls it.
//
// Waits: the probes of lineGetDevCaps at most the modem reply time (3 s; CORVANTA_MODEM_REPLY_MS),
// lineProcessMessages as long as it is told, on the clock it is given.

#include "platform/WaitClock.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using HLINEAPP = std::uint32_t;
using HLINE = std::uint32_t;
using HCALL = std::uint32_t;

inline constexpr LONG LINEERR_ALLOCATED = static_cast<LONG>(0x80000001);
inline constexpr LONG LINEERR_BADDEVICEID = static_cast<LONG>(0x80000002);
inline constexpr LONG LINEERR_INVALAPPHANDLE = static_cast<LONG>(0x80000015);
inline constexpr LONG LINEERR_INVALCALLHANDLE = static_cast<LONG>(0x80000018);
inline constexpr LONG LINEERR_INVALCALLSTATE = static_cast<LONG>(0x8000001C);
inline constexpr LONG LINEERR_INVALLINEHANDLE = static_cast<LONG>(0x8000002B);
inline constexpr LONG LINEERR_INVALPARAM = static_cast<LONG>(0x80000032);
inline constexpr LONG LINEERR_NODRIVER = static_cast<LONG>(0x80000043);
inline constexpr LONG LINEERR_OPERATIONFAILED = static_cast<LONG>(0x80000048);
inline constexpr LONG LINEERR_OPERATIONUNAVAIL = static_cast<LONG>(0x80000049);
inline constexpr LONG LINEERR_RESOURCEUNAVAIL = static_cast<LONG>(0x8000004B);

inline constexpr DWORD LINE_CALLSTATE = 2;
inline constexpr DWORD LINE_CLOSE = 3;
inline constexpr DWORD LINE_LINEDEVSTATE = 8;
inline constexpr DWORD LINE_REPLY = 12;

inline constexpr DWORD LINECALLSTATE_IDLE = 1;
inline constexpr DWORD LINECALLSTATE_DIALING = 16;
inline constexpr DWORD LINECALLSTATE_BUSY = 64;
inline constexpr DWORD LINECALLSTATE_CONNECTED = 256;
inline constexpr DWORD LINECALLSTATE_DISCONNECTED = 0x4000;

inline constexpr DWORD LINEDISCONNECTMODE_NORMAL = 1;
inline constexpr DWORD LINEDISCONNECTMODE_NOANSWER = 64;
inline constexpr DWORD LINEDISCONNECTMODE_NODIALTONE = 4096;

inline constexpr DWORD LINEFEATURE_MAKECALL = 8;
inline constexpr DWORD LINEBEARERMODE_VOICE = 1;
inline constexpr DWORD LINEMEDIAMODE_INTERACTIVEVOICE = 4;
inline constexpr DWORD LINEMEDIAMODE_DATAMODEM = 0x10;

// device: the call (call messages) or line; instance: the line's callback instance.
using LineCallback = std::function<void(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                                        DWORD_PTR param2, DWORD_PTR param3)>;

struct LineDevCaps {
    std::string name; // the port's path
    DWORD lineFeatures = 0;
    DWORD bearerModes = 0;
    DWORD mediaModes = 0;
};

LONG lineInitialize(HLINEAPP* app, LineCallback callback, DWORD* deviceCount);
LONG lineShutdown(HLINEAPP app);
// Every device speaks versions 0x10003 to 0x30000.
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* version);
LONG lineGetDevCaps(HLINEAPP app, DWORD device, LineDevCaps& caps);
LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD_PTR instance);
// A positive request id: the call is dialling, its outcome comes as LINE_REPLY and call states. An
// empty number, or a line with a call, fails at once.
LONG lineMakeCall(HLINE line, HCALL* call, const std::string& number);
LONG lineDrop(HCALL call);
LONG lineDeallocateCall(HCALL call);
LONG lineClose(HLINE line);
// "comm/datamodem" of a connected call: a descriptor of the modem's port for the caller, who closes
// it with lineCloseCommHandle.
LONG lineGetID(HCALL call, const std::string& deviceClass, std::intptr_t& handle);
void lineCloseCommHandle(std::intptr_t handle);
// The line of a call (lineGetCallInfo's line); 0 when the call is not known.
HLINE lineGetCallLine(HCALL call);

// Hands the queued messages of app to its callback on this thread. Waits up to timeoutMs of clock's
// time for the first, and ends early when stop() holds. Returns the number handed over.
int lineProcessMessages(HLINEAPP app, const IWaitClock& clock, std::int64_t timeoutMs,
                        const std::function<bool()>& stop);

} // namespace platform
