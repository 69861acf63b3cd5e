#pragma once
// Messages of fields separated by the byte 0x01, led by a fixed marker field and a kind name:
// marker, 0x01, kind name, 0x01, then the fields separated by 0x01. Plain functions over
// zero-terminated buffers of kMsgCapacity bytes (a message and each of its parts fit in 1023
// characters and the terminating zero).

#include "platform/WinTypes.h"

#include <cstddef>

inline constexpr std::size_t kMsgCapacity = 1024;
inline constexpr char kMsgSeparator = '\x01';

// The 28 punctuation characters that open every message.
extern const char kMsgMarker[];

// Message kinds by name.
inline constexpr int kMsgVrelLogin = 1;
inline constexpr int kMsgVrelReg = 2;
inline constexpr int kMsgVrelReqPos = 12;
inline constexpr int kMsgVrelUsers = 16;
inline constexpr int kMsgCliLogin = 32;
inline constexpr int kMsgCliPos = 64;
inline constexpr int kMsgCliReqPos = 192;
inline constexpr int kMsgVrelResetReg = 256;

// Takes the first field off the message (both buffers of kMsgCapacity bytes): TRUE when a 0x01
// followed it (the message keeps what came after), FALSE when the field was the whole message (the
// message is then empty).
BOOL MsgNextField(char* message, char* field);

// The kind number of a name, 0 for any other text; names compare exactly.
int MsgKindFromName(const char* name);

// The kind of a message: 0 unless it starts with the marker and 0x01 and its kind name is followed by
// 0x01. The message keeps the fields after the kind name; field receives the last field taken.
int MsgCheckMarker(char* message, char* field);

// Appends 0x01 and the field (just the field to an empty message). A result longer than 1023
// characters changes nothing.
void MsgAppendField(char* message, const char* field);

// Puts the marker and 0x01 in front of the message; a result longer than 1023 characters changes
// nothing.
void MsgAddMarker(char* message);

// Copies text into destination of capacity bytes. FALSE without copying when the text and its
// terminating zero do not fit (a text of exactly the capacity is refused). A destination whose first
// byte is zero is first cleared to its capacity; then modes 0 and 1 copy the text with its zero, and
// every other mode copies nothing. TRUE.
BOOL MsgCopyBounded(const char* text, char* destination, std::size_t capacity, int mode);
