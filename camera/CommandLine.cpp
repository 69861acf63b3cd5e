/*
 * Keeps the process's command line in one file-local string and finds a key's value in it by
 * substring search; the trace function discards its input.
 */
#include "camera/CommandLine.h"

namespace {
std::string g_commandLine;
}

void SetCommandLine(std::string line) {
    g_commandLine = std::move(line);
}

const std::string& GetCommandLine() {
    return g_commandLine;
}

bool GetCommandLineValue(const std::string& key, std::string& value) {
    auto at = g_commandLine.find(key);
    if (key.empty() || at == std::string::npos)
        return false;
    auto start = at + key.size();
    // For the line "a port=80 b" and the key "port=", the value is "80"; a key near the end gives
    // all the rest.
    auto end = g_commandLine.find(' ', start);
    value = g_commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

int DebugTrace(const char*, ...) {
    return 1;
}
