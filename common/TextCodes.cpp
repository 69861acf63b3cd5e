/*
 * Percent-escapes whole texts and turns 7-bit text into groups of three decimal digits and back.
 * Both directions of ScrambleDigits use Shift, so the same key undoes what it produced.
 */
#include "common/TextCodes.h"

#include <cstdio>

namespace {

// The shift depends only on the position and the key's last character if that is a digit (else 0),
// and stays below 97: a key ending in "4" shifts position 0 by 13 and position 1 by 20.
int Shift(const std::string& key, std::size_t position) {
    const int last = !key.empty() && key.back() >= '0' && key.back() <= '9' ? key.back() - '0' : 0;
    return static_cast<int>((position * 7 + static_cast<std::size_t>(last) * 3 + 1) % 97);
}

} // namespace

std::string EscapeAllBytesPercent(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

int PercentEncodeAll(const std::string& text, std::string& out) {
    out = EscapeAllBytesPercent(text);
    return static_cast<int>(text.size());
}

int ScrambleDigits(const std::string& key, std::string& text, std::string& digits, int toDigits) {
    if (toDigits) {
        digits.clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            char group[8];
            // Masking to 7 bits and a shift below 97 keep each value at 223 or less, so three
            // digits suffice: "A" (65) with shift 13 becomes "078".
            const int value = (static_cast<unsigned char>(text[i]) & 0x7F) + Shift(key, i);
            std::snprintf(group, sizeof group, "%03d", value);
            digits += group;
        }
        return 1;
    }
    text.clear();
    for (std::size_t i = 0; i + 3 <= digits.size(); i += 3) {
        int value = 0;
        bool number = true;
        for (std::size_t j = i; j < i + 3; ++j) {
            if (digits[j] < '0' || digits[j] > '9')
                number = false;
            else
                value = value * 10 + (digits[j] - '0');
        }
        const int byte = value - Shift(key, i / 3);
        // Reading stops silently at the first bad group, a tail shorter than three digits is
        // ignored, and the result is still 1.
        if (!number || byte < 0 || byte > 0x7F)
            break;
        text += static_cast<char>(byte);
    }
    return 1;
}
