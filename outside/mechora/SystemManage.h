#pragma once
// CSystemManage: what Mechora tells about the machine. The screen comes from Qt; the operating
// system's name from os-release, the kernel version and the memory from /proc, all read below a
// root ("/" for the machine itself; tests give a folder of their own files).

#include <cstddef>
#include <string>

class CSystemManage {
public:
    explicit CSystemManage(std::string root = "/");

    // The primary screen's colour depth in bits, its width and height in pixels; false (outputs
    // untouched) without a screen.
    bool GetGraphicSetting(int& depth, int& width, int& height) const;
    // PRETTY_NAME of etc/os-release (else usr/lib/os-release), quotes removed; empty when absent.
    std::string GetOsPrettyName() const;
    // The first three numbers of proc/sys/kernel/osrelease ("6.1.0-13-amd64" gives 6, 1, 0);
    // false when it cannot be read (outputs 0).
    bool GetKernelVersion(int& major, int& minor, int& patch) const;
    // MemTotal and MemAvailable of proc/meminfo in KB; false when either is missing.
    bool GetMemory(unsigned long long& totalKB, unsigned long long& availableKB) const;

    // The texts of the system information page, each written zero-terminated into a buffer of
    // kTextChars characters (cut to fit). The processor: the first "model name" of proc/cpuinfo
    // ("" when none). The system: the pretty name and the kernel's release ("Debian GNU/Linux 12,
    // kernel 6.1.0"), either alone when the other is missing. The browser: "not installed" (the
    // second buffer gets "").
    static constexpr std::size_t kTextChars = 260;
    void GetCPUType(char* text) const;
    void GetOSVersion(char* text) const;
    void GetIEVersion(char* version, char* other) const;

private:
    std::string Path(const std::string& relative) const;
    std::string m_root;
};
