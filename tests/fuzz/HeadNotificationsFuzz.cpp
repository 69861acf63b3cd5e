// The head client's reading of the service's notifications on arbitrary bytes, as they arrive in
// the 4104-byte pipe message: a notification needs the protocol's tag and a handle; a refused one
// is echoed with its reason appended only when that fits, and nothing is written past the text.

#include "head/HeadChannel.h"
#include "head/HeadNotification.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMessageBytes = sizeof(HeadChannelBlock);
    // An exactly sized heap buffer, so that the sanitizer sees any access past the message.
    auto message = std::make_unique<char[]>(kMessageBytes);
    std::memset(message.get(), 0, kMessageBytes);
    std::memcpy(message.get(), data, std::min(size, kMessageBytes));
    const std::string before(message.get(), strnlen(message.get(), HeadChannelBlock::kTextBytes));

    HeadNotification notification;
    std::string refusal;
    const bool taken = ParseHeadNotification(message.get(), notification, refusal);
    if (taken != refusal.empty())
        std::abort();
    if (taken) {
        if (before.find(std::string("prefix=") + kHeadProtocolTag) == std::string::npos ||
            before.find("handle=") == std::string::npos || notification.statusValue < -1 ||
            notification.statusValue > 5)
            std::abort();
        return 0;
    }
    AppendBounded(message.get(), refusal);
    const std::string after(message.get(), strnlen(message.get(), HeadChannelBlock::kTextBytes));
    if (after != before && after != before + refusal)
        std::abort();
    return 0;
}
