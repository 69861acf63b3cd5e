/*
 * Answers a connection check URL. ConnectionCheckReply splits the URL at four "******" separators
 * and turns field A's three-digit groups into bytes. UnscrambleText XORs those bytes against
 * kScrambleTable, starting at a position set by the lengths of fields B, C and D. The reply is the
 * plain text between two markers, or the two markers alone when any step fails.
 */
#include "webserver/ConnectionCheck.h"

std::string UnscrambleText(const std::string& b, const std::string& c, const std::string& d,
                           const std::string& s) {
    if (s.empty())
        return {};
    // Lengths 10, 20 and 30 start at position 60 % 53 = 7. The position wraps to 0 after the
    // table's last byte.
    std::size_t position = (b.size() + c.size() + d.size()) % kScrambleTable.size();
    const std::size_t length = static_cast<unsigned char>(s.back());
    std::string plain;
    unsigned char check = 0;
    // The last byte is the length byte: it is not decoded and does not advance the position.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        unsigned char decoded = static_cast<unsigned char>(s[i]) ^ kScrambleTable[position];
        position = (position + 1) % kScrambleTable.size();
        check ^= decoded;
        plain += static_cast<char>(decoded);
    }
    // A running XOR that is not zero rejects the whole text, so no partial plain text is returned.
    if (check != 0)
        return {};
    if (s.size() == length + 2 && !plain.empty())
        plain.pop_back();
    return plain;
}

std::string ConnectionCheckReply(const std::string& url) {
    const std::string marker = kConnectionMarker;
    const std::string separator = "******";
    const std::size_t n = separator.size();
    std::size_t p1 = url.find(separator);
    std::size_t p2 = p1 == std::string::npos ? p1 : url.find(separator, p1 + n);
    std::size_t p3 = p2 == std::string::npos ? p2 : url.find(separator, p2 + 1);
    std::size_t p4 = p3 == std::string::npos ? p3 : url.find(separator, p3 + 1);
    if (p4 == std::string::npos)
        return marker + marker;
    // Separators searched one character on may overlap the field before them: that field is empty.
    auto field = [&](std::size_t from, std::size_t to) {
        return to > from ? url.substr(from, to - from) : std::string();
    };
    const std::string a = field(p1 + n, p2);
    const std::string b = field(p2 + n, p3);
    const std::string c = field(p3 + n, p4);
    const std::string d = p4 + n < url.size() ? url.substr(p4 + n) : std::string();
    if (a.empty() || a.size() % 3 != 0)
        return marker + marker;
    std::string scrambled;
    // "072101" gives the bytes 72 and 101. Any non-digit, or a group above 255, such as "300",
    // ends the check with the bare markers.
    for (std::size_t i = 0; i < a.size(); i += 3) {
        int value = 0;
        for (std::size_t k = i; k < i + 3; ++k) {
            if (a[k] < '0' || a[k] > '9')
                return marker + marker;
            value = value * 10 + (a[k] - '0');
        }
        if (value > 255)
            return marker + marker;
        scrambled += static_cast<char>(value);
    }
    return marker + UnscrambleText(b, c, d, scrambled) + marker;
}
