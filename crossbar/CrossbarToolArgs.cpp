/*
 * Splits the tool's command line into the refusal flag, the device path and the owner window id;
 * JoinCommandLine rebuilds that line from argv.
 */
#include "crossbar/CrossbarToolArgs.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace crossbar {

namespace {

constexpr std::string_view kDevicePath = "devicepath=";
constexpr std::string_view kOwner = "hwnd=";

// A signed decimal at the start of text, as "%d" reads it; 0 when there is none or it does not fit.
HWND ReadOwner(std::string_view text) {
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Any from_chars failure, whether no digits or a value outside int32, gives owner 0.
    return error == std::errc() ? value : 0;
}

} // namespace

CrossbarToolArgs CrossbarToolArgs::Parse(std::string_view commandLine) {
    CrossbarToolArgs args;
    if (commandLine.size() > kMaxCommandLine) {
        args.refused = true;
        return args;
    }
    const std::size_t at = commandLine.find(kDevicePath);
    if (at == std::string_view::npos)
        return args;
    args.hasPath = true;
    const std::size_t start = at + kDevicePath.size();
    const std::size_t blank = commandLine.find(' ', start);
    // Without a blank, blank is npos and the oversized count makes substr take the rest of the
    // line; "devicepath=a%b hwnd=42" gives path "a&b" and owner 42.
    args.devicePath = std::string(commandLine.substr(start, blank - start));
    std::replace(args.devicePath.begin(), args.devicePath.end(), '%', '&');
    if (blank != std::string_view::npos) {
        // The owner is searched for only after the path's blank, so an "hwnd=" inside the path
        // text is never taken.
        const std::size_t owner = commandLine.find(kOwner, blank + 1);
        if (owner != std::string_view::npos)
            args.owner = ReadOwner(commandLine.substr(owner + kOwner.size()));
    }
    return args;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

} // namespace crossbar
