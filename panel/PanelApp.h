#pragma once
// CPanelApp: the panel's application object. InitInstance runs the start-up in order (the
// administrator test before anything opens the data root, then one instance per data root, the
// settings with their defaults, the account store, the command line, the first account, the main
// window and the start-up guide); ExitInstance deletes the window and flushes the settings.
//
// The layout, the rights gate, the reclaimer and the voice-call factory are the empty forms of
// EmptyPanelParts.h unless set before InitInstance (the real parts, or tests' doubles).

#include "panel/PanelInterfaces.h"
#include "platform/InstanceLock.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class CMyFullScreenWindow;
class CSettings;
class QSocketNotifier;

namespace platform {
class CPollEvent;
}

class CPanelApp {
public:
    CPanelApp();
    ~CPanelApp();
    CPanelApp(const CPanelApp&) = delete;
    CPanelApp& operator=(const CPanelApp&) = delete;

    // FALSE: the process ends without a message loop (ExitInstance still runs).
    BOOL InitInstance(const std::string& commandLine);
    int ExitInstance();
    // Creates the settings root and registers the table; TRUE once the root exists.
    BOOL RegisterSettings();
    // "Gridvue" and the version.
    std::string GetWindowTitle() const;

    CMyFullScreenWindow* MainWindow() const { return m_mainWindow.get(); }
    CSettings* Settings() const { return m_settings.get(); }
    // The start-up guide while it is shown.
    QWidget* StartupGuide() const { return m_guide; }

    // Before InitInstance.
    void SetLayout(std::unique_ptr<ILayout> layout) { m_layout = std::move(layout); }
    // The layout made once the settings are there (it reads and writes them).
    void SetLayoutFactory(std::function<std::unique_ptr<ILayout>(CSettings*)> factory) {
        m_layoutFactory = std::move(factory);
    }
    void SetGate(std::unique_ptr<IRightsGate> gate) { m_gate = std::move(gate); }
    void SetReclaimer(std::unique_ptr<ISpaceReclaimer> reclaimer) { m_reclaimer = std::move(reclaimer); }
    void SetVoiceCallFactory(std::unique_ptr<IVoiceCallFactory> factory) {
        m_voiceFactory = std::move(factory);
    }
    // The administrator test's answer, in place of IsUserAdministrator (tests).
    void SetAdministratorCheck(std::function<BOOL()> check) { m_isAdministrator = std::move(check); }
    // Where `inputra` is looked for; by default this program's folder.
    void SetToolFolder(const std::string& folder) { m_toolFolder = folder; }

    // SIGTERM and SIGINT become the forced close of the main window (no rights asked); one that
    // comes before the window exists closes it as soon as it does. One application at a time.
    void WatchTerminationSignals();

private:
    BOOL AskForAdministrator();
    void OnTerminationSignal();

    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<ILayout> m_layout;
    std::function<std::unique_ptr<ILayout>(CSettings*)> m_layoutFactory;
    std::unique_ptr<IRightsGate> m_gate;
    std::unique_ptr<ISpaceReclaimer> m_reclaimer;
    std::unique_ptr<IVoiceCallFactory> m_voiceFactory;
    std::unique_ptr<CMyFullScreenWindow> m_mainWindow;
    std::function<BOOL()> m_isAdministrator;
    std::string m_toolFolder;
    platform::CInstanceLock m_lock;
    QPointer<QWidget> m_guide;
    std::unique_ptr<platform::CPollEvent> m_signalEvent;
    std::unique_ptr<QSocketNotifier> m_signalWatch;
    bool m_signalled = false;
};
