#pragma once
// The crossbar tool's command line: "devicepath=", the capture device's path with every "&" written
// as "%", one blank, "hwnd=" and the owner window's id as a signed decimal number. "devicepath="
// may stand anywhere; the path ends at the first blank after it, and "hwnd=" is looked for only
// after that blank. Without "devicepath=" the tool lists the video devices and routes the
// matching capture cards.

#include "platform/WinTypes.h"

#include <string>
#include <string_view>

namespace crossbar {

struct CrossbarToolArgs {
    // The longest command line the tool takes; a longer one is refused whole.
    static constexpr std::size_t kMaxCommandLine = 1023;

    bool refused = false;   // longer than kMaxCommandLine: nothing is done
    bool hasPath = false;   // "devicepath=" was given
    std::string devicePath; // with every "%" turned back into "&"
    HWND owner = 0;         // 0 without "hwnd=", or when its number is none or outside int32

    static CrossbarToolArgs Parse(std::string_view commandLine);
};

// The program's arguments after its name, joined by single blanks.
std::string JoinCommandLine(int argc, const char* const* argv);

} // namespace crossbar
