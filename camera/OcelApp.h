#pragma once
// COcelApp: the application object of the camera program. InitInstance builds the process-wide
// objects in a fixed order (head service client, scheduler, command line, head registration,
// settings, main window, schedule bindings); ExitInstance stores the schedules and the settings
// and releases what start-up made. One object per process, reached with TheApp().

#include "platform/WinTypes.h"

#include <memory>
#include <string>

class CPTZCrossbar;
class CSettings;
class CScheduler;
class CTiltrax;
class CTransparentWnd;

class COcelApp {
public:
    // Running: enter the message loop. Failed: no loop; ExitInstance still runs. ExitNow: the
    // process ends at once with code 0, nothing saved.
    enum class StartResult { Running, Failed, ExitNow };
    // The exit code of a camera that does not start because the process's descriptor limit leaves
    // its web server no connection beside the rest of the camera (main.cpp).
    static constexpr int kExitTooFewDescriptors = 3;

    COcelApp();
    ~COcelApp();
    COcelApp(const COcelApp&) = delete;
    COcelApp& operator=(const COcelApp&) = delete;

    StartResult InitInstance();
    int ExitInstance();
    // Releases what start-up made without saving anything (the ExitNow paths).
    void Abandon();
    // Registers every setting with its default and scope, chooses the ports of a first start, saves
    // and loads the stored schedules. FALSE when the product root cannot be created.
    BOOL RegisterSettings();

    CSettings* Settings() const { return m_settings.get(); }
    CScheduler* Scheduler() const { return m_scheduler.get(); }
    CTiltrax* HeadClient() const { return m_head; }
    // The zoom manager: made with the head client, gone once the exit began.
    CPTZCrossbar* ZoomManager() const { return m_zoom.get(); }
    CTransparentWnd* MainWindow() const { return m_mainWindow.get(); }
    HWND ParentWindow() const { return m_parentWindow; }

    // "\" followed by the instance name.
    const std::string& InstanceText() const { return m_instanceText; }
    std::string InstanceName() const {
        return m_instanceText.empty() ? std::string() : m_instanceText.substr(1);
    }
    // "Lumivue: " followed by the instance name.
    std::string WindowTitle() const { return "Lumivue: " + InstanceName(); }
    // The key that enciphers the stored schedules (a setting; never written to the log).
    std::string SchedulesKey() const;

private:
    void LoadSchedules();

    std::unique_ptr<CScheduler> m_scheduler;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CTransparentWnd> m_mainWindow;
    CTiltrax* m_head = nullptr;
    std::unique_ptr<CPTZCrossbar> m_zoom;
    HWND m_parentWindow = 0;
    std::string m_instanceText;
    // A settings load that failed must never lead to a save of defaults over the stored values.
    bool m_settingsLoaded = false;
};

// The application object of this process (one at a time).
COcelApp& TheApp();
// The same, or null when there is none.
COcelApp* CurrentApp();
// The instance name of the running camera, "" before start-up read it (captions use it).
std::string CurrentInstanceName();

inline constexpr const char* kLumivueTitle = "Lumivue";
