/*
 * Pins the exact display texts that WindowsOsText builds from Windows version records and that
 * LinuxOsText builds from os-release content plus a kernel string. Each case fixes one input and
 * the full expected string, including doubled or trailing blanks. Inputs for which the functions
 * give no text are also covered.
 */
#include "reporter/OsVersionText.h"

#include <gtest/gtest.h>

TEST(OsVersionText, WindowsTextsFromVersionRecords) {
    // Sets only the common fields; the cases below change the remaining fields, such as
    // platformId, extended or nativeArchitecture, after the call.
    auto record = [](DWORD major, DWORD minor, DWORD build, const char* sp, BYTE type, WORD suite) {
        WindowsVersionRecord r;
        r.major = major;
        r.minor = minor;
        r.build = build;
        r.servicePack = sp;
        r.productType = type;
        r.suiteMask = suite;
        return r;
    };
    WindowsVersionRecord nt4 = record(4, 0, 1381, "Service Pack 6", 1, 0);
    // With this flag the expected text turns "Service Pack 6" into "Service Pack 6a".
    nt4.hotfixQ246009 = true;
    WindowsVersionRecord x64 = record(5, 2, 3790, "Service Pack 2", 1, 0);
    x64.nativeArchitecture = 9;
    WindowsVersionRecord itanium = record(5, 2, 3790, "", 3, 0x80);
    itanium.nativeArchitecture = 6;
    WindowsVersionRecord r2 = record(5, 2, 3790, "Service Pack 2", 3, 0);
    r2.serverR2 = true;
    WindowsVersionRecord plain = record(5, 0, 2195, "Service Pack 4", 0, 0);
    // Without the extended record the edition comes from productOptionsType, and the expected text
    // also carries the version "5.0".
    plain.extended = false;
    plain.productOptionsType = "LanmanNT";
    // On platform 1 the service pack text selects the release suffix: " C" gives "95 OSR2 " and "
    // A" gives "98 SE ", each with a trailing blank.
    WindowsVersionRecord win95 = record(4, 0, 950, " C", 0, 0);
    win95.platformId = 1;
    WindowsVersionRecord win98 = record(4, 10, 2222, " A", 0, 0);
    win98.platformId = 1;
    WindowsVersionRecord win32s = record(3, 1, 0, "", 0, 0);
    win32s.platformId = 0;
    struct Case {
        WindowsVersionRecord record;
        const char* text;
    } cases[] = {
        {record(5, 1, 2600, "Service Pack 2", 1, 0),
         "Microsoft Windows XP Professional Service Pack 2 (Build 2600)"},
        {record(5, 1, 2600, "Service Pack 3", 1, 0x200),
         "Microsoft Windows XP Home Edition Service Pack 3 (Build 2600)"},
        {record(5, 2, 3790, "Service Pack 1", 3, 0x400),
         "Microsoft Windows Server 2003, Web Edition Service Pack 1 (Build 3790)"},
        {record(5, 2, 3790, "Service Pack 1", 3, 0x410),
         "Microsoft Windows Server 2003, Standard Edition Service Pack 1 (Build 3790)"},
        {record(6, 1, 7601, "Service Pack 1", 1, 0), "Professional Service Pack 1 (Build 7601)"},
        {record(6, 0, 6002, "Service Pack 2", 3, 0),
         "Windows Server \"Longhorn\" Service Pack 2 (Build 6002)"},
        {nt4, "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
        {x64, "Microsoft Windows XP Professional x64 Edition Service Pack 2 (Build 3790)"},
        {itanium, "Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems (Build 3790)"},
        {r2, "Microsoft Windows Server 2003 \"R2\" Standard Edition Service Pack 2 (Build 3790)"},
        {record(5, 0, 2195, "", 2, 0x2), "Microsoft Windows 2000 Advanced Server  (Build 2195)"},
        {plain, "Microsoft Windows 2000 Server 5.0 Service Pack 4 (Build 2195)"},
        {win95, "Microsoft Windows 95 OSR2 "},
        {win98, "Microsoft Windows 98 SE "},
        {win32s, "Microsoft Win32s"},
    };
    for (const auto& c : cases) {
        auto text = WindowsOsText(c.record);
        // Streams the expected text so a failure names its case.
        ASSERT_TRUE(text.has_value()) << c.text;
        EXPECT_EQ(*text, c.text);
    }
    // Without the extended record the edition comes from the registry; unreadable: no text.
    WindowsVersionRecord unreadable = plain;
    // Starts from the non-extended record, so a missing registry value leaves no source for the
    // edition.
    unreadable.productOptionsType.reset();
    EXPECT_FALSE(WindowsOsText(unreadable).has_value());
    // An 81-character value is refused as well.
    unreadable.productOptionsType = std::string(81, 'W');
    EXPECT_FALSE(WindowsOsText(unreadable).has_value());
}

// The text is PRETTY_NAME with its double or single quotes removed, followed by the kernel version
// cut to three numbers. "5.15" is padded to "5.15.0" and "-rt" is dropped. Without PRETTY_NAME the
// name is "Linux".
TEST(OsVersionText, LinuxTextIsPrettyNameAndKernelVersion) {
    struct Case {
        const char* osRelease;
        const char* kernel;
        const char* text;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-18-amd64",
         "Debian GNU/Linux 12 (bookworm) 6.1.0"},
        {"PRETTY_NAME='Alpine Linux v3.19'\n", "6.6.7", "Alpine Linux v3.19 6.6.7"},
        {"ID=plain\n", "5.15", "Linux 5.15.0"},
        {"", "4.19.0-rt", "Linux 4.19.0"},
    };
    for (const auto& c : cases) {
        auto text = LinuxOsText(c.osRelease, c.kernel);
        ASSERT_TRUE(text.has_value()) << c.text;
        EXPECT_EQ(*text, c.text);
    }
    // A kernel string with no leading number yields no text, even when PRETTY_NAME is present.
    EXPECT_FALSE(LinuxOsText("PRETTY_NAME=x\n", "unknown").has_value());
}
