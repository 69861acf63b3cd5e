#pragma once
// CTapiDialer: the pager page's test call. Finds a line that can make voice calls, places one call
// to the number, holds it one second per character and reports every problem in a message box
// (when asked to). The dial's outcome is watched during the hold: a modem that refuses the number
// fails the test.
//
// Waits: Dial the hold time on the installed clock, plus the modem's probes (platform/Tapi.h).

#include "platform/Tapi.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CTapiDialer {
public:
    CTapiDialer() = default;
    ~CTapiDialer();
    CTapiDialer(const CTapiDialer&) = delete;
    CTapiDialer& operator=(const CTapiDialer&) = delete;

    BOOL Initialize(BOOL showBoxes);
    BOOL Dial(const std::string& number, BOOL showBoxes);
    BOOL StopCall();
    BOOL Shutdown();
    void Close() { Shutdown(); }

    // The status texts so far (they are shown nowhere).
    const std::vector<std::string>& StatusTexts() const { return m_statusTexts; }

private:
    BOOL DialNumber(const std::string& number);
    bool FindLine(platform::LineDevCaps& caps);
    bool PlaceCall(const std::string& number);
    BOOL HandleError(LONG result);
    void Failure(const std::string& text);
    void Status(const std::string& text) { m_statusTexts.push_back(text); }

    DWORD m_deviceCount = 0;
    int m_device = 0;
    int m_shuttingDown = 0;
    int m_stopping = 0;
    int m_initialising = 0;
    int m_callInProgress = 0;
    int m_showBoxes = 0;
    int m_pauseCount = 5;
    platform::HLINEAPP m_lineApp = 0;
    platform::HCALL m_call = 0;
    platform::HLINE m_line = 0;
    DWORD m_apiVersion = 0;
    std::string m_dialString;
    // The outcome of the placed call's request: 0 while none came.
    LONG m_callReply = 0;
    std::vector<std::string> m_statusTexts;
};
