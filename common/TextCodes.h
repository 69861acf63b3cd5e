#pragma once
// Text encoders of the directory and web requests: percent-escaping of every byte, and the
// reversible digit scramble that the FTP host settings keep their texts in (an obfuscation, not a
// protection: anyone with the key text can undo it).

#include <string>

// Every byte as "%" and two lower-case hexadecimal digits ("abc" gives "%61%62%63").
std::string EscapeAllBytesPercent(const std::string& text);
// The same into out; returns the length of text.
int PercentEncodeAll(const std::string& text, std::string& out);

// toDigits: text (7-bit ASCII) becomes three decimal digits per byte, each byte shifted by an amount
// that depends on its position and the key's last digit. Else the digits become the text again;
// the text ends before the first group that is not three digits or does not give a 7-bit byte.
// Returns 1.
int ScrambleDigits(const std::string& key, std::string& text, std::string& digits, int toDigits);
