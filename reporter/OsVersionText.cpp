/*
 * Builds a one-line operating-system description. WindowsOsText turns a version record into
 * product name, edition or product-options type, service pack and build. LinuxOsText joins the
 * os-release PRETTY_NAME with the first three numbers of the kernel release. CurrentOsText reads
 * os-release and uname and hands both to LinuxOsText. std::nullopt means no text could be made,
 * while an empty string marks an unknown Windows platform.
 */
#include "reporter/OsVersionText.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/utsname.h>

namespace {

constexpr WORD kArchIa64 = 6;
constexpr WORD kArchAmd64 = 9;
constexpr WORD kSuiteEnterprise = 0x2;
constexpr WORD kSuiteDatacenter = 0x80;
constexpr WORD kSuitePersonal = 0x200;
constexpr WORD kSuiteBlade = 0x400;
constexpr BYTE kWorkstation = 1;
constexpr BYTE kDomainController = 2;
constexpr BYTE kServer = 3;

// Version pairs are tested in order; a pair above 6.0 that is not listed gives an empty name, and
// any major of 4 or less gives the NT name.
std::string ProductName(const WindowsVersionRecord& r, WORD arch) {
    if (r.major == 6 && r.minor == 0)
        return r.productType == kWorkstation ? "Microsoft Windows Vista " : "Windows Server \"Longhorn\" ";
    if (r.major == 5 && r.minor == 2) {
        if (r.serverR2)
            return "Microsoft Windows Server 2003 \"R2\" ";
        // On 5.2, a workstation counts as the x64 XP edition only when the native architecture is
        // AMD64.
        if (r.productType == kWorkstation && arch == kArchAmd64)
            return "Microsoft Windows XP Professional x64 Edition ";
        return "Microsoft Windows Server 2003, ";
    }
    if (r.major == 5 && r.minor == 1)
        return "Microsoft Windows XP ";
    if (r.major == 5 && r.minor == 0)
        return "Microsoft Windows 2000 ";
    if (r.major <= 4)
        return "Microsoft Windows NT ";
    return {};
}

std::string Edition(const WindowsVersionRecord& r, WORD arch) {
    const WORD suite = r.suiteMask;
    // Workstations on AMD64 get no edition text, since the product name already names the x64
    // edition. Otherwise the personal bit chooses Home over Professional.
    if (r.productType == kWorkstation) {
        if (arch == kArchAmd64)
            return {};
        if (r.major == 4)
            return "Workstation 4.0 ";
        return (suite & kSuitePersonal) ? "Home Edition " : "Professional ";
    }
    // Product types other than server and domain controller get no edition.
    if (r.productType != kServer && r.productType != kDomainController)
        return {};
    if (r.major == 5 && r.minor == 2) {
        if (arch == kArchIa64) {
            if (suite & kSuiteDatacenter)
                return "Datacenter Edition for Itanium-based Systems";
            if (suite & kSuiteEnterprise)
                return "Enterprise Edition for Itanium-based Systems";
            return {};
        }
        if (arch == kArchAmd64) {
            if (suite & kSuiteDatacenter)
                return "Datacenter x64 Edition ";
            if (suite & kSuiteEnterprise)
                return "Enterprise x64 Edition ";
            return "Standard x64 Edition ";
        }
        if (suite & kSuiteDatacenter)
            return "Datacenter Edition ";
        if (suite & kSuiteEnterprise)
            return "Enterprise Edition ";
        // Web Edition needs the suite mask to be exactly the blade bit: a mask of 0x410 has
        // neither datacenter nor enterprise set, so it falls through to Standard Edition.
        if (suite == kSuiteBlade)
            return "Web Edition ";
        return "Standard Edition ";
    }
    if (r.major == 5 && r.minor == 0) {
        if (suite & kSuiteDatacenter)
            return "Datacenter Server ";
        if (suite & kSuiteEnterprise)
            return "Advanced Server ";
        return "Server ";
    }
    if (r.major == 4)
        return (suite & kSuiteEnterprise) ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
    return {};
}

} // namespace

std::optional<std::string> WindowsOsText(const WindowsVersionRecord& r) {
    if (r.platformId == 0)
        return std::string("Microsoft Win32s");
    if (r.platformId == 1) {
        // The second character of the service-pack text picks the OSR2 or SE suffix. The size
        // check keeps the index inside the text when it is shorter.
        char sp1 = r.servicePack.size() > 1 ? r.servicePack[1] : '\0';
        if (r.major == 4 && r.minor == 0)
            return std::string("Microsoft Windows 95 ") + (sp1 == 'C' || sp1 == 'B' ? "OSR2 " : "");
        if (r.major == 4 && r.minor == 10)
            return std::string("Microsoft Windows 98 ") + (sp1 == 'A' || sp1 == 'B' ? "SE " : "");
        if (r.major == 4 && r.minor == 90)
            return std::string("Microsoft Windows Millennium Edition");
        return std::string();
    }
    if (r.platformId != 2)
        return std::string();

    // The native architecture is asked for 5.2 only.
    const WORD arch = (r.major == 5 && r.minor == 2) ? r.nativeArchitecture : 0;
    std::string text = ProductName(r, arch);
    if (r.extended) {
        text += Edition(r, arch);
    } else {
        // The non-extended path requires the product-options type; a missing one, or one longer
        // than 80 characters, gives no text.
        if (!r.productOptionsType || r.productOptionsType->size() > 80)
            return std::nullopt;
        const char* type = r.productOptionsType->c_str();
        if (strcasecmp(type, "WINNT") == 0)
            text += "Workstation ";
        else if (strcasecmp(type, "LANMANNT") == 0)
            text += "Server ";
        else if (strcasecmp(type, "SERVERNT") == 0)
            text += "Advanced Server ";
        text += std::to_string(r.major) + "." + std::to_string(r.minor) + " ";
    }
    // Only the low 16 bits count: 0x0A280ECE gives 0x0ECE, that is build 3790.
    const unsigned build = r.build & 0xFFFF;
    // Service Pack 6 together with the hotfix flag is reported as 6a.
    if (r.major == 4 && strcasecmp(r.servicePack.c_str(), "Service Pack 6") == 0 && r.hotfixQ246009)
        text += "Service Pack 6a (Build " + std::to_string(build) + ")";
    else
        text += r.servicePack + " (Build " + std::to_string(build) + ")";
    return text;
}

std::optional<std::string> LinuxOsText(std::string_view osRelease, std::string_view kernelRelease) {
    std::string pretty = "Linux";
    std::istringstream lines{std::string(osRelease)};
    // Every PRETTY_NAME line is read, so the last non-empty one wins; with none, the name stays
    // "Linux".
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = line.substr(12);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        // Matching outer quotes are removed: "Example 1" in double quotes becomes Example 1.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty())
            pretty = value;
    }
    int numbers[3] = {0, 0, 0};
    std::size_t at = 0;
    int count = 0;
    // Reads up to three dotted numbers, each capped at 1000000. "6.1.0-13" gives 6.1.0, and "5.15"
    // gives 5.15.0, since missing numbers stay 0.
    for (; count < 3; ++count) {
        if (at >= kernelRelease.size() || !std::isdigit(static_cast<unsigned char>(kernelRelease[at])))
            break;
        long value = 0;
        while (at < kernelRelease.size() && std::isdigit(static_cast<unsigned char>(kernelRelease[at]))) {
            value = std::min<long>(value * 10 + (kernelRelease[at] - '0'), 1000000);
            ++at;
        }
        numbers[count] = static_cast<int>(value);
        // A character other than a dot ends the scan; the ++count still counts the number just
        // read.
        if (at >= kernelRelease.size() || kernelRelease[at] != '.') {
            ++count;
            break;
        }
        ++at;
    }
    // A release that does not start with a digit gives no text.
    if (count == 0)
        return std::nullopt;
    return pretty + " " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]);
}

std::optional<std::string> CurrentOsText() {
    std::string osRelease;
    // The first of the two files that opens is used; when neither does, the os-release text stays
    // empty and the name becomes "Linux".
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        if (in) {
            std::ostringstream all;
            all << in.rdbuf();
            osRelease = all.str();
            break;
        }
    }
    struct utsname name {};
    // Without a kernel release there is no text.
    if (uname(&name) != 0)
        return std::nullopt;
    return LinuxOsText(osRelease, name.release);
}
