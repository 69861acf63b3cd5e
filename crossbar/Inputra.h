#pragma once
// The crossbar tool's run. With "devicepath=" it shows that capture device's crossbar pages for
// the owner window; without, it lists the video devices on out and, when at least two of them are
// named "Hauppauge WinTV Capture" (a case-sensitive part of the name), routes each one's crossbar
// output 0 from input 2, in the order listed. A failure leaves its last error text as one line on
// err; the answer is always 0. A command line longer than 1023 characters does nothing at all.

#include <string_view>

namespace crossbar {

inline constexpr const char* kMatchedCard = "Hauppauge WinTV Capture";
inline constexpr const char* kListingFailed = "cannot write the device listing";

int WinMain(std::string_view commandLine, int out, int err);

} // namespace crossbar
