#pragma once
// The settings pages' tests: a host that records what the pages ask of the camera window, over a
// settings tree with the camera's own settings and defaults, and a sheet opened as the camera
// opens it.

#include "camera/SettingsTable.h"
#include "common/JpegFile.h"
#include "common/Settings.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsTreePropPage.h"
#include "settings/SettingsTreePropSheet.h"
#include "tests/scheduler/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::test {

class RecordingHost : public ISettingsHost {
public:
    RecordingHost() {
        root.SetKey(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\SettingsPagesTest\\");
        const std::vector<SettingRow>& rows = SettingsKeyTable();
        RegisterRows(root, 0, rows.size(), SettingsContext{DataRoot() + "/", "cam1"}, 9000);
    }

    HWND GetMainWindowId() const override { return 0; }
    void StartServers() override { log.push_back("servers"); }
    std::vector<SettingsVideoSize> GetVideoSizeList() const override { return {}; }
    std::uint64_t GetArchiveSizeMB(int archive) override { return archive == 1 ? motionMB : stillnessMB; }
    BOOL IsSameArchiveDirectory() override { return sameFolder; }
    CSettings* GetSettings() override { return &root; }
    IScheduleHost* GetScheduleHost() override { return &scheduleHost; }
    std::string GetPublishedAddress() const override { return "10.0.0.5"; }
    int EnableTracking(int on) override {
        log.push_back(on ? "tracking on" : "tracking off");
        return 1;
    }
    void SetDetectionThreshold(int threshold) override {
        log.push_back("threshold " + std::to_string(threshold));
    }
    void RunSurveillanceThread(DWORD on) override { log.push_back("stillness " + std::to_string(on)); }
    int OpenSurveillanceArchive(int kind) override {
        log.push_back("reopen " + std::to_string(kind));
        return 1;
    }
    // Writes up to `frames` small JPEG files.
    int SaveAlarmSnapshot(int count, std::string& paths) override {
        paths.clear();
        int written = 0;
        for (; written < count && written < frames; ++written) {
            const std::string path = DataRoot() + "/snap" + std::to_string(written) + ".jpg";
            std::vector<BYTE> pixels(16 * 16 * 3, 128);
            EXPECT_TRUE(JpegFile::RGBToJpegFile(path, pixels.data(), 16, 16, TRUE, 75));
            paths += (written ? ";" : "") + path;
        }
        return written;
    }
    int FtpUploadFile(const std::string& server, const std::string& user, const std::string& password,
                      const std::string& folder, BOOL passive, BOOL nameAsTime, int count) override {
        log.push_back("ftp " + server + " " + user + " " + password + " " + folder + " " +
                      std::to_string(passive) + std::to_string(nameAsTime) + " " + std::to_string(count));
        return uploaded;
    }
    bool DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes) override {
        spaceAskedFor = path;
        freeBytes = freeSpace;
        totalBytes = totalSpace;
        return spaceKnown;
    }

    std::vector<std::string> Take() { return std::exchange(log, {}); }

    CSettings root;
    MainWindowProbe window;
    std::unique_ptr<CScheduler> scheduler = PausedScheduler();
    TestScheduleHost scheduleHost{scheduler.get(), window.Id()};
    std::vector<std::string> log;
    std::uint64_t motionMB = 0, stillnessMB = 0;
    BOOL sameFolder = FALSE;
    int frames = 0;
    int uploaded = 0;
    bool spaceKnown = true;
    std::uint64_t freeSpace = 2000ull << 20, totalSpace = 8000ull << 20;
    std::string spaceAskedFor;
};

// The sheet as the camera builds it, shown (not run modally) so the test can drive it.
struct SheetUnderTest {
    explicit SheetUnderTest(RecordingHost& host, const CRuntimeClass* page = nullptr)
        : sheet("Lumivue: cam1 - Settings", 0, 0, &host) {
        sheet.SetEmptyPageText("Please select a child item of '%s'.");
        for (const CRuntimeClass* pageClass : kSettingsPageClasses)
            sheet.AddPage(pageClass);
        sheet.SetActivePage(RUNTIME_CLASS(CSettingsSurveillanceMotion));
        if (page)
            sheet.SetActivePage(page);
        sheet.show();
    }
    // Selects the tree item of that caption, as a click does; the page shown.
    template <typename P = CSettingsTreePropPage> P* Select(const QString& item) {
        const auto found = sheet.Tree()->findItems(item, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << item.toStdString();
        if (found.isEmpty())
            return nullptr;
        sheet.Tree()->setCurrentItem(found.front());
        return qobject_cast<P*>(sheet.GetActivePage());
    }
    bool ApplyOn() const { return sheet.ApplyButton()->isEnabled(); }

    CSettingsTreePropSheet sheet;
};

inline void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

inline void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace corvanta::test
