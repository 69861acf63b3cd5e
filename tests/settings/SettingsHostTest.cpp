// The capture page's archive size: the motion archive, plus the stillness archive when it is
// another folder.
#include "settings/SettingsHost.h"

#include <gtest/gtest.h>

namespace {

// A host double in which only the archive members matter. Archive 1 returns motion, any other
// number returns stillness, and the remaining members return zero, null or empty values.
class ArchiveHost : public ISettingsHost {
public:
    HWND GetMainWindowId() const override { return 0; }
    BOOL StartServers() override { return TRUE; }
    std::vector<SettingsVideoSize> GetVideoSizeList() const override { return {}; }
    std::uint64_t GetArchiveSizeMB(int archive) override { return archive == 1 ? motion : stillness; }
    BOOL IsSameArchiveDirectory() override { return same; }
    CSettings* GetSettings() override { return nullptr; }
    IScheduleHost* GetScheduleHost() override { return nullptr; }
    std::string GetPublishedAddress() const override { return {}; }
    int EnableTracking(int) override { return 0; }
    void SetDetectionThreshold(int) override {}
    void RunSurveillanceThread(DWORD) override {}
    int OpenSurveillanceArchive(int) override { return 0; }
    int SaveAlarmSnapshot(int, std::string&) override { return 0; }
    int FtpUploadFile(const std::string&, const std::string&, const std::string&, const std::string&, BOOL,
                      BOOL, int) override {
        return 0;
    }

    std::uint64_t motion = 0;
    std::uint64_t stillness = 0;
    BOOL same = FALSE;
};

} // namespace

// The text adds both archives unless IsSameArchiveDirectory is true. For example, 3 + 5 gives "8
// MB", while a shared folder of 3 gives "3 MB" rather than 6.
TEST(SettingsHost, TheArchiveSizeCountsASharedFolderOnce) {
    struct Case {
        std::uint64_t motion, stillness;
        BOOL same;
        const char* text;
    } cases[] = {{3, 5, FALSE, "8 MB"}, {3, 3, TRUE, "3 MB"}, {0, 0, FALSE, "0 MB"}, {2, 0, FALSE, "2 MB"}};
    for (const auto& c : cases) {
        ArchiveHost host;
        host.motion = c.motion;
        host.stillness = c.stillness;
        host.same = c.same;
        EXPECT_EQ(ArchiveSizeText(host), c.text) << c.motion << " " << c.stillness;
    }
}
