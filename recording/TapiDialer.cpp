/*
 * Places the pager page's test call through TAPI. Initialize opens the line application and counts
 * devices. DialNumber picks the first device that negotiates an API version, checks that it can
 * make interactive voice calls, opens it and calls PlaceCall, which holds the call while pumping
 * messages. StopCall drops and frees the call and closes the line, and Shutdown also ends the line
 * application; the destructor runs Shutdown. m_callInProgress refuses a second dial until StopCall
 * clears it, and m_stopping and m_shuttingDown make nested calls of those two return at once.
 */
#include "recording/TapiDialer.h"

#include "common/Clock.h"
#include "platform/MessageBox.h"

CTapiDialer::~CTapiDialer() {
    Shutdown();
}

void CTapiDialer::Failure(const std::string& text) {
    if (m_showBoxes)
        platform::MessageBox(0, text, "", MB_OK);
}

// Returns TRUE only for 0; every nonzero code returns FALSE. Some codes show a message box, three
// add a status text and one shuts TAPI down; unlisted codes are only refused.
BOOL CTapiDialer::HandleError(LONG result) {
    if (result == 0)
        return TRUE;
    switch (static_cast<DWORD>(result)) {
    case 0x8000000E:
    case 0x8000001E:
    case 0x8000002D:
        Status("The values in the INI file are invalid.\n");
        break;
    case 0x80000043:
        Failure("There is a problem with your Telephony device driver.\n");
        break;
    case 0x80000044:
        Failure("Out of memory. Cancelling action.\n");
        break;
    case 0x80000048:
        Failure("The TAPI operation failed.\n");
        break;
    case 0x8000004B:
        Failure("A TAPI resource is unavailable at this time.\n");
        break;
    case 0x80000052:
        Shutdown();
        break;
    case 0x80000056:
        Failure("Remove one of your copies of your Telephony driver.\n");
        break;
    default:
        break;
    }
    return FALSE;
}

// When the line application already exists it returns TRUE at once, and only showBoxes is updated.
// m_initialising refuses a nested call made while lineInitialize runs.
BOOL CTapiDialer::Initialize(BOOL showBoxes) {
    m_showBoxes = showBoxes;
    if (m_lineApp)
        return TRUE;
    if (m_initialising)
        return FALSE;
    m_initialising = 1;
    // The callback keeps only replies to a nonzero request: a negative result is stored as is, any
    // other as 1. This lets the hold tell a refusal from a success without ending early on
    // success.
    LONG result = platform::lineInitialize(
        &m_lineApp,
        [this](DWORD, DWORD message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR) {
            // The reply to the call's request: a modem that refused the number.
            if (message == platform::LINE_REPLY && param1 != 0)
                m_callReply = static_cast<LONG>(static_cast<DWORD>(param2)) < 0
                                  ? static_cast<LONG>(static_cast<DWORD>(param2))
                                  : 1;
        },
        &m_deviceCount);
    m_initialising = 0;
    // The device count is tested before the result, so zero devices fails with its own message.
    // The line application is shut down only if lineInitialize had succeeded.
    if (m_deviceCount == 0) {
        Failure("There are no telephony devices installed.");
        if (result == 0)
            platform::lineShutdown(m_lineApp);
        m_lineApp = 0;
        return FALSE;
    }
    if (result != 0) {
        HandleError(result);
        Failure("lineInitialize unhandled error\n");
        m_lineApp = 0;
        return FALSE;
    }
    Status("Tapi initialized.\n");
    return TRUE;
}

BOOL CTapiDialer::Dial(const std::string& number, BOOL showBoxes) {
    m_pauseCount = 0;
    m_showBoxes = showBoxes;
    return DialNumber(number);
}

bool CTapiDialer::FindLine(platform::LineDevCaps& caps) {
    // The first device whose version negotiates to a nonzero value is chosen. m_device is set to
    // -1 after each device that fails, so a search that finds none leaves it at -1 whenever any
    // device exists.
    for (DWORD device = 0; device < m_deviceCount; ++device) {
        DWORD version = 0;
        if (platform::lineNegotiateAPIVersion(m_lineApp, device, 0x10003, 0x10004, &version) == 0 &&
            version) {
            m_apiVersion = version;
            m_device = static_cast<int>(device);
            // A caps failure ends the search instead of trying the next device.
            if (platform::lineGetDevCaps(m_lineApp, device, caps) != 0) {
                Failure("lineGetDevCaps unhandled error/n");
                return false;
            }
            Status("Name of device is: " + caps.name + "\n");
            return true;
        }
        m_device = -1;
    }
    return false;
}

BOOL CTapiDialer::DialNumber(const std::string& number) {
    if (m_callInProgress) {
        Failure("A call is already being handled.");
        return FALSE;
    }
    // Initialize(FALSE) also turns m_showBoxes off, so when this dial has to initialise, none of
    // its later failures shows a box.
    if (!m_lineApp && (!Initialize(FALSE) || m_deviceCount == 0))
        return FALSE;
    // Marks the dial as taken; only StopCall clears it.
    m_callInProgress = 1;
    // The dial string is at most 1023 characters, which bounds the hold to 1023 seconds.
    m_dialString = number.substr(0, 1023);
    platform::LineDevCaps caps;
    if (!FindLine(caps)) {
        Failure("Error on Requested line\n");
        return FALSE;
    }
    if (!(caps.lineFeatures & platform::LINEFEATURE_MAKECALL)) {
        Failure("The selected line doesn't support MAKECALL capabilities, you may need a modem");
        return FALSE;
    }
    if (!(caps.bearerModes & platform::LINEBEARERMODE_VOICE)) {
        Failure("The selected line doesn't support VOICE capabilities, you may need a modem");
        return FALSE;
    }
    if (!(caps.mediaModes & platform::LINEMEDIAMODE_INTERACTIVEVOICE)) {
        Failure("The selected line doesn't support INTERACTIVE VOICE capabilities, you may need a modem");
        return FALSE;
    }
    LONG result = platform::lineOpen(m_lineApp, static_cast<DWORD>(m_device), &m_line, 0);
    // When another program holds the line, StopCall releases this dial's state before the
    // dedicated message is shown.
    if (result == platform::LINEERR_ALLOCATED || result == platform::LINEERR_RESOURCEUNAVAIL) {
        StopCall();
        Failure("Line is already in use by a non-TAPI application or by another TAPI Service Provider.\n");
        return FALSE;
    }
    if (result != 0) {
        HandleError(result);
        Failure("Unable to Use Line\n");
        StopCall();
        return FALSE;
    }
    if (!PlaceCall(m_dialString)) {
        Failure("lineMakeCall failed.\n");
        StopCall();
        return FALSE;
    }
    Status("lineMakeCall succeeded.\n");
    return TRUE;
}

bool CTapiDialer::PlaceCall(const std::string& number) {
    // Cleared so that a reply belonging to an earlier call cannot fail this one.
    m_callReply = 0;
    LONG request = platform::lineMakeCall(m_line, &m_call, number);
    if (request < 0)
        return false;
    // The test holds the call; a refusal by the modem during the hold fails it.
    const std::int64_t end = TheClock().MonotonicMs() + static_cast<std::int64_t>(number.size()) * 1000;
    // The hold is one second per character, so "5551234" holds 7000 ms. It ends early when
    // StopCall raises m_stopping or a negative reply arrives, and lineProcessMessages is told to
    // return as soon as the reply turns negative.
    while (!m_stopping && m_callReply >= 0) {
        const std::int64_t left = end - TheClock().MonotonicMs();
        if (left <= 0)
            break;
        platform::lineProcessMessages(m_lineApp, TheClock(), left, [this] { return m_callReply < 0; });
    }
    // Both a positive reply and no reply at all count as success.
    return m_callReply >= 0;
}

// Does nothing when no call is in progress or a stop is already running. Setting m_stopping also
// ends PlaceCall's hold loop.
BOOL CTapiDialer::StopCall() {
    if (m_stopping || !m_callInProgress)
        return TRUE;
    m_stopping = 1;
    Status("Stopping Call in progress\n");
    if (m_call) {
        // The call is ended before it is freed: the modem would otherwise hold the line.
        platform::lineDrop(m_call);
        if (platform::lineDeallocateCall(m_call) != 0)
            Status("lineDeallocateCall unhandled error\n");
        Status("Call Deallocated.\n");
    }
    if (m_line) {
        if (platform::lineClose(m_line) != 0)
            Status("lineClose unhandled error\n");
        Status("Line Closed.\n");
    }
    // Handles and flags are cleared even when the close calls failed; those failures are only
    // logged as status.
    m_call = 0;
    m_line = 0;
    m_callInProgress = 0;
    m_stopping = 0;
    Status("Call stopped\n");
    return TRUE;
}

BOOL CTapiDialer::Shutdown() {
    // Does nothing before a successful Initialize, and m_shuttingDown makes a nested call return
    // at once.
    if (!m_lineApp || m_shuttingDown)
        return TRUE;
    m_shuttingDown = 1;
    // The call and line are released before the line application they belong to is ended.
    StopCall();
    if (platform::lineShutdown(m_lineApp) != 0)
        Status("lineShutdown unhandled error\n");
    m_callInProgress = 0;
    m_lineApp = 0;
    m_call = 0;
    m_line = 0;
    m_shuttingDown = 0;
    Status("TAPI uninitialized.\n");
    return TRUE;
}
