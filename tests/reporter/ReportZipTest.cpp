/*
 * Checks that BuildReportZip packs the listed paths that name existing regular files into a
 * deflated, owner-only archive in the reporter's temporary folder. The archive is named from the
 * prefix and the next free index. The tests read the archive back through ZipEntries and ZipEntry,
 * and show that a symbolic link among the inputs leaves nothing in it.
 */
#include "reporter/ReportZip.h"
#include "reporter/TempFiles.h"
#include "tests/reporter/ReporterTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvanta::test;

TEST(ReportZip, HoldsTheFilesThatExistUnderTheirNamesInListOrder) {
    std::string a = DataRoot() + "/a";
    std::string b = DataRoot() + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
    WriteFile(a + "/crash.log", "first log");
    WriteFile(b + "/crash.log", "second log");
    WriteFile(a + "/notes", std::string(100000, 'n'));
    // The list mixes in a missing file and an empty path, which add no entry, and two files both
    // named crash.log, so the second is stored as "crash (2).log".
    std::string path = BuildReportZip(
        "report", {a + "/notes", DataRoot() + "/missing.txt", a + "/crash.log", b + "/crash.log", ""});
    // The first archive with the prefix "report" takes index 0.
    ASSERT_EQ(path, ReportTempFolder() + "report_0.zip");
    EXPECT_EQ(ZipEntries(path), (std::vector<std::string>{"notes", "crash.log", "crash (2).log"}));
    EXPECT_EQ(ZipEntry(path, "crash.log"), "first log");
    EXPECT_EQ(ZipEntry(path, "crash (2).log"), "second log");
    EXPECT_EQ(ZipEntry(path, "notes"), std::string(100000, 'n'));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A hundred thousand equal bytes shrink far below their size, so an entry stored without
    // compression would fail this.
    EXPECT_LT(st.st_size, 100000); // deflated

    // The next archive takes the next name; nothing to put in it: no archive, no name kept.
    EXPECT_EQ(BuildReportZip("report", {a + "/crash.log"}), ReportTempFolder() + "report_1.zip");
    // When no listed file exists, no archive is made and the result is the empty string.
    EXPECT_EQ(BuildReportZip("temprept", {DataRoot() + "/missing.txt"}), "");
    EXPECT_EQ(BuildReportZip("temprept", {}), "");
    EXPECT_FALSE(FileExists(ReportTempFolder() + "temprept_0.zip"));
}

TEST(ReportZip, ALinkAmongTheTemporaryFilesIsNotFollowed) {
    std::string folder = ReportTempFolder();
    std::string secret = DataRoot() + "/secret.txt";
    WriteFile(secret, "not for the report");
    // The link sits inside the temporary folder and points at a file outside it.
    ASSERT_EQ(symlink(secret.c_str(), (folder + "registry_0.txt").c_str()), 0);
    WriteFile(DataRoot() + "/kept.txt", "kept");
    std::string path = BuildReportZip("report", {folder + "registry_0.txt", DataRoot() + "/kept.txt"});
    ASSERT_FALSE(path.empty());
    // Only kept.txt goes in, so the text of the link's target never reaches the archive.
    EXPECT_EQ(ZipEntries(path), (std::vector<std::string>{"kept.txt"}));
}
