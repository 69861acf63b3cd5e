#pragma once
// The connection check: a remote party proves it reached this program by sending a text scrambled
// with the program's table and getting the plain text back between two markers. The table and the
// marker are the program's own; the remote party holds the same ones.

#include <array>
#include <cstdint>
#include <string>

inline constexpr std::array<std::uint8_t, 53> kScrambleTable = {
    0x25, 0xD5, 0xF0, 0x15, 0xE4, 0xCA, 0x67, 0x08, 0xB2, 0x31, 0xAD, 0x97, 0x9A, 0xAE,
    0x51, 0x99, 0x45, 0xE8, 0x07, 0x09, 0xB7, 0xB0, 0x96, 0x7E, 0x89, 0x4C, 0xAB, 0x04,
    0xA0, 0x24, 0x09, 0x93, 0xA1, 0xFA, 0x5D, 0x4F, 0x32, 0xE3, 0xD0, 0x60, 0x2A, 0x06,
    0x4F, 0x6A, 0xE0, 0xBD, 0x03, 0x0A, 0xCA, 0x0D, 0x40, 0x8F, 0xD6};

// Nineteen decimal digits written before and after the answer.
inline constexpr const char* kConnectionMarker = "6503315595931016529";

// The plain text of s (its last byte is the length byte L, not decoded), keyed by the lengths of
// b, c and d; empty when the XOR of the decoded bytes is not 0. When s is L + 2 bytes long the last
// decoded byte is a check byte and is left out.
std::string UnscrambleText(const std::string& b, const std::string& c, const std::string& d,
                           const std::string& s);

// The reply text of a connection check URL (case as received): marker, plain text, marker; the
// marker twice when the URL has fewer than four "******" separators or field A is no run of
// three-digit byte values.
std::string ConnectionCheckReply(const std::string& url);
