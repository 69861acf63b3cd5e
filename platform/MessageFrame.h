#pragma once
// The frames that carry window messages between processes. Not for use outside platform/.
//
// One frame is one seqpacket: a 56-byte header (kind, flags, call id, window, message, wParam, lParam,
// dwData, cbData, reserved) and, for WM_COPYDATA only, cbData bytes. Integers are in the host's
// order: both ends are processes of one machine. Anything from a peer goes through DecodeFrame,
// which accepts only what a well-behaved peer sends; the rest is dropped without a reply.

#include "platform/Messages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::Internal {

enum class FrameKind : std::uint32_t { Post = 1, Send = 2, Reply = 3 };

struct Frame {
    FrameKind kind = FrameKind::Post;
    std::uint64_t call = 0; // a send's id, echoed by its reply
    HWND hwnd = 0;          // post and send: the target window
    UINT message = 0;       // post and send
    WPARAM wParam = 0;      // post and send
    LPARAM lParam = 0;      // post and send (0 for WM_COPYDATA); a reply's result
    bool handled = false;   // reply: the window existed and its procedure ran
    ULONG_PTR dwData = 0;   // WM_COPYDATA
    std::string_view bytes; // WM_COPYDATA: at most kMaxCopyData
};

inline constexpr std::size_t kFrameHeaderBytes = 56;
inline constexpr std::size_t kMaxFrameBytes = kFrameHeaderBytes + kMaxCopyData;

// Writes the frame into out (at least kMaxFrameBytes); returns its length, 0 when the frame is not
// one DecodeFrame would accept.
std::size_t EncodeFrame(const Frame& frame, char* out);

// Reads one packet as it arrived. True when it is a well-formed frame: a known kind; no flags,
// fields or reserved bits that the kind does not use; a length that matches cbData; WM_COPYDATA
// only as a send and always with its bytes (its lParam is never a sender's pointer); posts and sends
// to a window id other than 0. frame.bytes then points into packet.
bool DecodeFrame(std::string_view packet, Frame& frame);

} // namespace platform::Internal
