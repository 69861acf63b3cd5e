// lumivue: one camera. Started by the panel with "ph=<cell window id> ini=<camera>.ini".
#include "camera/CommandLine.h"
#include "camera/OcelApp.h"
#include "camera/TransparentWnd.h"
#include "common/SkeyraLog.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxLog.h"
#include "platform/PollEvent.h"
#include "webserver/ServerBounds.h"

#include <QApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> g_quit{false};
// Set by the signal handler (a write, safe there) and watched by the message loop, which sleeps
// until it comes.
platform::CPollEvent* g_quitEvent = nullptr;

void OnSignal(int) {
    g_quit = true;
    if (g_quitEvent)
        g_quitEvent->Set();
}

} // namespace

int main(int argc, char** argv) {
    // A limit that leaves the web server no connection beside what the rest of the camera keeps
    // (webserver/ServerBounds.h) makes a camera its cell cannot reach, and at the smallest limits
    // GLib aborts when a thread cannot make its wake-up pipe: the camera refuses to start, saying why.
    if (CurrentServerBounds().httpConnections == 0) {
        long long least = CurrentDescriptorLimit();
        while (BoundsForDescriptorLimit(least).httpConnections == 0)
            ++least;
        const std::string text =
            "lumivue does not start: the descriptor limit (" + std::to_string(CurrentDescriptorLimit()) +
            ") leaves its web server no room; it needs at least " + std::to_string(least) + " (ulimit -n).";
        std::fprintf(stderr, "%s\n", text.c_str());
        CSkeyraLog log;
        log.WriteLine(text);
        return COcelApp::kExitTooFewDescriptors;
    }
    QApplication app(argc, argv);
    // The camera ends only by its own shutdown (close request, loss of its cell, a signal), never
    // because its windows happen to be hidden or handed to the cell.
    app.setQuitOnLastWindowClosed(false);
    std::string line;
    for (int i = 1; i < argc; ++i)
        line.append(i > 1 ? " " : "").append(argv[i]);
    SetCommandLine(line);

    // A terminating signal ends the message loop, so the settings and schedules are still stored;
    // one that comes during start-up ends the program as soon as start-up is through.
    static platform::CPollEvent quitEvent;
    g_quitEvent = &quitEvent;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    platform::CMessageBoxLog boxes;
    COcelApp theApp;
    switch (theApp.InitInstance()) {
    case COcelApp::StartResult::ExitNow:
        theApp.Abandon();
        return 0;
    case COcelApp::StartResult::Failed:
        theApp.ExitInstance();
        return 1;
    case COcelApp::StartResult::Running:
        break;
    }
    // A terminating signal ends the camera as the loss of its cell does.
    auto quit = [&theApp, &app] {
        if (CTransparentWnd* window = theApp.MainWindow())
            window->Quit();
        else
            app.quit();
    };
    QSocketNotifier watch(quitEvent.Fd(), QSocketNotifier::Read);
    QObject::connect(&watch, &QSocketNotifier::activated, [&quit, &watch] {
        watch.setEnabled(false);
        quit();
    });
    if (g_quit)
        quit();
    CTransparentWnd* window = theApp.MainWindow();
    int code = window && window->QuitRequested() ? 0 : app.exec();
    theApp.ExitInstance();
    return code;
}
