/*
 * Dials the pager alarm's call. MakeCall initialises TAPI once, reuses or opens a line, places the
 * call and holds it while lineProcessMessages delivers callbacks. The callback copies each message
 * into the m_message and m_param fields and calls OnLineMessage, which sends call-state changes to
 * OnCallState. OnCallState reports progress, records handles, and hangs up on idle, busy, special
 * info or disconnect. The m_prop fields hold the handles shared with the bound window and with
 * HangUp; HangUp clears m_propCall, which ends MakeCall's hold.
 */
#include "recording/TapiLine.h"

#include "common/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"

namespace {

// Sets how many times a connected call asks for its data-modem comm handle before giving up.
constexpr int kGetIdTries = 100;

// The mode is matched whole, so any value that is not exactly one of the listed powers of two
// gives the "Bad Reason" text.
const char* DisconnectText(DWORD mode) {
    switch (mode) {
    case 1:
        return "Remote Party Disconnected";
    case 2:
        return "Disconnected: Unknown reason";
    case 4:
        return "Remote Party rejected call";
    case 8:
        return "Disconnected: Local phone picked up";
    case 16:
        return "Disconnected: Forwarded";
    case 32:
        return "Disconnected: Busy";
    case 64:
        return "Disconnected: No Answer";
    case 128:
        return "Disconnected: Bad Address";
    case 256:
        return "Disconnected: Unreachable";
    case 512:
        return "Disconnected: Congestion";
    case 1024:
        return "Disconnected: Incompatible";
    case 2048:
        return "Disconnected: Unavail";
    case 4096:
        return "Disconnected: No Dial Tone";
    default:
        return "Disconnected: LINECALLSTATE; Bad Reason";
    }
}

} // namespace

CTapiLine::CTapiLine(const std::atomic<bool>* stop) : m_stop(stop) {}

// The line application is shut down only here, not by HangUp, so it stays open from one call to
// the next.
CTapiLine::~CTapiLine() {
    if (m_lineApp)
        platform::lineShutdown(m_lineApp);
    m_propCall = 0;
    m_propLine = 0;
    m_propComm = 0;
}

void CTapiLine::Attach(HWND window) {
    // Binding a window clears the held handles; it does not close them.
    m_window = window;
    m_propCall = 0;
    m_propLine = 0;
    m_propComm = 0;
}

int CTapiLine::Dial(const std::string& number, BOOL showBoxes) {
    m_pauseCount = 0;
    m_showBoxes = showBoxes;
    return MakeCall(number);
}

int CTapiLine::DialWithMessage(const std::string& number, int pauses, const char* digits, BOOL showBoxes) {
    m_pauseCount = pauses;
    m_showBoxes = showBoxes;
    // Each pause adds one ',' and a negative count adds none. For example, "5551234" with 3 pauses
    // and digits "42" dials "5551234,,,42", which is 12 characters and so a 12 s hold.
    std::string dial = number + std::string(static_cast<std::size_t>(pauses > 0 ? pauses : 0), ',');
    if (digits)
        dial += digits;
    return MakeCall(dial.substr(0, 1023));
}

void CTapiLine::Status(const std::string& text, bool failure) {
    // The status is cut to 127 characters, sent to the window as WM_USER+14 and then held for 400
    // ms. A message box follows only for failures, and only while boxes are on.
    m_statusText = text.substr(0, 127);
    platform::SendMessage(m_window, WM_USER + 14, 0, 0);
    TheClock().Sleep(400);
    if (m_showBoxes && failure)
        platform::MessageBox(0, m_statusText, "", MB_OK);
}

int CTapiLine::MakeCall(const std::string& dialString) {
    // An empty dial string returns -1 before TAPI is touched.
    if (dialString.empty())
        return -1;
    if (!m_lineApp) {
        LONG result = platform::lineInitialize(
            &m_lineApp,
            [this](DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2,
                   DWORD_PTR p3) {
                m_messageDevice = device;
                m_messageKind = message;
                m_messageInstance = instance;
                m_param1 = p1;
                m_param2 = p2;
                m_param3 = p3;
                OnLineMessage();
            },
            &m_deviceCount);
        // A negative result is returned as is, and m_lineApp is reset so that the next call tries
        // to initialise again.
        if (result < 0) {
            m_lineApp = 0;
            Status("Tapi error...", true);
            return result;
        }
        Status("Tapi initialized...", false);
    }
    // A line still held from an earlier call is reused. Otherwise the first device that negotiates
    // a version and opens is taken, and with no such device the result is -1.
    m_line = m_propLine;
    if (!m_line) {
        for (DWORD device = 0; device < m_deviceCount && !m_line; ++device) {
            DWORD version = 0;
            if (platform::lineNegotiateAPIVersion(m_lineApp, device, 0x10003, 0x10004, &version) != 0)
                continue;
            platform::HLINE line = 0;
            if (platform::lineOpen(m_lineApp, device, &line, static_cast<DWORD_PTR>(m_window)) == 0)
                m_line = line;
        }
        if (!m_line)
            return -1;
    }
    // Kept as the held line so that the next MakeCall and HangUp find it.
    m_propLine = m_line;
    LONG request = platform::lineMakeCall(m_line, &m_call, dialString);
    if (request < 0)
        return request;
    // m_propCall is the hold's signal: when HangUp clears it, the loop below ends.
    m_propCall = m_call;
    // The hold: the line's messages are handled meanwhile, so that a busy line or a hang-up by the
    // other end ends the call at once.
    const std::int64_t end = TheClock().MonotonicMs() + static_cast<std::int64_t>(dialString.size()) * 1000;
    auto stopped = [this] { return m_stop && m_stop->load(); };
    // The hold ends at the end time, when the call has been hung up, or when the stop flag is set;
    // lineProcessMessages also returns early on that flag. A 12-character string holds 12000 ms.
    while (!stopped()) {
        const std::int64_t left = end - TheClock().MonotonicMs();
        if (left <= 0 || !m_propCall)
            break;
        platform::lineProcessMessages(m_lineApp, TheClock(), left, stopped);
    }
    // The request id is returned whatever happened during the hold.
    return request;
}

void CTapiLine::OnLineMessage() {
    // Only two line device states are reported, and unlisted message kinds are ignored. A reply is
    // posted to the window as WM_USER+18, carrying the reply value and the message's device field.
    switch (m_messageKind) {
    case platform::LINE_CALLSTATE:
        OnCallState();
        break;
    case platform::LINE_CLOSE:
        Status("LINE_CLOSED...", false);
        break;
    case platform::LINE_LINEDEVSTATE:
        if (m_param1 == 2)
            Status("LINEDEVSTATE_RINGING...", false);
        else if (m_param1 == 0x40000)
            Status("LINEDEVSTATE_REINIT...", false);
        break;
    case platform::LINE_REPLY:
        Status("Line Reply...", false);
        platform::PostMessage(m_window, WM_USER + 18, static_cast<WPARAM>(m_param2),
                              static_cast<LPARAM>(m_messageDevice));
        break;
    default:
        break;
    }
}

void CTapiLine::RecordCall() {
    // The message's device field is taken as the call handle, and the call's line is looked up
    // from it.
    m_propCall = m_messageDevice;
    m_propLine = platform::lineGetCallLine(m_messageDevice);
}

void CTapiLine::OnCallState() {
    // Messages for any call other than the one placed are only reported.
    if (m_messageDevice != m_call || !m_call) {
        Status("LINE_CALLSTATE: Unknown device ID ...", false);
        return;
    }
    // Each case is one call state, matched whole. Idle, busy, special info and disconnected show a
    // failure status and hang up. Two other states record the call and post it to the window as
    // WM_USER+17 or WM_USER+16.
    switch (m_param1) {
    case 1:
        Status("Line is idle...", true);
        platform::SendMessage(m_window, WM_USER + 13, 0, 0);
        HangUp();
        break;
    case 2:
        Status("LINECALLSTATE_OFFERING...", false);
        break;
    case 4:
        RecordCall();
        platform::PostMessage(m_window, WM_USER + 17, 0, static_cast<LPARAM>(m_messageDevice));
        break;
    case 8:
        Status("Dial Tone...", false);
        break;
    case 16:
        Status("Dialing...", false);
        platform::SendMessage(m_window, WM_USER + 10, 0, 0);
        break;
    case 64:
        Status("Line busy, shutting down...", true);
        HangUp();
        break;
    case 128:
        Status("Special Info, probably couldn't dial number...", true);
        HangUp();
        break;
    case 256: {
        Status("Hey I am connected!", false);
        std::intptr_t comm = 0;
        bool found = false;
        // Up to kGetIdTries immediate tries for the comm handle. When none succeeds, the call
        // stays up with no comm handle, and the window is not told.
        for (int i = 0; i < kGetIdTries && !found; ++i)
            found = platform::lineGetID(m_call, "comm/datamodem", comm) == 0;
        if (!found)
            break;
        m_comm = comm;
        m_propComm = comm;
        RecordCall();
        // The window receives the comm handle in lParam with WM_USER+11.
        platform::SendMessage(m_window, WM_USER + 11, 1029, static_cast<LPARAM>(comm));
        break;
    }
    case 512:
        RecordCall();
        platform::PostMessage(m_window, WM_USER + 16, 0, static_cast<LPARAM>(m_messageDevice));
        break;
    case 0x4000:
        // Mode 1 is also sent to the window as WM_USER+12, before the common status and hang-up.
        if (m_param2 == 1)
            platform::SendMessage(m_window, WM_USER + 12, 0, 0);
        Status(DisconnectText(static_cast<DWORD>(m_param2)), true);
        HangUp();
        break;
    default:
        break;
    }
}

int CTapiLine::HangUp() {
    // Works from the held handles, so it can also end a call that was recorded from a message. The
    // comm handle is closed first, then the call is dropped and deallocated, then the line is
    // closed. The result is that of the last TAPI call made, or 0 when nothing was held.
    int result = 0;
    Status("Stopping Call in progress...", false);
    const platform::HCALL call = m_propCall;
    if (m_propComm) {
        platform::lineCloseCommHandle(m_propComm);
        m_propComm = 0;
        m_comm = 0;
    }
    if (call) {
        result = platform::lineDrop(call);
        Status("Call Dropped...", false);
        m_propCall = 0;
        platform::lineGetCallLine(call);
        result = platform::lineDeallocateCall(call);
        Status("Call deallocated...", false);
        // m_call and m_line are cleared only when they are the handles just released.
        if (m_call == call)
            m_call = 0;
    }
    if (const platform::HLINE line = m_propLine) {
        result = platform::lineClose(line);
        Status("Line Closed...", false);
        m_propLine = 0;
        if (m_line == line)
            m_line = 0;
    }
    Status("Call stopped...", false);
    return result;
}
