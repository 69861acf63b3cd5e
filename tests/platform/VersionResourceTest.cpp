/*
 * Builds one version record at compile time from kSpec and checks the reader against it: path
 * queries in the manner of VerQueryValue, refusal of truncated or altered records, the language id
 * taken from the locale variables, and the record linked into the running test program.
 */
#include "platform/VersionResource.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

// Two tables, so a query must pick one by its key; the empty string tells a found empty value from
// a missing one. tableCount must match the entries given.
constexpr VersionSpec kSpec{
    .fileVersion = {1, 2, 3, 4},
    .productVersion = {1, 2, 0, 0},
    .tables = {{.language = 0x0409,
                .codePage = 1252,
                .strings = {{"ProductName", "Corvanta"}, {"Empty", ""}}},
               {.language = 0x0000, .codePage = 1200, .strings = {{"ProductName", "Neutral"}}}},
    .tableCount = 2,
};
constexpr auto kNote = BuildVersionNote<VersionNoteSize(kSpec)>(kSpec);

// The record as ReadVersionResource hands it out: the note without its header and owner.
std::string Record() {
    return std::string(reinterpret_cast<const char*>(kNote.data()) + 24, Internal::VersionRecordSize(kSpec));
}

} // namespace

TEST(VersionResource, QueriesFollowVerQueryValue) {
    const std::string record = Record();
    std::string value;
    ASSERT_TRUE(QueryVersionValue(record, "\\", value));
    ASSERT_EQ(value.size(), kFixedVersionBytes);
    EXPECT_EQ(value.substr(0, 4), std::string("\xBD\x04\xEF\xFE", 4));
    EXPECT_EQ(value.substr(8, 8), std::string("\x02\x00\x01\x00\x04\x00\x03\x00", 8)); // 1.2 / 3.4

    ASSERT_TRUE(QueryVersionValue(record, "\\VarFileInfo\\Translation", value));
    // Each table gives two little-endian words, language then code page, in kSpec's order: 0x0409
    // with 1252 (0x04E4), then 0x0000 with 1200 (0x04B0).
    EXPECT_EQ(value, std::string("\x09\x04\xE4\x04\x00\x00\xB0\x04", 8));

    // The rows show keys and names matching without regard to case, and a key needing a table with
    // both its language and its code page. A non-hex key, a path that ends at a table and an
    // unknown root all fail.
    struct Case {
        const char* path;
        bool found;
        const char* value;
    } cases[] = {
        {"\\StringFileInfo\\040904E4\\ProductName", true, "Corvanta"},
        {"\\StringFileInfo\\040904e4\\productname", true, "Corvanta"},
        {"\\StringFileInfo\\000004B0\\ProductName", true, "Neutral"},
        {"\\StringFileInfo\\040904E4\\Empty", true, ""},
        {"\\StringFileInfo\\040904E4\\Missing", false, ""},
        {"\\StringFileInfo\\04090000\\ProductName", false, ""},
        {"\\StringFileInfo\\0409XXE4\\ProductName", false, ""},
        {"\\StringFileInfo\\040904E4", false, ""},
        {"\\Other", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Reset each time, so the empty value of Empty proves that the call wrote it.
        value = std::string("x");
        EXPECT_EQ(QueryVersionValue(record, c.path, value), c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(VersionResource, DamagedRecordsAreRefused) {
    const std::string record = Record();
    std::string value;
    // Every strict prefix must fail, the empty one included.
    for (std::size_t n = 0; n < record.size(); ++n) {
        std::string cut = record.substr(0, n);
        EXPECT_FALSE(QueryVersionValue(cut, "\\StringFileInfo\\000004B0\\ProductName", value)) << n;
    }
    std::string bad = record;
    bad[0] = 2; // unknown format
    EXPECT_FALSE(QueryVersionValue(bad, "\\", value));
    bad = record;
    bad[56] = '\xFF'; // table count
    EXPECT_FALSE(QueryVersionValue(bad, "\\", value));
}

TEST(VersionResource, UserLanguageFromTheLocale) {
    struct Case {
        const char* lcAll;
        const char* lang;
        WORD id;
    } cases[] = {
        {"de_DE.UTF-8", nullptr, 0x0407}, {"de_AT.UTF-8", nullptr, 0x0C07},
        {"en_GB", nullptr, 0x0809},       {"pt_BR.UTF-8", nullptr, 0x0416},
        {"fr_CA@euro", nullptr, 0x0C0C},  {"C", nullptr, 0x0409},
        {"POSIX", nullptr, 0x0409},       {"eo.UTF-8", nullptr, 0x0409},
        {nullptr, "ja_JP.UTF-8", 0x0411}, {"", "it", 0x0410},
        {nullptr, nullptr, 0x0409},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcAll ? c.lcAll : "(unset)");
        // Cleared so that only LC_ALL and LANG decide. A set, non-empty LC_ALL wins, and the
        // region picks the sublanguage (de_DE 0x0407, de_AT 0x0C07). C, POSIX, an unknown language
        // or nothing set give 0x0409.
        unsetenv("LC_MESSAGES");
        c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(UserDefaultLangID(), c.id);
    }
}

TEST(VersionResource, ReadsTheRecordOfTheRunningProgram) {
    std::string record, value;
    ASSERT_TRUE(ReadVersionResource(CurrentExecutablePath(), record));
    ASSERT_TRUE(QueryVersionValue(record, "\\StringFileInfo\\040904E4\\InternalName", value));
    EXPECT_EQ(value, "platform_version_test");
    // A file without a version note and a missing file both fail, and the failing reads leave
    // record empty although it held the program's record before.
    EXPECT_FALSE(ReadVersionResource("/proc/self/status", record));
    EXPECT_FALSE(ReadVersionResource("/nonexistent", record));
    EXPECT_TRUE(record.empty());
}
