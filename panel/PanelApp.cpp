/*
 * Runs the panel's start-up and shutdown, and turns termination signals into a close of the main
 * window. InitInstance checks rights, takes the instance lock, loads the settings and the account
 * store, fills each unset part with a default and builds the window from them; ExitInstance
 * releases these. Signals set a poll event that a QSocketNotifier watches, so the work runs in the
 * event loop, and m_signalled keeps a signal that arrives before the window exists.
 */
#include "panel/PanelApp.h"

#include "common/Settings.h"
#include "panel/Administrator.h"
#include "panel/EmptyPanelParts.h"
#include "panel/GetAdminPassword4Win2K.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "panel/RightsGate.h"
#include "panel/SpaceCreater.h"
#include "panel/StartupGuid.h"
#include "panel/VocalixCall.h"
#include "platform/MessageBox.h"
#include "platform/PollEvent.h"
#include "platform/VersionResource.h"
#include "remote/AccountStore.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#ifndef CORVANTA_PANEL_VERSION
#define CORVANTA_PANEL_VERSION ""
#endif

namespace {

// The signal handler only sets the event (a write, safe there); the event loop does the rest.
std::atomic<platform::CPollEvent*> g_signalEvent{nullptr};

void OnSignal(int) {
    if (platform::CPollEvent* event = g_signalEvent.load())
        event->Set();
}

// Returns the folder part of the executable's path; for example, /opt/app/panel gives /opt/app. A
// path with no slash gives the current folder.
std::string ProgramFolder() {
    const std::string path = platform::CurrentExecutablePath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

CPanelApp::CPanelApp() = default;

CPanelApp::~CPanelApp() {
    // The handlers go back to default and the global pointer is cleared before the member event is
    // freed, so a late signal finds nothing to set.
    if (m_signalEvent) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        g_signalEvent = nullptr;
    }
    m_mainWindow.reset();
}

std::string CPanelApp::GetWindowTitle() const {
    const std::string version = CORVANTA_PANEL_VERSION;
    return version.empty() ? std::string("Gridvue") : "Gridvue " + version;
}

// Loads the settings, adds the registered defaults and saves. m_settings is set only when both the
// load and the save succeed, so a failure leaves it empty.
BOOL CPanelApp::RegisterSettings() {
    auto settings = std::make_unique<CSettings>();
    settings->SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    if (settings->Load() != ERROR_SUCCESS)
        return FALSE;
    RegisterPanelSettings(*settings);
    if (settings->Save(3) != ERROR_SUCCESS)
        return FALSE;
    m_settings = std::move(settings);
    return TRUE;
}

BOOL CPanelApp::AskForAdministrator() {
    // This instance never goes on from here: it ends, or a new one started with the rights.
    for (;;) {
        CGetAdminPassword4Win2K dialog;
        if (dialog.exec() != QDialog::Accepted)
            return FALSE;
        if (RelaunchAsUser(dialog.UserName().toStdString(), dialog.Password().toStdString()) == 0)
            return FALSE;
        platform::MessageBox(0, "Wrong user name or password!", "error", MB_OK | MB_ICONERROR);
    }
}

BOOL CPanelApp::InitInstance(const std::string& commandLine) {
    // The administrator test looks at the data root before anything opens it.
    const BOOL administrator = m_isAdministrator ? m_isAdministrator() : IsUserAdministrator();
    if (IsWindowsNT() && !administrator)
        return AskForAdministrator();

    if (!m_lock.Acquire(kPanelWindowClass))
        return FALSE;

    if (!RegisterSettings()) {
        platform::MessageBox(0, "Cannot initialize settings", "error", MB_OK | MB_ICONERROR);
        return FALSE;
    }

    // A store that cannot be read is created once and then read again. A failure at either step
    // stops the start.
    if (!ReadAccountStore() && (!CreateAccountStore() || !ReadAccountStore()))
        return FALSE;

    // Command lines containing either of these words end the start here, after the settings and
    // account store are in place.
    if (commandLine.find("enable_full_access_regkey") != std::string::npos ||
        commandLine.find("disable_full_access_regkey") != std::string::npos)
        return FALSE;

    // The factory is called only when no layout was set, and an empty layout stands in if it
    // returns none.
    if (!m_layout && m_layoutFactory)
        m_layout = m_layoutFactory(m_settings.get());
    if (!m_layout)
        m_layout = std::make_unique<CEmptyLayout>(m_settings.get());
    if (!m_gate)
        m_gate = std::make_unique<CRightsGate>(m_settings.get());
    if (!m_reclaimer)
        m_reclaimer = std::make_unique<CSpaceCreater>();
    if (!m_voiceFactory)
        m_voiceFactory = std::make_unique<CVocalixCallFactory>();

    // A signal seen during the steps above, or no first account, stops the start before any window
    // is made.
    if (m_signalled || !m_gate->EnsureFirstAccount())
        return FALSE;

    CMyFullScreenWindow::Parts parts;
    parts.settings = m_settings.get();
    parts.layout = m_layout.get();
    parts.gate = m_gate.get();
    parts.reclaimer = m_reclaimer.get();
    parts.voiceFactory = m_voiceFactory.get();
    parts.toolFolder = m_toolFolder.empty() ? ProgramFolder() : m_toolFolder;
    m_mainWindow = std::make_unique<CMyFullScreenWindow>(parts);
    m_mainWindow->CreateMyFullScreenWindow(GetWindowTitle());
    m_mainWindow->show();

    // With no cells, the start-up guide opens as its own window, centred over the main one.
    // m_guide is a QPointer, so it reads null once the guide is gone.
    if (m_layout->GetCellCount() == 0) {
        auto* guide = new CStartupGuid(m_mainWindow.get());
        guide->setWindowFlag(Qt::Window);
        guide->adjustSize();
        const QPoint centre = m_mainWindow->rect().center() - QPoint(guide->width() / 2, guide->height() / 2);
        guide->move(m_mainWindow->mapToGlobal(centre));
        guide->show();
        m_guide = guide;
    }

    // A signal that arrived while the window was being made is replayed with the same close
    // message OnTerminationSignal posts.
    if (m_signalled)
        platform::PostMessage(m_mainWindow->GetSafeHwnd(), WM_CLOSE, 1, 2);
    return TRUE;
}

int CPanelApp::ExitInstance() {
    m_mainWindow.reset();
    if (m_settings) {
        m_settings->Save(3);
        m_settings.reset();
    }
    m_lock.Release();
    return 0;
}

void CPanelApp::WatchTerminationSignals() {
    // A second call does nothing. The event and its notifier exist before the global pointer and
    // the handlers are set, so a signal always finds an event.
    if (m_signalEvent)
        return;
    m_signalEvent = std::make_unique<platform::CPollEvent>();
    m_signalWatch = std::make_unique<QSocketNotifier>(m_signalEvent->Fd(), QSocketNotifier::Read);
    QObject::connect(m_signalWatch.get(), &QSocketNotifier::activated, [this] {
        m_signalEvent->Reset();
        OnTerminationSignal();
    });
    g_signalEvent = m_signalEvent.get();
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
}

void CPanelApp::OnTerminationSignal() {
    m_signalled = true;
    // Once the window exists and is not destroyed, the close is posted to it instead of being run
    // inside the notifier's slot.
    if (m_mainWindow && !m_mainWindow->IsDestroyed()) {
        platform::PostMessage(m_mainWindow->GetSafeHwnd(), WM_CLOSE, 1, 2);
        return;
    }
    // Before the window: the start waits in a dialog (the first account's); cancelled, the start ends.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}
