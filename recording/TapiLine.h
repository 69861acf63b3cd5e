#pragma once
// CTapiLine: the pager alarm's telephone call. Dials a number (pauses "," and the pager's digits
// included), holds the call one second per character of the dial string on the suite's clock,
// processing the line's messages meanwhile, and hangs up. Progress goes to the bound window as
// WM_USER+10 to +18; the window should be one of the line's own, since these numbers mean other
// things to other windows.
//
// Waits: MakeCall the hold time; every status 400 ms (so that a window can show it); the modem's
// probes as platform/Tapi.h says. All on the installed clock (common/Clock.h).

#include "platform/Tapi.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <string>

class CTapiLine {
public:
    // stop ends a hold early (program end); may be null.
    explicit CTapiLine(const std::atomic<bool>* stop = nullptr);
    virtual ~CTapiLine();
    CTapiLine(const CTapiLine&) = delete;
    CTapiLine& operator=(const CTapiLine&) = delete;

    virtual void OnLineMessage();
    virtual void OnCallState();
    // number + pauses "," + digits; no caller in the suite.
    virtual int DialWithMessage(const std::string& number, int pauses, const char* digits, BOOL showBoxes);
    // -1 for an empty string or no usable line, a negative TAPI error, else the request id (after
    // the hold).
    virtual int MakeCall(const std::string& dialString);
    virtual void Attach(HWND window);
    virtual int HangUp();
    virtual int Dial(const std::string& number, BOOL showBoxes);

    const std::string& GetStatusText() const { return m_statusText; }
    // What the window's properties "HCALL", "HLINE", "HCOMM" hold.
    platform::HCALL HeldCall() const { return m_propCall; }
    platform::HLINE HeldLine() const { return m_propLine; }
    std::intptr_t HeldComm() const { return m_propComm; }

private:
    void Status(const std::string& text, bool failure);
    void RecordCall();

    HWND m_window = 0;
    DWORD m_messageDevice = 0;
    DWORD m_messageKind = 0;
    DWORD_PTR m_messageInstance = 0;
    DWORD_PTR m_param1 = 0, m_param2 = 0, m_param3 = 0;
    platform::HLINEAPP m_lineApp = 0;
    platform::HCALL m_call = 0;
    platform::HLINE m_line = 0;
    std::intptr_t m_comm = 0;
    DWORD m_deviceCount = 0;
    std::string m_statusText;
    BOOL m_showBoxes = FALSE;
    int m_pauseCount = 0;
    // The bound window's properties.
    platform::HCALL m_propCall = 0;
    platform::HLINE m_propLine = 0;
    std::intptr_t m_propComm = 0;
    const std::atomic<bool>* m_stop;
};
