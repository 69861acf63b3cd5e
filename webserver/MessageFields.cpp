/*
 * Builds and takes apart 0x01-separated messages in fixed buffers of kMsgCapacity bytes.
 * MsgAddMarker and MsgAppendField build a message in place, and MsgCheckMarker and MsgNextField
 * consume one from its front. MsgKindFromName maps the kind field to its number through kKinds.
 */
#include "webserver/MessageFields.h"

#include <cstring>

const char kMsgMarker[] = "#~!@$%^&*()_+|}{:?><.,;'/=-#";
static_assert(sizeof kMsgMarker == 29, "the marker has 28 characters");

namespace {

struct KindName {
    const char* name;
    int kind;
};

constexpr KindName kKinds[] = {
    {"vrel_login", kMsgVrelLogin},   {"vrel_reg", kMsgVrelReg},
    {"vrel_reqpos", kMsgVrelReqPos}, {"vrel_users", kMsgVrelUsers},
    {"cli_login", kMsgCliLogin},     {"cli_pos", kMsgCliPos},
    {"cli_reqpos", kMsgCliReqPos},   {"vrel_reset_reg", kMsgVrelResetReg},
};

// The length of a buffer's text, never reading past its capacity.
std::size_t Length(const char* text) {
    // At most 1023 characters are counted, so a buffer with no terminating zero yields 1023 rather
    // than a read past its end.
    return strnlen(text, kMsgCapacity - 1);
}

} // namespace

// For "ab", 0x01, "cd" (length 5) the separator is at 2. The field gets "ab", the 2 bytes "cd"
// move to the front of the message, and the result is TRUE.
BOOL MsgNextField(char* message, char* field) {
    const std::size_t length = Length(message);
    const char* separator = static_cast<const char*>(std::memchr(message, kMsgSeparator, length));
    if (!separator) {
        std::memcpy(field, message, length);
        field[length] = '\0';
        message[0] = '\0';
        return FALSE;
    }
    const std::size_t head = static_cast<std::size_t>(separator - message);
    std::memcpy(field, message, head);
    field[head] = '\0';
    // The source and destination overlap, hence memmove.
    std::memmove(message, separator + 1, length - head - 1);
    message[length - head - 1] = '\0';
    return TRUE;
}

int MsgKindFromName(const char* name) {
    for (const KindName& k : kKinds)
        if (std::strcmp(name, k.name) == 0)
            return k.kind;
    return 0;
}

// Each step that fails has already taken its field off, so a rejected message is left partly
// consumed.
int MsgCheckMarker(char* message, char* field) {
    if (!MsgNextField(message, field) || std::strcmp(field, kMsgMarker) != 0)
        return 0;
    if (!MsgNextField(message, field))
        return 0;
    return MsgKindFromName(field);
}

void MsgAppendField(char* message, const char* field) {
    const std::size_t length = Length(message);
    const std::size_t add = std::strlen(field);
    if (length == 0) {
        if (add > kMsgCapacity - 1)
            return;
        std::memcpy(message, field, add + 1);
        return;
    }
    // The 1 is the separator: a 10-character message plus a 5-character field needs 16 of the 1023
    // characters.
    if (length + 1 + add > kMsgCapacity - 1)
        return;
    message[length] = kMsgSeparator;
    std::memcpy(message + length + 1, field, add + 1);
}

void MsgAddMarker(char* message) {
    const std::size_t length = Length(message);
    const std::size_t marker = sizeof kMsgMarker - 1;
    // With the 28-character marker and its separator, only messages of up to 994 characters fit.
    if (marker + 1 + length > kMsgCapacity - 1)
        return;
    // The text moves right first, and the marker is then written over its old place.
    std::memmove(message + marker + 1, message, length);
    std::memcpy(message, kMsgMarker, marker);
    message[marker] = kMsgSeparator;
    message[marker + 1 + length] = '\0';
}

BOOL MsgCopyBounded(const char* text, char* destination, std::size_t capacity, int mode) {
    const std::size_t length = std::strlen(text);
    if (length >= capacity)
        return FALSE;
    if (destination[0] == '\0')
        std::memset(destination, 0, capacity);
    if (mode == 0 || mode == 1)
        std::memcpy(destination, text, length + 1);
    return TRUE;
}
