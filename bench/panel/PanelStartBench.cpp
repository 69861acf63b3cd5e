// The panel from its start to its window shown, then its exit (no cameras, a capture-card tool that
// ends at once), against the least a Qt Widgets program does for the same: show one window and
// close it. Both run in this process and draw to an X server (an Xvfb of the run when none is given),
// so the ratio is what the panel's start-up and shutdown add (settings, lock, account store, tool,
// panels, flush).
#include "bench/support/BenchCameraSetup.h"
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelApp.h"
#include "panel/PanelSettings.h"
#include "remote/AccountStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

namespace {

CORVANTA_BENCH_UNDER_X("the panel's window and a plain widget, shown");

void EnsureApplication() {
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_panel";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the process: Qt's objects must not go in the exit handlers.
        static QApplication* app = new QApplication(argc, argv);
        app->setQuitOnLastWindowClosed(false);
    }
}

// One start, window shown, and exit; false when the panel did not start or show.
bool StartShowExit() {
    // The panel's own account, which a start asks for in a dialog when it is missing.
    if (CreateAccountStore() != 1)
        return false;
    AddAccount("gridvue", "admin", "q", "a", "tune");
    // Its user asked not to be bothered again, so that the close asks for no password (a login
    // dialog would wait for a person).
    corvanta::bench::StoreDword(kPanelSettingsKey, "RememberDontBother", 1);
    corvanta::bench::StoreDword(kPanelSettingsKey, "DontBotherMe", 1);
    CPanelApp app;
    app.SetToolFolder(CORVANTA_FIXTURES_DIR "/inputra-exits");
    if (!app.InitInstance(""))
        return false;
    QCoreApplication::processEvents();
    const bool shown = app.MainWindow()->isVisible();
    app.MainWindow()->close();
    QCoreApplication::processEvents();
    app.ExitInstance();
    return shown;
}

void BM_PanelStartShowExit(benchmark::State& state) {
    EnsureApplication();
    // The first window of the process loads fonts and styles: not the panel's cost.
    static const bool warm = StartShowExit();
    (void)warm;
    for (auto _ : state) {
        if (!StartShowExit()) {
            state.SkipWithError("the panel did not start and show its window");
            return;
        }
    }
}

void BM_WidgetShowClose(benchmark::State& state) {
    EnsureApplication();
    static const bool warm = [] {
        QWidget window;
        window.show();
        QCoreApplication::processEvents();
        return true;
    }();
    (void)warm;
    for (auto _ : state) {
        QWidget window;
        window.resize(640, 480);
        window.show();
        QCoreApplication::processEvents();
        window.close();
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_PanelStartShowExit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetShowClose)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_PanelStartShowExit, BM_WidgetShowClose);
