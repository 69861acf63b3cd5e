#pragma once
// A notification of the head service as the client reads it from its pipe: the NUL-terminated text
// at the start of a 4104-byte message, "prefix=<tag>&handle=H[&use_handle=1]&version=V&status=S".
// Keys are found by first occurrence, as in replies.

#include <string>

struct HeadNotification {
    int handle = 0;
    bool useHandle = false; // "use_handle" has a value: the head given to this client
    std::string version;
    std::string status;   // the word as sent
    int statusValue = -1; // its HeadDeviceStatus; -1 for a word that is no status
};

// False when the text is refused, with the reason the echo carries: "result=error&reason=
// invalid_prefix" (no prefix, or not the protocol's tag) or "result=error&reason=no_handle". Reads
// at most the first 4096 bytes of message.
bool ParseHeadNotification(const char* message, HeadNotification& notification, std::string& refusal);
