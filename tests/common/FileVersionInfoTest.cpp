/*
 * Reads version resources from helper executables and from the running program through
 * CFileVersionInfo. It covers the numeric version words, the string table picked for the user's
 * locale, the language-matching rule on its own, and the reset after a failed Create. The helpers
 * are found through HelperPath and carry known values, so each field can be compared exactly.
 */
#include "common/FileVersionInfo.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using corvanta::test::HelperPath;

namespace {
std::string VersionText(const CFileVersionInfo& info) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", info.GetFileVersion(3), info.GetFileVersion(2),
                  info.GetFileVersion(1), info.GetFileVersion(0));
    return text;
}
} // namespace

TEST(FileVersionInfo, OurExecutablesCarryTheProjectVersion) {
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(HelperPath("corvanta-reg")));
    EXPECT_EQ(VersionText(info), CORVANTA_FILE_VERSION);
    EXPECT_EQ(info.GetFileVersionString(), CORVANTA_FILE_VERSION);
    EXPECT_EQ(info.GetProductVersion(3), info.GetFileVersion(3));
    EXPECT_EQ(info.GetFileDescription(), "Corvanta registry tool");
    EXPECT_EQ(info.GetProductName(), "Corvanta");
    EXPECT_EQ(info.GetCompanyName(), "Corvanta");
    EXPECT_EQ(info.GetOriginalFileName(), "corvanta-reg");
    EXPECT_FALSE(info.GetLegalCopyright().empty());
    EXPECT_EQ(info.GetFileType(), 1u);

    CFileVersionInfo self; // the running program
    ASSERT_TRUE(self.Create());
    EXPECT_EQ(VersionText(self), CORVANTA_FILE_VERSION);
    EXPECT_EQ(self.GetInternalName(), "common_version_test");
}

TEST(FileVersionInfo, VersionWordsAndTheStringTableOfTheUsersLanguage) {
    struct Case {
        const char* lang;
        const char* product;
    } cases[] = {
        {"de_DE.UTF-8", "Produkt"},                             // exact
        {"de_AT.UTF-8", "Produkt"},                             // same primary language
        {"en_US.UTF-8", "Product"}, {"fr_FR.UTF-8", "Product"}, // English
        {"C", "Product"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("LC_ALL", c.lang, 1);
        CFileVersionInfo info;
        ASSERT_TRUE(info.Create(HelperPath("verprobe")));
        EXPECT_EQ(info.GetProductName(), c.product);
        EXPECT_EQ(info.GetFileDescription(), "Probe");
        EXPECT_EQ(info.GetCompanyName(), "");
        for (int i = 3; i >= 0; --i)
            EXPECT_EQ(info.GetFileVersion(i), 4 - i);
        EXPECT_EQ(info.GetFileVersion(4), 0);
        EXPECT_EQ(info.GetFileVersion(-1), 0);
        EXPECT_EQ(info.GetProductVersion(3), 5);
        EXPECT_EQ(info.GetProductVersion(0), 8);
        EXPECT_EQ(info.GetFileFlags(), 2u);
    }
    // LC_ALL overrides LANG, so it has to be cleared before the LANG setting below can take
    // effect.
    unsetenv("LC_ALL");
    // Names are found without regard to case.
    setenv("LANG", "en_GB.UTF-8", 1);
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(HelperPath("verprobe")));
    EXPECT_EQ(info.GetOriginalFileName(), "p");
    EXPECT_EQ(info.GetComments(), "");
}

TEST(FileVersionInfo, LanguageSearchOrder) {
    // Each table entry packs the language in the low word and a code page in the high word.
    auto t = [](WORD lang) { return DWORD{lang} | (DWORD{1252} << 16); };
    struct Case {
        const char* what;
        std::vector<DWORD> table;
        WORD user;
        DWORD expect;
    } cases[] = {
        {"exact before primary", {t(0x0C07), t(0x0407)}, 0x0407, t(0x0407)},
        {"primary language", {t(0x0409), t(0x0C07)}, 0x0407, t(0x0C07)},
        {"German user, only an en-US table", {t(0x0409)}, 0x0407, t(0x0409)},
        {"neutral before English", {t(0x0409), t(0x0000)}, 0x040C, t(0x0000)},
        {"English by its primary language", {t(0x0411), t(0x0809)}, 0x040C, t(0x0809)},
        {"else the first entry", {t(0x0411), t(0x0412)}, 0x040C, t(0x0411)},
        {"empty table", {}, 0x0407, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The search order is exact language, then same primary language, then neutral, then
        // English, then the first entry. An empty table yields 0.
        EXPECT_EQ(CFileVersionInfo::ChooseTranslation(c.table.data(), c.table.size(), c.user), c.expect);
    }
}

TEST(FileVersionInfo, FilesWithoutARecordLeaveTheObjectReset) {
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(HelperPath("verprobe")));
    const std::string text = corvanta::test::DataRoot() + "/plain.txt";
    std::ofstream(text) << "not a program";
    for (const std::string& path :
         {text, corvanta::test::DataRoot() + "/missing", std::string("/proc/self/maps")}) {
        SCOPED_TRACE(path);
        // Create is retried on the object that already holds the probe's record, so the zeros and
        // empty strings show that a failure resets it.
        EXPECT_FALSE(info.Create(path));
        EXPECT_EQ(info.GetFileVersion(3), 0);
        EXPECT_EQ(info.GetProductName(), "");
    }
    // A null path is refused as well.
    EXPECT_FALSE(info.Create(static_cast<const char*>(nullptr)));
}
