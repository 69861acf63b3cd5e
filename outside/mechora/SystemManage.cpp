/*
 * Reads facts about the machine: the screen from Qt's primary screen, and the operating system,
 * kernel and memory from os-release and /proc files. Every file path is built by Path below the
 * root given to the constructor. The text getters fill caller buffers through CopyBounded, so each
 * result is cut to kTextChars minus one characters and always zero-terminated.
 */
#include "outside/mechora/SystemManage.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

CSystemManage::CSystemManage(std::string root) : m_root(std::move(root)) {
    // Trailing slashes are stripped, but a lone "/" is kept so that Path can recognise it:
    // "/tmp/x//" becomes "/tmp/x".
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
}

std::string CSystemManage::Path(const std::string& relative) const {
    // The root "/" gives "/etc/os-release" instead of "//etc/os-release", and the root "/tmp/x"
    // gives "/tmp/x/etc/os-release".
    return (m_root == "/" ? std::string() : m_root) + "/" + relative;
}

bool CSystemManage::GetGraphicSetting(int& depth, int& width, int& height) const {
    // primaryScreen needs a QGuiApplication, so without one the method returns false and leaves
    // the outputs unchanged.
    if (!QGuiApplication::instance())
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    depth = screen->depth();
    width = screen->geometry().width();
    height = screen->geometry().height();
    return true;
}

std::string CSystemManage::GetOsPrettyName() const {
    for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
        std::ifstream in(Path(file));
        if (!in)
            continue;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("PRETTY_NAME=", 0) != 0)
                continue;
            // The 12 skipped characters are the length of "PRETTY_NAME=".
            std::string value = line.substr(12);
            // Only a matching pair of quotes is removed, so "abc' keeps both of its quote marks.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
        // The first file that opens decides the answer: if it has no PRETTY_NAME line, the result
        // is empty and usr/lib/os-release is not tried.
        return {};
    }
    return {};
}

bool CSystemManage::GetKernelVersion(int& major, int& minor, int& patch) const {
    major = minor = patch = 0;
    std::ifstream in(Path("proc/sys/kernel/osrelease"));
    std::string text;
    if (!std::getline(in, text))
        return false;
    // A count of at least one is enough, and the outputs were zeroed first, so "6" alone gives 6,
    // 0, 0 and true.
    return std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) >= 1;
}

bool CSystemManage::GetMemory(unsigned long long& totalKB, unsigned long long& availableKB) const {
    std::ifstream in(Path("proc/meminfo"));
    bool total = false, available = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        unsigned long long value = 0;
        // A line such as "MemTotal:  16384 kB" gives the name "MemTotal:" and the value 16384; the
        // unit is ignored, and lines without a number after the name are skipped.
        if (!(fields >> name >> value))
            continue;
        if (name == "MemTotal:")
            total = true, totalKB = value;
        else if (name == "MemAvailable:")
            available = true, availableKB = value;
    }
    return total && available;
}

namespace {

void CopyBounded(const std::string& from, char* to) {
    // The buffer must hold kTextChars characters: at most 259 are copied, which leaves room for
    // the terminator.
    const std::size_t n = std::min(from.size(), CSystemManage::kTextChars - 1);
    from.copy(to, n);
    to[n] = '\0';
}

std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    // Only the end is also trimmed of '\r'. A string of nothing but "\r" has no last kept
    // character, so the length wraps to zero and the result is empty.
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

} // namespace

void CSystemManage::GetCPUType(char* text) const {
    std::ifstream in(Path("proc/cpuinfo"));
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        // The key is trimmed because cpuinfo pads it with tabs before the colon ("model name\t:
        // ...").
        if (colon == std::string::npos || Trimmed(line.substr(0, colon)) != "model name")
            continue;
        CopyBounded(Trimmed(line.substr(colon + 1)), text);
        return;
    }
    // When no line matches, an empty string is still written so that the buffer is terminated.
    CopyBounded("", text);
}

void CSystemManage::GetOSVersion(char* text) const {
    std::string name = GetOsPrettyName();
    std::ifstream in(Path("proc/sys/kernel/osrelease"));
    std::string kernel;
    std::getline(in, kernel);
    kernel = Trimmed(kernel);
    // "Debian GNU/Linux 12" with "6.1.0" gives "Debian GNU/Linux 12, kernel 6.1.0", and with no
    // pretty name it gives "kernel 6.1.0".
    if (!kernel.empty())
        name += (name.empty() ? "kernel " : ", kernel ") + kernel;
    CopyBounded(name, text);
}

void CSystemManage::GetIEVersion(char* version, char* other) const {
    CopyBounded("not installed", version);
    // other may be null; version is always written.
    if (other)
        CopyBounded("", other);
}
