/*
 * DecodeFrame copies a packet's first 56 bytes into a Header laid out like the wire format, checks
 * each field against its kind's rules, and fills a Frame whose bytes view the rest of the packet.
 * EncodeFrame builds the Header from a Frame, zeroing the fields its kind does not carry, then
 * decodes its own output before returning a length, so both ends keep one set of rules.
 */
#include "platform/MessageFrame.h"

#include <cstring>

namespace platform::Internal {

namespace {

struct Header {
    std::uint32_t kind;
    std::uint32_t flags;
    std::uint64_t call;
    std::int32_t hwnd;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::uint64_t dwData;
    std::uint32_t cbData;
    std::uint32_t reserved;
};
static_assert(sizeof(Header) == kFrameHeaderBytes);

constexpr std::uint32_t kHasCopyData = 1; // send
constexpr std::uint32_t kHandled = 1;     // reply

} // namespace

bool DecodeFrame(std::string_view packet, Frame& frame) {
    if (packet.size() < sizeof(Header) || packet.size() > kMaxFrameBytes)
        return false;
    Header h;
    // The header is copied with memcpy, not cast in place, because the packet's bytes may not be
    // aligned for the 64-bit fields.
    std::memcpy(&h, packet.data(), sizeof h);
    // cbData must match exactly what follows the header: a 60-byte packet needs cbData 4.
    if (h.reserved != 0 || h.cbData != packet.size() - sizeof h)
        return false;
    frame = Frame{};
    switch (h.kind) {
    case static_cast<std::uint32_t>(FrameKind::Post):
        // Posted messages carry no data, and WM_COPYDATA is never posted: its lParam would reach the
        // procedure as a pointer of the sender's.
        if (h.flags != 0 || h.call != 0 || h.dwData != 0 || h.cbData != 0 || h.hwnd == 0 ||
            h.message == WM_COPYDATA)
            return false;
        frame.kind = FrameKind::Post;
        break;
    case static_cast<std::uint32_t>(FrameKind::Send):
        if (h.hwnd == 0)
            return false;
        if (h.message == WM_COPYDATA) {
            // A copy-data send carries its bytes in the frame, so its lParam on the wire must be
            // 0.
            if (h.flags != kHasCopyData || h.lParam != 0)
                return false;
        } else if (h.flags != 0 || h.dwData != 0 || h.cbData != 0) {
            return false;
        }
        frame.kind = FrameKind::Send;
        break;
    case static_cast<std::uint32_t>(FrameKind::Reply):
        // A reply keeps only call, lParam as its result, and the handled bit in flags; every other
        // field must be zero.
        if ((h.flags & ~kHandled) != 0 || h.hwnd != 0 || h.message != 0 || h.wParam != 0 || h.dwData != 0 ||
            h.cbData != 0)
            return false;
        frame.kind = FrameKind::Reply;
        frame.handled = (h.flags & kHandled) != 0;
        break;
    default:
        return false;
    }
    frame.call = h.call;
    frame.hwnd = h.hwnd;
    frame.message = h.message;
    frame.wParam = static_cast<WPARAM>(h.wParam);
    frame.lParam = static_cast<LPARAM>(h.lParam);
    frame.dwData = static_cast<ULONG_PTR>(h.dwData);
    frame.bytes = packet.substr(sizeof h);
    return true;
}

std::size_t EncodeFrame(const Frame& frame, char* out) {
    Header h{};
    h.kind = static_cast<std::uint32_t>(frame.kind);
    h.call = frame.call;
    h.hwnd = frame.hwnd;
    h.message = frame.message;
    h.wParam = frame.wParam;
    h.lParam = frame.lParam;
    switch (frame.kind) {
    case FrameKind::Post:
        h.call = 0;
        break;
    case FrameKind::Send:
        if (frame.message == WM_COPYDATA) {
            if (frame.bytes.size() > kMaxCopyData)
                return 0;
            h.flags = kHasCopyData;
            // The sender's pointer is never written; the receiver rebuilds a COPYDATASTRUCT from
            // dwData and the bytes.
            h.lParam = 0;
            h.dwData = frame.dwData;
            h.cbData = static_cast<std::uint32_t>(frame.bytes.size());
        }
        break;
    case FrameKind::Reply:
        h.flags = frame.handled ? kHandled : 0;
        h.hwnd = 0;
        h.message = 0;
        h.wParam = 0;
        break;
    }
    std::memcpy(out, &h, sizeof h);
    if (h.cbData)
        std::memcpy(out + sizeof h, frame.bytes.data(), h.cbData);
    Frame check;
    // Decoding its own output rejects what a peer would drop, such as a post of WM_COPYDATA or a
    // post to window 0, and then 0 is returned so nothing is sent.
    return DecodeFrame(std::string_view(out, sizeof h + h.cbData), check) ? sizeof h + h.cbData : 0;
}

} // namespace platform::Internal
