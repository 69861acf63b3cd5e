#pragma once
// What the settings benches share: the offscreen application and a camera host that answers
// nothing, for each bench to override where the page it measures asks.

#include "settings/SettingsHost.h"

#include <QApplication>

#include <cstdlib>
#include <string>

// Makes the offscreen application once; name: the program's name as its argv[0].
inline void EnsureBenchApplication(const char* name) {
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QApplication app(argc, argv);
    }
}

class CInertSettingsHost : public ISettingsHost {
public:
    HWND GetMainWindowId() const override { return 0; }
    BOOL StartServers() override { return TRUE; }
    std::vector<SettingsVideoSize> GetVideoSizeList() const override { return {}; }
    std::uint64_t GetArchiveSizeMB(int) override { return 0; }
    BOOL IsSameArchiveDirectory() override { return TRUE; }
    CSettings* GetSettings() override { return nullptr; }
    IScheduleHost* GetScheduleHost() override { return nullptr; }
    std::string GetPublishedAddress() const override { return {}; }
    int EnableTracking(int) override { return 1; }
    void SetDetectionThreshold(int) override {}
    void RunSurveillanceThread(DWORD) override {}
    int OpenSurveillanceArchive(int) override { return 1; }
    int SaveAlarmSnapshot(int, std::string&) override { return 0; }
    int FtpUploadFile(const std::string&, const std::string&, const std::string&, const std::string&, BOOL,
                      BOOL, int) override {
        return 0;
    }
};
