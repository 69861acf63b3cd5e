#pragma once
// Small helpers shared by every program: ASCII lower case, trimming, decimal text to number,
// rounding of head angles, a TCP connect with a time-out over a process-wide host cache, and MD5 as
// hexadecimal text.

#include <string>

// ASCII letters A-Z made lower case; every other byte as it is.
std::string AsciiLower(std::string text);

// The text without the blanks at either end; blanks are the given characters, by default space,
// tab, CR, LF, VT and FF.
std::string TrimBlanks(const std::string& text, const char* blanks = " \t\r\n\v\f");

// "-" followed by a decimal number gives its negation; anything else is read like atoi. Values
// beyond the int range saturate.
int AtoiSigned(const std::string& text);

// Halves go away from zero, the sum taken in single precision (0.49999997 gives 1). NaN gives 0;
// values beyond the int range saturate.
int RoundToInt(float x);

// Connects to host:port within timeoutMs, counted once for the name lookup and the connect
// together. Host names are resolved once and kept in a 100-entry cache. Returns the socket, left
// non-blocking when asked, or -1. The caller closes it (platform::CloseSocket).
int ConnectWithTimeout(const std::string& host, int port, int timeoutMs, bool keepNonBlocking);

// MD5 (RFC 1321) of the text up to its first zero byte, as 32 lower-case hexadecimal digits.
std::string Md5HexDigest(const std::string& text);

namespace Internal {
// The host cache, visible for tests: the index the next new name goes to, and the name at an index.
int HostCacheNextIndex();
std::string HostCacheNameAt(int index);
} // namespace Internal
