// The head client's reading of service replies on arbitrary bytes: the first-occurrence lookup of
// every key the client reads, the success test, and the numbers in them (C-locale floats, decimal
// integers). A value never runs past the next "&", and a float the client formats reads back.

#include "common/Helpers.h"
#include "head/HeadChannel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A reply is the text of the 4096-byte block.
    const std::string reply(reinterpret_cast<const char*>(data), size < 4095 ? size : 4095);

    std::string result;
    const bool hasResult = GetHeadReplyValue(reply, "result", result);
    if (HeadReplyIsOk(reply) != (hasResult && result == "ok"))
        std::abort();

    static const char* const kKeys[] = {
        "result", "device_count",   "device_id", "version", "extended_name", "handle", "x", "y",
        "z",      "zoom_step_size", "zoom_speed"};
    for (const char* key : kKeys) {
        std::string value;
        if (!GetHeadReplyValue(reply, key, value))
            continue;
        if (value.find('&') != std::string::npos ||
            reply.find(std::string(key) + "=" + value) == std::string::npos)
            std::abort();
        AtoiSigned(value);
        const float number = ParseHeadFloat(value);
        if (std::isfinite(number)) {
            const std::string text = FormatHeadFloat(number);
            const float again = ParseHeadFloat(text);
            // Six decimals: the same number up to the last one written.
            if (!(std::fabs(again - number) <= 0.5e-6f + std::fabs(number) * 1e-6f))
                std::abort();
        }
    }
    return 0;
}
