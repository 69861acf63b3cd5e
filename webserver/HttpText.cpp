/*
 * Converts request and reply text between forms. UrlDecode undoes percent escapes, and
 * FormatHttpDate writes dates from the string table's format with fixed English names. The two
 * escaping functions make values fit inside a quoted script string or a query pair. No function
 * keeps state between calls; HttpNow, and FormatHttpDate when given no time, read the installed
 * clock.
 */
#include "webserver/HttpText.h"

#include "common/Clock.h"
#include "webserver/HttpStrings.h"

#include <cstdio>

void UrlDecode(const std::string& text, BOOL plusToBlank, std::string& out) {
    // Pluses become blanks before any decoding, so an escaped "%2B" still decodes to "+" and not
    // to a blank.
    std::string in = text;
    if (plusToBlank)
        for (char& c : in)
            if (c == '+')
                c = ' ';
    auto value = [](unsigned char c) { return c < 'A' ? c - 48 : c - 55; };
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
        } else if (i + 1 < in.size() && in[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (i + 2 < in.size()) {
            // For example, "%41" gives 16 * 4 + 1 = 65, which is "A"; "ab%4" keeps its "%" because
            // fewer than two characters follow it.
            int a = value(static_cast<unsigned char>(in[i + 1]));
            int b = value(static_cast<unsigned char>(in[i + 2]));
            out += static_cast<char>(static_cast<unsigned char>(16 * a + b));
            i += 2;
        } else {
            out += '%';
        }
    }
}

std::time_t HttpNow() {
    return static_cast<std::time_t>(TheClock().NowSeconds());
}

void FormatHttpDate(const std::time_t* time, std::string& out) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = time ? *time : HttpNow();
    std::tm utc{};
    out.clear();
    // If the time cannot be broken down into UTC, out stays empty.
    if (!gmtime_r(&t, &utc))
        return;
    // The table's format, with the names written out here instead of the process locale's.
    const std::string format = LoadHttpString(HttpString::kDateFormat);
    char number[16];
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A "%" at the very end of the format is copied as it is.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        switch (format[++i]) {
        case 'a':
            // The modulo keeps the index inside the name table.
            out += days[utc.tm_wday % 7];
            break;
        case 'b':
            out += months[utc.tm_mon % 12];
            break;
        case 'd':
            std::snprintf(number, sizeof number, "%02d", utc.tm_mday);
            out += number;
            break;
        case 'Y':
            // tm_year counts from 1900, so 94 becomes "1994".
            std::snprintf(number, sizeof number, "%d", utc.tm_year + 1900);
            out += number;
            break;
        case 'H':
            std::snprintf(number, sizeof number, "%02d", utc.tm_hour);
            out += number;
            break;
        case 'M':
            std::snprintf(number, sizeof number, "%02d", utc.tm_min);
            out += number;
            break;
        case 'S':
            std::snprintf(number, sizeof number, "%02d", utc.tm_sec);
            out += number;
            break;
        default:
            // Any specifier other than these seven is copied through together with its "%".
            out += '%';
            out += format[i];
        }
    }
}

std::string JsStringEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char hex[8];
    for (unsigned char c : text) {
        // For example, "it's" becomes "it\'s" and a line feed becomes "\x0A"; bytes from 0x80 up
        // pass through unchanged.
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '<' || c < 0x20 || c == 0x7f) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsScriptPrefix(const std::string& text) {
    if (text.empty())
        return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // The first character may not be a digit or a dot, so "1a" and ".a" fail while "obj.f1"
    // passes.
    if (!alpha(text[0]))
        return false;
    for (char c : text)
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '.')
            return false;
    return true;
}

std::string PercentEncodeValue(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // A blank becomes "%20", and each byte of a multi-byte character is encoded on its own.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}
