// The decoder of window-message frames on arbitrary packets, as a peer process could send them. A
// packet it takes must be one the encoder writes byte for byte, and must keep WM_COPYDATA's rules.

#include "platform/MessageFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

using platform::Internal::DecodeFrame;
using platform::Internal::EncodeFrame;
using platform::Internal::Frame;
using platform::Internal::FrameKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view packet(reinterpret_cast<const char*>(data), size);
    Frame frame;
    if (!DecodeFrame(packet, frame))
        return 0;
    if (frame.hwnd == 0 && frame.kind != FrameKind::Reply)
        std::abort();
    if (frame.message == WM_COPYDATA && frame.kind != FrameKind::Send)
        std::abort();
    if (!frame.bytes.empty() && frame.message != WM_COPYDATA)
        std::abort();
    if (frame.bytes.size() > platform::kMaxCopyData)
        std::abort();
    std::vector<char> again(platform::Internal::kMaxFrameBytes);
    std::size_t n = EncodeFrame(frame, again.data());
    if (n != size || std::memcmp(again.data(), data, size) != 0)
        std::abort();
    return 0;
}
