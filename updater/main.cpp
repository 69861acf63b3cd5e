// updivo: the update checker. One executable, two roles chosen by the command line:
//   -Embedding or -Automation (as the session bus starts it): the server of the COM class on the
//     bus, which runs the periodic checker while it has clients and ends 5 s after the last left;
//   anything else: the tray program, which shows update notices and downloads and starts
//     installers; it also serves the class when no server was there first.
//   -RegServer / -UnregServer: register or unregister the class and end with the result.
// Without a session bus it shows why and ends with 1; so does a tray without a display.
//
// Waits: the bus calls at most 5 s each; the end of a server (or of a tray that served clients)
// pauses 1000 ms after the event loop ended.
#include "platform/ForeignOwner.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxLog.h"
#include "reporter/HttpClient.h"
#include "updater/CommandLine.h"
#include "updater/MainDlg.h"
#include "updater/Module.h"
#include "updater/Registration.h"
#include "updater/SingleInstance.h"
#include "updater/TrayEndpoint.h"
#include "updater/Updivo.h"
#include "updater/UpdivoBus.h"
#include "updater/UpdivoSettings.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

using namespace updivo;

int NoBus() {
    platform::MessageBox(0, "Updivo cannot reach the session bus.", "Updivo", MB_OK | MB_ICONSTOP);
    return 1;
}

// A process whose bus went away has nothing left to do.
void EndWithTheBus(QTimer& timer, const QDBusConnection& bus) {
    QObject::connect(&timer, &QTimer::timeout, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::exit(0);
    });
    timer.start(1000);
}

// The COM class on the service connection, when this process gets the service name.
std::unique_ptr<CUpdivo> ServeClass(const QDBusConnection& serviceBus, const UpdivoSettings& settings,
                                    CModule& module) {
    // The object is there before the name: the bus hands the name's first calls over at once.
    auto object = std::make_unique<CUpdivo>(serviceBus, SelfPath(), settings.site);
    if (!object->Register() || !ClaimName(serviceBus, kServiceName))
        return nullptr;
    QObject::connect(object.get(), &CUpdivo::Created, &module, &CModule::Lock);
    QObject::connect(object.get(), &CUpdivo::Released, &module, &CModule::Unlock);
    return object;
}

void Finish(std::unique_ptr<CUpdivo>& object, const QDBusConnection& serviceBus, int pauseMs) {
    if (object) {
        object.reset();
        if (serviceBus.isConnected())
            ReleaseName(serviceBus, kServiceName);
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
}

int RunServer(int argc, char** argv, const UpdivoSettings& settings) {
    QCoreApplication app(argc, argv);
    QDBusConnection serviceBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServiceConnection);
    if (!serviceBus.isConnected())
        return NoBus();
    CModule module;
    std::unique_ptr<CUpdivo> object = ServeClass(serviceBus, settings, module);
    if (!object)
        return 0; // the class is served already
    QObject::connect(&module, &CModule::Ended, &app, &QCoreApplication::quit);
    QTimer busCheck;
    EndWithTheBus(busCheck, serviceBus);
    module.StartMonitor();
    app.exec();
    Finish(object, serviceBus, module.PauseMs());
    return 0;
}

int RunTray(int argc, char** argv, const UpdivoSettings& settings) {
    if (!platform::WindowsAvailable()) {
        std::fprintf(stderr, "updivo: no display for the tray window\n");
        return 1;
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QDBusConnection trayBus = QDBusConnection::sessionBus();
    if (!trayBus.isConnected())
        return NoBus();
    CTrayEndpoint endpoint(trayBus);
    if (!endpoint.Register())
        return 1;
    CSingleInstance instance(trayBus);
    if (!instance.Claim())
        return 0; // a tray runs already
    CModule module;
    QDBusConnection serviceBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServiceConnection);
    std::unique_ptr<CUpdivo> object;
    if (serviceBus.isConnected())
        object = ServeClass(serviceBus, settings, module);
    int pauseMs = 0;
    {
        CMainDlg window(trayBus, settings);
        module.Lock();
        endpoint.SetWindow(&window);
        QObject::connect(&window, &CMainDlg::Closed, &module, &CModule::EndWithWindow);
        QObject::connect(&module, &CModule::Ended, &app, &QCoreApplication::quit);
        QTimer busCheck;
        EndWithTheBus(busCheck, trayBus);
        app.exec();
        endpoint.SetWindow(nullptr);
        pauseMs = module.PauseMs();
    }
    instance.Release();
    Finish(object, serviceBus, pauseMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::CMessageBoxLog boxes;
    switch (ParseCommandLine(JoinArguments(argc, argv))) {
    case Role::RegServer:
        return RegisterServer(SelfPath());
    case Role::UnregServer:
        return UnregisterServer();
    case Role::Server: {
        UpdivoSettings settings = UpdivoSettings::Read();
        CHttpClient::SetTrustedCertificates(settings.caFile);
        return RunServer(argc, argv, settings);
    }
    case Role::Tray:
    default: {
        UpdivoSettings settings = UpdivoSettings::Read();
        CHttpClient::SetTrustedCertificates(settings.caFile);
        return RunTray(argc, argv, settings);
    }
    }
}
