// The system information page over a root of its own files and a mount table of its own.
#include "settings/SettingsHardwareSysteminfoSystem.h"
#include "tests/settings/SettingsTestHost.h"

#include <QTreeWidget>

using namespace corvanta::test;

namespace {

// Parent directories are created first, and any earlier content is replaced.
void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
}

// A recording host whose system root is a fresh directory of written proc and etc files. Mounts
// are parsed from the string on each call, and free space comes from a map of megabytes by mount
// point.
struct SystemHost : RecordingHost {
    explicit SystemHost(const std::string& prettyName, const std::string& kernel = "6.1.0-13-amd64") {
        // The static counter gives each host its own directory, so hosts made in one run or loop
        // never read each other's files. remove_all clears anything left from an earlier run.
        static int made = 0;
        system = DataRoot() + "/system-" + std::to_string(++made);
        std::filesystem::remove_all(system);
        Write(system + "/proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 2.00GHz\n"
                                        "processor\t: 1\nmodel name\t: Other CPU\n");
        // A load of 43 %: 57 % of 524288 KB available.
        Write(system + "/proc/meminfo", "MemTotal:  524288 kB\nMemFree: 1000 kB\nMemAvailable: 298844 kB\n");
        // An empty name writes no os-release, so the page shows the kernel alone.
        if (!prettyName.empty())
            Write(system + "/etc/os-release", "NAME=x\nPRETTY_NAME=\"" + prettyName + "\"\n");
        Write(system + "/proc/sys/kernel/osrelease", kernel + "\n");
    }
    const std::string& GetSystemRoot() const override { return system; }
    std::vector<platform::MountedFileSystem> GetMountedFileSystems() override {
        return platform::ParseMountTable(mounts);
    }
    // Only mount points listed in space answer. Their megabytes are shifted into bytes, so {4000,
    // 8000} comes back as "4000M / 8000M".
    bool DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes) override {
        auto found = space.find(path);
        if (found == space.end())
            return false;
        freeBytes = found->second.first << 20;
        totalBytes = found->second.second << 20;
        return true;
    }

    std::string system;
    std::string mounts;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> space;
};

// Only direct children are read, not deeper levels.
std::vector<std::string> Lines(QTreeWidgetItem* item) {
    std::vector<std::string> lines;
    for (int i = 0; i < item->childCount(); ++i)
        lines.push_back(item->child(i)->text(0).toStdString());
    return lines;
}

} // namespace

TEST(SystemInfoPage, ShowsTheMachine) {
    SystemHost host("Debian GNU/Linux 12 (bookworm)");
    host.mounts = "/dev/sda1 / ext4 rw 0 0\n"
                  "proc /proc proc rw 0 0\n"
                  "/dev/sdb1 /data xfs rw 0 0\n"
                  "server:/x /net nfs rw 0 0\n"
                  "/dev/sdc1 /media/card vfat rw 0 0\n"
                  "/dev/sdd1 /backup ext4 rw 0 0\n";
    host.space = {{"/", {4000, 8000}}, {"/data", {1000, 2000}}, {"/backup", {1536, 10240}}};
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareSysteminfoSystem>("System Info");
    ASSERT_TRUE(page);
    auto* tree = page->Control<QTreeWidget>(312);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "System Information");
    const std::vector<std::string> lines = Lines(root);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "CPU: Test CPU @ 2.00GHz");
    EXPECT_EQ(lines[1], "Operating System: Debian GNU/Linux 12 (bookworm), kernel 6.1.0-13-amd64");
    EXPECT_EQ(lines[2], "57% free / 524288 KB");
    EXPECT_EQ(lines[3], "Internet Explorer: not installed");
    // Only the prefix is checked, because the rest depends on the display the test runs on.
    EXPECT_EQ(lines[4].rfind("Color: ", 0), 0u);
    EXPECT_EQ(lines[5], "Disk");
    // Local file systems A, B, C (the card without space left out), D; proc and nfs are no drives.
    EXPECT_EQ(Lines(root->child(5)),
              (std::vector<std::string>{"A: 4000M / 8000M", "B: 1000M / 2000M", "D: 1536M / 10240M"}));
    // A drive's tooltip is its mount point, so D is /backup.
    EXPECT_EQ(root->child(5)->child(2)->toolTip(0), "/backup");
}

// A "98" in the distribution's name switches the memory line to its "*" form, while a "98" in the
// kernel does not. No mounts are set, so the Disk item has no drives.
TEST(SystemInfoPage, The98FormGoesByTheDistributionsName) {
    const struct {
        const char* prettyName;
        const char* kernel;
        const char* memory;
        const char* system;
    } cases[] = {
        {"Windows 98 Linux", "6.1.0", "* free / 524288 KB", "Windows 98 Linux, kernel 6.1.0"},
        {"", "6.1.98", "57% free / 524288 KB", "kernel 6.1.98"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kernel);
        SystemHost host(c.prettyName, c.kernel);
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsHardwareSysteminfoSystem>("System Info");
        const std::vector<std::string> lines = Lines(page->Control<QTreeWidget>(312)->topLevelItem(0));
        EXPECT_EQ(lines[1], std::string("Operating System: ") + c.system);
        EXPECT_EQ(lines[2], c.memory);
        EXPECT_TRUE(Lines(page->Control<QTreeWidget>(312)->topLevelItem(0)->child(5)).empty());
    }
}
