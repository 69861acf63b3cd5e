/*
 * Tests ExportRegistryKey, which writes a registry key and its subkeys as a REGEDIT4 file with
 * CRLF line ends. The tests cover how each value type is spelled, how the root is picked from the
 * request's leading characters, and that every failed export leaves no output file. Values are
 * written with CRegKey before each export.
 */
#include "reporter/RegistryExport.h"
#include "platform/Registry.h"
#include "tests/reporter/ReporterTestSupport.h"

#include <gtest/gtest.h>

using namespace corvanta::test;

namespace {

// Any ASSERT failing here returns from this helper only, but it still marks the test failed.
void Set(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& data) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(root, path), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, type, data.data(), data.size()), ERROR_SUCCESS);
}

std::string Out(const char* name) {
    return DataRoot() + "/" + name;
}

} // namespace

TEST(RegistryExport, WritesTheTreeDepthFirstWithEveryValueForm) {
    // The terminating NUL is not written. The backslash is doubled, the quotes are escaped, the
    // tab becomes \09 and byte 1 becomes \01, while the two high bytes pass through unchanged.
    Set(HKEY_LOCAL_MACHINE, "Software\\X", "Path", REG_SZ,
        std::string("C:\\dir \"quoted\"\tend\xc3\xa9\x01") + '\0');
    // These are stored little-endian, so they are exported as dword:12345678.
    Set(HKEY_LOCAL_MACHINE, "Software\\X", "Count", REG_DWORD, std::string("\x78\x56\x34\x12", 4));
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += static_cast<char>(i);
    // Bytes 0 to 19 as hex: the first line ends after 0x10 (17 bytes) and the rest continues on a
    // line starting with a comma.
    Set(HKEY_LOCAL_MACHINE, "Software\\X", "Blob", REG_BINARY, twenty);
    // The empty value name is exported as "", and the expandable string is written as hex(2) bytes
    // including its NUL.
    Set(HKEY_LOCAL_MACHINE, "Software\\X", "", REG_EXPAND_SZ, std::string("%HOME%") + '\0');
    // The five bytes, the final double NUL included, come out unchanged as hex(7).
    Set(HKEY_LOCAL_MACHINE, "Software\\X", "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    // The subkey follows all of its parent's values, after a blank line, which gives the
    // depth-first order.
    Set(HKEY_LOCAL_MACHINE, "Software\\X\\Child", "Name", REG_SZ, std::string("v") + '\0');

    ASSERT_TRUE(ExportRegistryKey("HKLM\\Software\\X", Out("x.reg")));
    EXPECT_EQ(ReadFile(Out("x.reg")), "REGEDIT4\r\n"
                                      "\r\n[HKEY_LOCAL_MACHINE\\Software\\X]\r\n"
                                      "\"Path\"=\"C:\\\\dir \\\"quoted\\\"\\09end\xc3\xa9\\01\"\r\n"
                                      "\"Count\"=dword:12345678\r\n"
                                      "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10\r\n"
                                      ",11,12,13\r\n"
                                      "\"\"=hex(2):25,48,4f,4d,45,25,00\r\n"
                                      "\"Multi\"=hex(7):61,00,62,00,00\r\n"
                                      "\r\n[HKEY_LOCAL_MACHINE\\Software\\X\\Child]\r\n"
                                      "\"Name\"=\"v\"\r\n");
}

// HKEY_CURRENT_USER and HKCU pick the current user, while the shorter or ambiguous prefixes
// "HKEY", "HKC" and an empty root all fall to the classes root.
TEST(RegistryExport, RootsAreChosenByTheirLeadingCharacters) {
    Set(HKEY_CLASSES_ROOT, "Software\\X", "Root", REG_SZ, std::string("classes") + '\0');
    Set(HKEY_CURRENT_USER, "Software\\X", "Root", REG_SZ, std::string("user") + '\0');
    struct Case {
        const char* request;
        const char* header;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\X", "[HKEY_CURRENT_USER\\Software\\X]"},
        {"HKCU\\Software\\X", "[HKEY_CURRENT_USER\\Software\\X]"},
        {"HKEY\\Software\\X", "[HKEY_CLASSES_ROOT\\Software\\X]"},
        {"HKC\\Software\\X", "[HKEY_CLASSES_ROOT\\Software\\X]"},
        {"\\Software\\X", "[HKEY_CLASSES_ROOT\\Software\\X]"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ExportRegistryKey(c.request, Out("root.reg"))) << c.request;
        EXPECT_NE(ReadFile(Out("root.reg")).find(c.header), std::string::npos) << c.request;
    }
}

TEST(RegistryExport, FailedExportsLeaveNoFile) {
    Set(HKEY_LOCAL_MACHINE, "Software\\X", "v", REG_SZ, std::string("x") + '\0');
    // Each of these is expected to fail: malformed paths, lowercase roots, a missing key, and
    // roots that hold no keys.
    const char* requests[] = {
        "",                        // empty
        "HKLM",                    // no backslash
        "HKXX\\Software\\X",       // no root
        "hklm\\Software\\X",       // case matters
        "HKLM\\Software\\Missing", // no such key
        "HKCC\\Software\\X",       // roots that hold no keys
        "HKEY_USERS\\Software\\X",
        "HKPD\\Software\\X",
        "HKDD\\Software\\X",
    };
    for (const char* request : requests) {
        EXPECT_FALSE(ExportRegistryKey(request, Out("fail.reg"))) << request;
        EXPECT_FALSE(FileExists(Out("fail.reg"))) << request;
    }
    // An empty output path fails even for a key that exists.
    EXPECT_FALSE(ExportRegistryKey("HKLM\\Software\\X", ""));
    EXPECT_STREQ(ExportRootName(ExportRoot::Unknown), "UNKNOWN");
}
