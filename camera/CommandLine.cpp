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
    auto end = g_commandLine.find(' ', start);
    value = g_commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

int DebugTrace(const char*, ...) {
    return 1;
}

std::string InstanceNameFromIni(const std::string& iniValue) {
    std::string name = iniValue;
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    if (name.empty() || name.find("..") != std::string::npos || name == "." || name.size() > 200)
        return {};
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok)
            return {};
    }
    return name;
}
