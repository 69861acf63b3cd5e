/*
 * Picks the process role from the joined arguments. The first '-' or '/' whose remaining text
 * equals a known switch, ignoring case, decides it; with no match the role is the tray.
 */
#include "updater/CommandLine.h"

#include <strings.h>

namespace updivo {

namespace {

bool SameText(std::string_view a, const char* b) {
    std::string_view other(b);
    // The sizes are compared first, so strncasecmp never reads past either string.
    return a.size() == other.size() && strncasecmp(a.data(), b, a.size()) == 0;
}

} // namespace

Role ParseCommandLine(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '-' && line[i] != '/')
            continue;
        std::string_view rest = line.substr(i + 1);
        // Example: "x -y /regserver" fails at "-" (rest "y /regserver") and matches at "/".
        if (SameText(rest, "UnregServer"))
            return Role::UnregServer;
        if (SameText(rest, "RegServer"))
            return Role::RegServer;
        if (SameText(rest, "Automation") || SameText(rest, "Embedding"))
            return Role::Server;
    }
    return Role::Tray;
}

std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i)
        line.append(i > 1 ? " " : "").append(argv[i]);
    return line;
}

} // namespace updivo
