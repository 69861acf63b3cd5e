/*
 * Covers CSystemInfo's ordered, case-sensitive list of items and the exception codes it raises. It
 * also covers the items file it writes in the temporary folder, the operating-system item that
 * Collect fills in, and the temporary folder's owner-only mode and refusal of symbolic links.
 */
#include "reporter/SystemInfo.h"
#include "reporter/TempFiles.h"
#include "tests/reporter/ReporterTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvanta::test;

TEST(SystemInfo, ItemsKeepTheirOrderAndMissingOnesRaise) {
    CSystemInfo items;
    items.Set("Application", "Failing App");
    items.Set("Application Version", "1.2.3.4");
    // Setting a name that already exists replaces its value in place, so the count stays 3 and
    // "Application" stays at index 0.
    items.Set("Application", "Other");
    items.Set("Comments", "x");
    ASSERT_EQ(items.GetCount(), 3);
    EXPECT_EQ(items.GetName(0), "Application");
    EXPECT_EQ(items.GetValueAt(0), "Other");
    EXPECT_EQ(items.GetName(2), "Comments");
    // Names are matched case-sensitively.
    EXPECT_EQ(items.Find("application"), -1);
    EXPECT_EQ(items.GetValue("Application Version"), "1.2.3.4");
    // Returns the code of a thrown CSystemInfoException, or 0 when nothing is thrown.
    auto code = [](auto fn) {
        try {
            fn();
        } catch (const CSystemInfoException& e) {
            return e.GetCode();
        }
        return 0;
    };
    // Code 1 means a name was not found and code 2 means an index is out of range. With three
    // items, index 3 is one past the end.
    EXPECT_EQ(code([&] { items.GetValue("Missing"); }), 1);
    EXPECT_EQ(code([&] { items.GetName(-1); }), 2);
    EXPECT_EQ(code([&] { items.GetValueAt(3); }), 2);
}

TEST(SystemInfo, TheItemsFileTakesTheNextFreeNameAndGoesWithAnyCopy) {
    std::string taken;
    // Takes sysinfo_0.txt and sysinfo_1.txt, so the items file must take sysinfo_2.txt.
    for (int i = 0; i < 2; ++i) {
        int fd = CreateUniqueTempFile(taken, "sysinfo", "txt");
        ASSERT_GE(fd, 0);
        close(fd);
    }
    std::string path;
    {
        CSystemInfo items;
        items.Set("Application Version", "1.2.3.4");
        items.Set("Operating System", "Debian GNU/Linux 12 (bookworm) 6.1.0");
        ASSERT_TRUE(items.WriteSysinfoFile());
        path = items.GetSysinfoPath();
        EXPECT_EQ(path, ReportTempFolder() + "sysinfo_2.txt");
        // Each line is the lower-cased name, ": ", the value and CR LF, in the order the items
        // were set.
        EXPECT_EQ(
            ReadFile(path),
            "application version: 1.2.3.4\r\noperating system: Debian GNU/Linux 12 (bookworm) 6.1.0\r\n");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The copy refers to the same file path as the original.
        CSystemInfo copy(items);
        EXPECT_EQ(copy.GetSysinfoPath(), path);
    } // the copy went first: the file goes with it
    EXPECT_FALSE(FileExists(path));
}

TEST(SystemInfo, TheOperatingSystemItemIsThisSystemsText) {
    CSystemInfo items;
    ASSERT_TRUE(items.Collect());
    std::string text = items.GetValue("Operating System");
    EXPECT_FALSE(text.empty());
    // The text must contain at least one digit, such as a version number.
    EXPECT_NE(text.find_last_of("0123456789"), std::string::npos);
}

TEST(SystemInfo, TheTemporaryFolderIsOwnerOnlyAndCreatesNothingThroughALink) {
    std::string folder = ReportTempFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder is a real directory, not a link, and only its owner can use it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted at the first free name is passed over, and its target stays as it was.
    std::string target = DataRoot() + "/victim.txt";
    WriteFile(target, "keep");
    // The link takes index 0, the first free name.
    ASSERT_EQ(symlink(target.c_str(), (folder + "registry_0.txt").c_str()), 0);
    std::string path;
    int fd = CreateUniqueTempFile(path, "registry", "txt");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    // The new file goes to index 1, and writing to it leaves the link's target unchanged.
    EXPECT_EQ(path, folder + "registry_1.txt");
    EXPECT_EQ(ReadFile(target), "keep");
    // Both openers refuse the link's path and return a negative value.
    EXPECT_LT(OpenTempFileForWriting(folder + "registry_0.txt"), 0);
    EXPECT_LT(OpenReportFileForReading(folder + "registry_0.txt"), 0);
}

TEST(SystemInfo, AFolderInPlaceOfTheTemporaryFolderThatIsALinkIsRefused) {
    std::string elsewhere = DataRoot() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // With a link in the place where the temporary folder is looked for, ReportTempFolder returns
    // empty and no file can be created.
    ASSERT_EQ(symlink(elsewhere.c_str(), (DataRoot() + "/tmp").c_str()), 0);
    EXPECT_EQ(ReportTempFolder(), "");
    std::string path;
    EXPECT_LT(CreateUniqueTempFile(path, "sysinfo", "txt"), 0);
}
