/*
 * Parses a head service notification into a HeadNotification. Each key is read from a new buffer
 * built from the bounded message text. The prefix and handle are required, and the remaining keys
 * are optional.
 */
#include "head/HeadNotification.h"

#include "common/Buffer.h"
#include "common/Helpers.h"
#include "head/HeadChannel.h"

#include <cstring>
#include <iterator>

namespace {

bool GetNotificationValue(const char* message, const std::string& name, std::string& value) {
    CBuffer text;
    // strnlen stops at the block's text size, so a message with no NUL inside it is cut there.
    text.Append(message, static_cast<int>(strnlen(message, HeadChannelBlock::kTextBytes)));
    return text.GetValue(name, value) != FALSE;
}

// -1 for a word that is not a status.
int StatusValue(const std::string& word) {
    static const char* const kWords[] = {"arrived", "initializing", "initialized",
                                         "failed",  "resetting",    "removed"};
    // A word's index is its status value, so the order of kWords fixes the numbers: "failed" gives
    // 3.
    for (int i = 0; i < static_cast<int>(std::size(kWords)); ++i)
        if (word == kWords[i])
            return i;
    return -1;
}

} // namespace

bool ParseHeadNotification(const char* message, HeadNotification& notification, std::string& refusal) {
    // Both outputs are reset first, so a refused message leaves a default notification and no
    // stale reason.
    notification = {};
    refusal.clear();
    std::string prefix, handle, useHandle;
    if (!GetNotificationValue(message, "prefix", prefix) || prefix != kHeadProtocolTag) {
        refusal = "result=error&reason=invalid_prefix";
        return false;
    }
    if (!GetNotificationValue(message, "handle", handle)) {
        refusal = "result=error&reason=no_handle";
        return false;
    }
    notification.handle = AtoiSigned(handle);
    notification.useHandle = GetNotificationValue(message, "use_handle", useHandle) && !useHandle.empty();
    GetNotificationValue(message, "version", notification.version);
    GetNotificationValue(message, "status", notification.status);
    notification.statusValue = StatusValue(notification.status);
    return true;
}
