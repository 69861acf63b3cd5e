#pragma once
// The voice call codes of the viewer's page: "CS" asks for a call to the viewer (the reply carries
// the call's local port), "CE" ends it, "CI" and "CT" leave a talk-button request (initiate,
// terminate) for the next remote status poll. On the UI thread.

#include "platform/WinTypes.h"

#include <string>

class IRemoteCommandWindow;

// After a successful "CS" or "CE" the reply waits this many rounds of kVoicePortPollMs for a
// nonzero voice port (on the UI thread).
inline constexpr int kVoicePortPolls = 50;
inline constexpr int kVoicePortPollMs = 100;

// Common steps with the groups "admin" and "track"; starts the voice thread unless it is alive (a
// thread still starting gets the commands all the same), posts hang-up, and for a start the peer
// (the client's address, the decimal value of udpPort) and the call.
BOOL PHPVoiceCall(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                  BOOL consoleChannel, const std::string& udpPort, BOOL start);
// Session and access only (no group test, no touch); the request 1 (on) or 2.
BOOL PHPSetTalkButton(IRemoteCommandWindow& window, const std::string& user, const std::string& client,
                      BOOL consoleChannel, BOOL on);
// Waits (kVoicePortPolls x kVoicePortPollMs at most) while the voice port is 0; the port then.
int WaitForVoicePort(IRemoteCommandWindow& window);
