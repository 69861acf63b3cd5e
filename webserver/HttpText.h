#pragma once
// Text forms of the HTTP server: URL decoding, HTTP dates in English names, the server's clock in
// calendar seconds, and the escaping of values written into a script's quoted strings.

#include "platform/WinTypes.h"

#include <ctime>
#include <string>

// %-decoding of a URL. With plusToBlank every "+" first becomes a blank. "%%" gives "%"; "%" and
// two characters give 16 * a + b, a character's value being its code minus 48 below "A", else its
// code minus 55 (so upper-case hex decodes as hex and other characters give what the rule yields);
// a "%" without two characters after it stays as it is.
void UrlDecode(const std::string& text, BOOL plusToBlank, std::string& out);

// Now, in seconds since 1970 UTC, from the installed clock's local time.
std::time_t HttpNow();

// The time (or now when null) as "Sun, 06 Nov 1994 08:49:37 GMT", always with English names.
void FormatHttpDate(const std::time_t* time, std::string& out);

// The text made safe inside a single-quoted script string: "\", "'", "<" and control bytes are
// escaped, so a value can neither end the string nor the script element.
std::string JsStringEscape(const std::string& text);

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX": a value that PHP parses as one value
// of one pair, whatever it holds.
std::string PercentEncodeValue(const std::string& text);

// Whether the text may stand before a call as the object that holds the page's functions:
// [A-Za-z_][A-Za-z0-9_.]*.
bool IsScriptPrefix(const std::string& text);
