#include "camera/OcelApp.h"

#include "camera/CommandLine.h"
#include "camera/RegisteredMessages.h"
#include "camera/Resources.h"
#include "camera/SettingsTable.h"
#include "camera/TransparentWnd.h"
#include "common/Helpers.h"
#include "common/Settings.h"
#include "head/DialogSelectVelk.h"
#include "head/HeadEngine.h"
#include "head/HeadWindowLink.h"
#include "head/PTZCrossbar.h"
#include "head/TiltraxSvcSvrClient.h"
#include "platform/DataRoot.h"
#include "platform/MessageBox.h"
#include "platform/MessagePipe.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "scheduler/Scheduler.h"

#include <QCoreApplication>

namespace {

COcelApp* g_app = nullptr;

constexpr const char* kNotAWindow = "The handle from the command line is not a HWND!";
constexpr const char* kNoIni = "No INI file name specified!";
constexpr const char* kIniCaption = "Gridvue: Lumivue";
constexpr const char* kNotRegistered =
    "Unable to register client- 'Corvanta Tiltrax Service' is not running? Try to "
    "run the setup again or restart the computer.";
constexpr const char* kNoProductRoot = "Could not create the root Gridvue directory";
constexpr const char* kPortLockHeld =
    "Could not choose the web server's port: another camera holds the port lock. Please restart Gridvue.";
constexpr const char* kIncompatibleSchedules =
    "This version of Gridvue is incompatible with schedules defined in "
    "previous versions. Please re-define the schedules.";

} // namespace

COcelApp& TheApp() {
    return *g_app;
}

COcelApp* CurrentApp() {
    return g_app;
}

std::string CurrentInstanceName() {
    return g_app ? g_app->InstanceName() : std::string();
}

COcelApp::COcelApp() {
    g_app = this;
}

COcelApp::~COcelApp() {
    if (g_app == this)
        g_app = nullptr;
}

COcelApp::StartResult COcelApp::InitInstance() {
    RegisterMessages();

    // The head service client, whose head chooser is the dialog, and the scheduler (whose thread
    // starts now).
    m_head = CreateHeadServiceClient();
    if (!m_head)
        return StartResult::Failed;
    HeadEngineSetClient(m_head);
    InstallHeadChooserDialog();
    // The zoom manager, which follows the head's reports and focuses through its client.
    m_zoom = std::make_unique<CPTZCrossbar>();
    m_zoom->SetHeadClient(m_head);
    m_scheduler = std::make_unique<CScheduler>();

    // The parent window the panel gave us.
    std::string value;
    if (!GetCommandLineValue("ph=", value))
        return StartResult::Failed;
    m_parentWindow = AtoiSigned(value);
    if (!platform::IsWindow(m_parentWindow)) {
        platform::MessageBox(0, kNotAWindow, kLumivueTitle, MB_OK);
        return StartResult::ExitNow;
    }

    // The instance name. It becomes registry paths, file and object names, so a name that
    // could reach outside its own is refused like a missing one.
    std::string ini;
    if (!GetCommandLineValue("ini=", ini)) {
        platform::MessageBox(0, kNoIni, kIniCaption, MB_OK);
        return StartResult::ExitNow;
    }
    std::string name = InstanceNameFromIni(ini);
    if (name.empty()) {
        platform::MessageBox(
            0,
            "The INI file name \"" + ini +
                "\" is not usable: a camera name may hold only letters, digits, \"_\", \"-\" "
                "and \".\".",
            kIniCaption, MB_OK);
        return StartResult::ExitNow;
    }
    m_instanceText = "\\" + name;

    // A camera killed before it could close its head notification pipe left it behind, and its
    // name (which carries that camera's process) is never taken over: pipes no live server holds go.
    platform::RemoveAbandonedPipes();

    // Register with the head service (bounded: kHeadRegistrationBoundMs).
    if (!m_head->register_client(WindowTitle(), false)) {
        platform::MessageBox(0, kNotRegistered, "ERROR", MB_OK | MB_ICONERROR);
        return StartResult::Failed;
    }

    // The settings and the stored schedules.
    if (!RegisterSettings())
        return StartResult::Failed;
    QCoreApplication::setApplicationName(kLumivueTitle);

    // The main window. Its creation opens the camera and starts the servers and threads; "-h" or
    // "-H" anywhere in the line makes it a quiet start and leaves the window shown.
    m_mainWindow = std::make_unique<CTransparentWnd>();
    if (!m_mainWindow->HasParentWindow())
        return StartResult::ExitNow;
    m_mainWindow->Create(WindowTitle(), IDB_MAIN_SHAPE, IDB_MAIN_BACKGROUND, 100, QCursor(Qt::ArrowCursor),
                         LoadCursorResource(IDC_PRESS), 0, WS_POPUP | WS_SYSMENU, nullptr, -1, -1);
    const std::string& line = GetCommandLine();
    bool show = line.find("-h") != std::string::npos || line.find("-H") != std::string::npos;
    m_mainWindow->CreateButtons(show ? 1 : 0);
    if (!show)
        m_mainWindow->hide();

    // Bind the feature schedules to the main window.
    for (const auto& feature : kScheduleFeatures)
        m_scheduler->RegisterSchedule(feature.name, m_mainWindow->GetSafeHwnd(), feature.message);
    return StartResult::Running;
}

std::string COcelApp::SchedulesKey() const {
    std::string key = m_settings ? m_settings->GetString(CScheduler::kKeySetting) : std::string();
    return key.empty() ? CScheduler::DefaultKeyText(m_instanceText) : key;
}

BOOL COcelApp::RegisterSettings() {
    SettingsContext context{platform::DataRoot() + "/", InstanceName()};

    platform::CRegKey product;
    if (product.Create(HKEY_LOCAL_MACHINE, kProductRootKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) {
        platform::MessageBox(0, kNoProductRoot, kLumivueTitle, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    product.Close();

    m_settings = std::make_unique<CSettings>();
    m_settings->SetId(kLumivueSettingsId);
    m_settings->SetKey(HKEY_LOCAL_MACHINE, std::string(kInstancesKey) + m_instanceText);
    m_settings->SetGlobalsKey(HKEY_LOCAL_MACHINE, kGlobalsKey);
    m_settingsLoaded = m_settings->Load() == ERROR_SUCCESS;

    const auto& table = SettingsKeyTable();
    RegisterRows(*m_settings, 0, FirstPortRow(), context, 0);
    int port = ChooseHttpPort(*m_settings);
    if (port == 0) {
        // Nothing was registered in full: nothing may be saved over the stored values.
        m_settings.reset();
        m_settingsLoaded = false;
        platform::MessageBox(0, kPortLockHeld, kLumivueTitle, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    RegisterRows(*m_settings, FirstPortRow(), table.size(), context, port);
    // The key of the stored schedules is a setting too, so that it is not fixed in the program.
    m_settings->RegisterString(CScheduler::kKeySetting, CScheduler::DefaultKeyText(m_instanceText),
                               OPTION_INSTANCE);

    if (m_settingsLoaded)
        m_settings->Save(-1);
    LoadSchedules();
    return TRUE;
}

void COcelApp::LoadSchedules() {
    std::string text = m_settings->GetString("schedules");
    m_scheduler->LoadFromString(text, SchedulesKey());
    if (m_scheduler->IsIncompatible())
        platform::MessageBox(0, kIncompatibleSchedules, kLumivueTitle, MB_OK | MB_ICONERROR);
}

void COcelApp::Abandon() {
    // The window's threads (capture, tracking, the tour) use the head client: the window goes first.
    m_mainWindow.reset();
    // The zoom manager holds the head client: it goes before it.
    m_zoom.reset();
    if (m_head) {
        SetHeadChooser(nullptr);
        HeadEngineSetClient(nullptr);
        m_head->release();
        m_head = nullptr;
    }
    m_scheduler.reset();
    m_settings.reset();
}

int COcelApp::ExitInstance() {
    // The window's threads (capture, tracking, the tour) use the head client: the window ends first.
    m_mainWindow.reset();
    // The zoom manager holds the head client: it goes before it.
    m_zoom.reset();
    if (m_head) {
        SetHeadChooser(nullptr);
        HeadEngineSetClient(nullptr);
        m_head->release();
        m_head = nullptr;
    }
    if (m_scheduler) {
        if (m_settings) {
            // A failed serialisation stores nothing rather than an empty list over the stored one.
            std::string text = m_scheduler->SaveToString(SchedulesKey());
            if (!text.empty())
                m_settings->SetString("schedules", text, 0);
        }
        m_scheduler.reset();
    }
    if (m_settings) {
        if (m_settingsLoaded)
            m_settings->Save(3);
        m_settings.reset();
    }
    return 0;
}
