#pragma once
// The "Operating System" item. Here it is the Linux text: os-release's PRETTY_NAME and the
// kernel's "%d.%d.%d". The Windows text that the maker's report service also reads is kept as a
// pure function of a version record, for reports that come from such systems' records.

#include "platform/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

// What the system's version query answers, with what the Windows text needs besides.
struct WindowsVersionRecord {
    DWORD platformId = 2; // 0 Win32s, 1 Windows 9x, 2 NT
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    std::string servicePack; // "Service Pack 2", "C", ""
    bool extended = true;    // the extended record was answered (product type, suite mask)
    WORD suiteMask = 0;
    BYTE productType = 1;                          // 1 workstation, 2 domain controller, 3 server
    bool serverR2 = false;                         // the system metric SM_SERVERR2
    WORD nativeArchitecture = 0;                   // 0 x86, 6 IA64, 9 AMD64; asked for 5.2 only
    std::optional<std::string> productOptionsType; // HKLM ...\ProductOptions "ProductType", when readable
    bool hotfixQ246009 = false;                    // the "Service Pack 6a" hotfix key exists
};

// The text, or nothing when the edition cannot be told (no extended record and no readable
// "ProductType" of at most 80 bytes).
std::optional<std::string> WindowsOsText(const WindowsVersionRecord& record);

// PRETTY_NAME of an os-release text ("Linux" when it has none), a blank, and the first three
// numbers of a kernel release ("6.1.0-18-amd64" gives 6.1.0). Nothing when the release holds no
// number.
std::optional<std::string> LinuxOsText(std::string_view osRelease, std::string_view kernelRelease);

// This system's text: /etc/os-release (else /usr/lib/os-release) and uname.
std::optional<std::string> CurrentOsText();
