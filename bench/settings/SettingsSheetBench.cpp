// The settings sheet's costs on the GUI thread, each against its reference in the same run:
//   - opening the sheet with its sixteen pages and showing the six built pages in turn (the capture
//     page's first disk display over empty archives), against a bare QDialog whose QStackedWidget
//     holds sixteen plain QWidgets, shown and switched as often;
//   - the capture page's five-second disk display over a year of hour folders (8760, one small
//     file each) in two archives, against one std::filesystem walk that sums the same files.
#include "bench/settings/BenchSettingsHost.h"
#include "bench/support/BenchRatio.h"
#include "camera/ArchiveSpace.h"
#include "camera/SettingsTable.h"
#include "common/Settings.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsSurveillanceCapture.h"
#include "settings/SettingsTreePropPage.h"
#include "settings/SettingsTreePropSheet.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void EnsureApplication() {
    EnsureBenchApplication("bench_settings_sheet");
}

// A year of hour folders under two archive folders, made once per run.
const std::filesystem::path& ArchiveRoot() {
    static const std::filesystem::path root = [] {
        std::filesystem::path base = std::filesystem::temp_directory_path() /
                                     ("corvanta-settings-bench-" + std::to_string(::getpid()));
        for (const char* archive : {"motion", "stillness"}) {
            for (int hour = 0; hour < 8760; ++hour) {
                const std::filesystem::path folder = base / archive / std::to_string(hour);
                std::filesystem::create_directories(folder);
                std::ofstream(folder / "00-00-00.jpg") << std::string(512, 'x');
            }
        }
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("corvanta-settings-bench-" + std::to_string(::getpid())));
        });
        return base;
    }();
    return root;
}

// The camera's answers where the disk display asks; the rest is inert.
class BenchHost : public CInertSettingsHost {
public:
    // withArchives: the year of hour folders, else archives that do not exist (the sheet's own cost).
    explicit BenchHost(bool withArchives) {
        root.SetKey(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\SettingsBench\\");
        RegisterRows(root, 0, SettingsKeyTable().size(), SettingsContext{"/nonexistent/", "cam1"}, 9000);
        if (withArchives) {
            root.SetString("Capture\\Motion\\Directory", (ArchiveRoot() / "motion").string(), 0);
            root.SetString("Capture\\Stillness\\Directory", (ArchiveRoot() / "stillness").string(), 0);
        }
    }
    std::uint64_t GetArchiveSizeMB(int archive) override {
        return ArchiveSizeMB(
            root.GetString(archive == 1 ? "Capture\\Motion\\Directory" : "Capture\\Stillness\\Directory"));
    }
    BOOL IsSameArchiveDirectory() override {
        return SameArchiveDirectory(root.GetString("Capture\\Motion\\Directory"),
                                    root.GetString("Capture\\Stillness\\Directory"));
    }
    CSettings* GetSettings() override { return &root; }

    CSettings root;
};

const char* const kSixPages[] = {"Motion", "Capture", "E-mail", "FTP", "Sound", "Pager"};

void BM_SettingsSheetOpenAndShowSixPages(benchmark::State& state) {
    EnsureApplication();
    BenchHost host(false);
    for (auto _ : state) {
        CSettingsTreePropSheet sheet("Lumivue: cam1 - Settings", 0, 0, &host);
        sheet.SetEmptyPageText("Please select a child item of '%s'.");
        for (const CRuntimeClass* pageClass : kSettingsPageClasses)
            sheet.AddPage(pageClass);
        sheet.SetActivePage(RUNTIME_CLASS(CSettingsSurveillanceMotion));
        sheet.show();
        for (const char* page : kSixPages)
            sheet.Tree()->setCurrentItem(
                sheet.Tree()->findItems(page, Qt::MatchExactly | Qt::MatchRecursive).front());
        QApplication::processEvents();
        benchmark::DoNotOptimize(sheet.GetActivePage());
    }
}

void BM_BareStackedDialog(benchmark::State& state) {
    EnsureApplication();
    for (auto _ : state) {
        QDialog dialog;
        auto* stack = new QStackedWidget(&dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(stack);
        for (int i = 0; i < 16; ++i)
            stack->addWidget(new QWidget);
        dialog.show();
        for (int i = 1; i <= 6; ++i)
            stack->setCurrentIndex(i);
        QApplication::processEvents();
        benchmark::DoNotOptimize(stack->currentWidget());
    }
}

void BM_CaptureDiskDisplay(benchmark::State& state) {
    EnsureApplication();
    BenchHost host(true);
    CSettingsTreePropSheet sheet("Lumivue: cam1 - Settings", 0, 0, &host);
    sheet.AddPage(RUNTIME_CLASS(CSettingsSurveillanceCapture));
    sheet.show();
    auto* page = qobject_cast<CSettingsSurveillanceCapture*>(sheet.GetActivePage());
    for (auto _ : state)
        page->UpdateDiskDisplay();
}

void BM_FilesystemWalk(benchmark::State& state) {
    const std::filesystem::path& root = ArchiveRoot();
    for (auto _ : state) {
        std::uintmax_t total = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                total += entry.file_size();
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(BM_SettingsSheetOpenAndShowSixPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStackedDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureDiskDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesystemWalk)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_SettingsSheetOpenAndShowSixPages, BM_BareStackedDialog);
CORVANTA_BENCH_RATIO(BM_CaptureDiskDisplay, BM_FilesystemWalk);
