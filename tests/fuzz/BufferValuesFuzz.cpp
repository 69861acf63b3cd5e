// CBuffer's key=value lookup and hex codecs on arbitrary bytes. The first byte picks the key
// length; the rest is the buffer. Decoding what was encoded must give the bytes back.

#include "common/Buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t keyLength = data[0] % 16;
    if (size < 1 + keyLength)
        return 0;
    const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
    const char* rest = reinterpret_cast<const char*>(data + 1 + keyLength);
    const int restSize = static_cast<int>(size - 1 - keyLength);

    try {
        CBuffer buffer;
        buffer.Append(rest, restSize);
        std::string value;
        buffer.GetValue(key, value);

        CBuffer hex(buffer);
        hex.Hex2Char();

        CBuffer round(buffer);
        if (round.Char2Hex()) {
            if (!round.Hex2Char() || round != buffer)
                std::abort();
        }
    } catch (...) {
        // CBuffer reports refusals by throwing its message text.
    }
    return 0;
}
