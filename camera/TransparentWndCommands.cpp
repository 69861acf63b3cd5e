// The main window's commands: the menu commands and the registered button messages, the two pop-up
// menus, the tracking mode commands, the automatic colour switch, the start-up defaults and the
// settings sheet.
#include "camera/TransparentWnd.h"

#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/Relations.h"
#include "common/Settings.h"
#include "head/HeadEngine.h"
#include "head/PTZCrossbar.h"
#include "head/TrackParameters.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "settings/SettingsTreePropSheet.h"

#include <QCursor>
#include <QMenu>

#include <cstdio>

namespace {

// Command ids of the menus.
constexpr UINT kCmdTunerPage = 20;
constexpr UINT kCmdAbout = 22;
constexpr UINT kCmdHelp = 24;
constexpr UINT kCmdQuit = 26;
constexpr UINT kCmdSnapshot = 32799;
constexpr UINT kCmdRecordClip = 32801;
constexpr UINT kCmdVolume = 32802;
constexpr UINT kCmdSettingsRights = 32814;
constexpr UINT kCmdAutoColor = 32815;
constexpr UINT kCmdColorTracking = 32817;
constexpr UINT kCmdMotionTracking = 32821;
constexpr UINT kCmdTrackBox = 32823;
constexpr UINT kCmdFaster = 32825;
constexpr UINT kCmdSlower = 32826;
constexpr UINT kCmdNoTracking = 32831;
constexpr UINT kCmdMotionDetection = 32838;
constexpr UINT kCmdSaveDefaults = 32839;
constexpr UINT kCmdSettings = 59395;
constexpr UINT kCmdPlayerMotion = 59396;
constexpr UINT kCmdPlayerStillness = 59397;
// The ten size commands, 59398 to 59407, stand for video-size indexes 0 to 9.
constexpr UINT kCmdFirstSize = 59398;
constexpr UINT kCmdLastSize = 59407;
constexpr UINT kCmdZoomSettings = 59408;
constexpr UINT kCmdFullScreen = 59429;

// Returns null when there is no current application, so every caller must check the result.
CPTZCrossbar* ZoomManager() {
    COcelApp* app = CurrentApp();
    return app ? app->ZoomManager() : nullptr;
}

// Stores the command id in the action's data, which Pop reads back when the item is chosen.
QAction* Item(QMenu* menu, const char* text, UINT id) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    return action;
}

} // namespace

// Dispatches a command id. Size ids map directly to an index, so 59400 calls SetVideoSize(2).
// Registered button messages are compared by their low 16 bits and either act at once or are
// remapped onto a menu command. Unknown ids are ignored.
LRESULT CTransparentWnd::OnCommand(UINT id) {
    if (id >= kCmdFirstSize && id <= kCmdLastSize) {
        SetVideoSize(static_cast<int>(id - kCmdFirstSize));
        return 0;
    }
    // A command id holds only 16 bits, so the registered message is masked to its low word before
    // the comparison.
    if (id == (RegMsg("XBUTTON_CLICKED") & 0xFFFF)) {
        TellCellOfUserQuit();
        Quit();
        return 0;
    }
    // The logo's auto-colour button and the driver-info button reuse the handlers of the
    // auto-colour and rights-checked settings commands.
    if (id == (RegMsg("LOGO_AUTOCOLOR") & 0xFFFF))
        id = kCmdAutoColor;
    if (id == (RegMsg("DRIVERS_INFO") & 0xFFFF))
        id = kCmdSettingsRights;
    switch (id) {
    case kCmdFullScreen:
        ToggleFullScreen();
        break;
    case kCmdTunerPage:
        OpenTunerPage();
        break;
    case kCmdHelp:
        ShowHelp();
        break;
    case kCmdQuit:
        TellCellOfUserQuit();
        Quit();
        break;
    case kCmdAutoColor:
        // Flips the stored flag between 0 and 1; ApplyAutoColor then acts on the new value.
        SetDWord("VideoDriver\\AutoAdjustColor", GetDWord("VideoDriver\\AutoAdjustColor") ? 0 : 1);
        ApplyAutoColor();
        break;
    case kCmdSaveDefaults:
        SaveStartupDefaults();
        break;
    case kCmdSettings:
        OpenSettings(nullptr, 0);
        break;
    case kCmdZoomSettings:
        OpenSettings(RUNTIME_CLASS(CSettingsHardwareZoomsource), 0);
        break;
    case kCmdAbout:
        ShowAbout();
        break;
    case kCmdSettingsRights:
        // Asked here and once more by the sheet.
        if (RequestRights())
            OpenSettings(nullptr, 0);
        break;
    // All four tracking commands share one handler, which checks rights itself.
    case kCmdMotionTracking:
    case kCmdMotionDetection:
    case kCmdColorTracking:
    case kCmdNoTracking:
        OnTrackingModeCommand(id);
        break;
    case kCmdTrackBox:
        OnTrackBox();
        break;
    case kCmdSnapshot:
        OnCapAFrameBtnClicked();
        break;
    // Recording, volume and speed changes each need rights first; a refused request does nothing.
    case kCmdRecordClip:
        if (RequestRights())
            OnCapVideoBtnClicked();
        break;
    case kCmdVolume:
        if (RequestRights())
            OnVolumeBtnClicked();
        break;
    case kCmdFaster:
        if (RequestRights())
            OnTrackFast();
        break;
    case kCmdSlower:
        if (RequestRights())
            OnTrackSlow();
        break;
    // The player's first argument selects stillness (1) or motion (0); the other arguments are
    // left empty.
    case kCmdPlayerStillness:
        StartPlayer(1, "", "", "");
        break;
    case kCmdPlayerMotion:
        StartPlayer(0, "", "", "");
        break;
    default:
        break;
    }
    return 0;
}

// Moves to a new tracking mode. Bit 2 means tracking is on, bit 4 means motion and bit 8 means
// tracking the motion, so 14, 6, 2 and 0 are motion tracking, motion detection, colour and none.
// Tracking is stopped first only when the mode actually changes: asking for motion tracking while
// in mode 6 stops it, because bit 8 is clear, while asking again in mode 14 only re-enables it.
void CTransparentWnd::OnTrackingModeCommand(UINT id) {
    if (!RequestRights())
        return;
    const DWORD mode = GetTrackingMode();
    bool stop = false;
    DWORD next = 0;
    switch (id) {
    case kCmdMotionTracking:
        stop = !(mode & 4) || !(mode & 8);
        next = 14;
        break;
    case kCmdMotionDetection:
        stop = !(mode & 4) || (mode & 8);
        next = 6;
        break;
    case kCmdColorTracking:
        stop = (mode & 4) != 0;
        next = 2;
        break;
    default:
        stop = true;
        next = 0;
        break;
    }
    if (stop && m_features->IsTracking())
        m_features->EnableTracking(0);
    SetDWord("Tracking\\TrackingMode", next);
    m_features->EnableTracking(next != 0 ? 1 : 0);
}

// Full auto colour is on only when the setting is set and no tracking runs. Any pending full-auto
// timer is stopped first, so it cannot override this choice.
void CTransparentWnd::ApplyAutoColor() {
    if (!IsVideoReady())
        return;
    StopKeptTimer("FULLAUTO_TIMER");
    m_features->SFCSetFullAuto(
        GetDWord("VideoDriver\\AutoAdjustColor") != 0 && !m_features->IsTracking() ? 1 : 0);
}

// Saves only after the user answers Yes. The head settings go first, then the window settings.
void CTransparentWnd::SaveStartupDefaults() {
    const int answer = platform::MessageBox(GetSafeHwnd(), "Save Current Settings as Startup Values?",
                                            "Lumivue: " + CurrentInstanceName(), MB_YESNO | MB_ICONWARNING);
    if (answer != IDYES)
        return;
    SaveHeadSettings();
    if (m_windowSettings.Settings())
        m_windowSettings.Settings()->Save(-1);
}

// Opens the settings sheet. A caller that passes an owner skips the rights request. The
// surveillance motion page is active unless a page is given. On OK, the head and window settings
// are saved and the guard tour is reloaded.
void CTransparentWnd::OpenSettings(const CRuntimeClass* page, HWND owner) {
    if (!owner && !RequestRights())
        return;
    m_presence->PublishedAddress();
    CSettingsTreePropSheet sheet("Lumivue: " + CurrentInstanceName() + " - Settings",
                                 owner ? owner : m_parentWindow, 0, this);
    sheet.SetEmptyPageText("Please select a child item of '%s'.");
    for (const CRuntimeClass* pageClass : kSettingsPageClasses)
        sheet.AddPage(pageClass);
    sheet.SetActivePage(RUNTIME_CLASS(CSettingsSurveillanceMotion));
    if (page)
        sheet.SetActivePage(page);
    if (sheet.DoModal() == IDOK) {
        SaveHeadSettings();
        if (m_windowSettings.Settings())
            m_windowSettings.Settings()->Save(-1);
        LoadGuardTour();
    }
}

// Writes the threshold as SENSITIVITY through a CTrackParameters made for this call.
void CTransparentWnd::SetDetectionThreshold(int threshold) {
    CTrackParameters parameters;
    parameters->SENSITIVITY = threshold;
}

// Returns null when there is no current application.
CScheduler* CTransparentWnd::GetScheduler() const {
    COcelApp* app = CurrentApp();
    return app ? app->Scheduler() : nullptr;
}

// Builds the whole menu first and then sets its state. Without video, the size list holds ten
// placeholders and the size, tracking and recording submenus are disabled. With video, up to ten
// sizes are listed, and "*" marks a size whose display equals its capture size, as in "640 x 480
// *". The size matching the configured resolution is checked.
std::unique_ptr<QMenu> CTransparentWnd::BuildMainMenu() {
    auto menu = std::make_unique<QMenu>();
    Item(menu.get(), "&About", kCmdAbout);
    Item(menu.get(), "&Help", kCmdHelp);
    menu->addSeparator();
    Item(menu.get(), "&Web Tuner", kCmdTunerPage);
    Item(menu.get(), "Settings", kCmdSettings);
    menu->addSeparator();
    QMenu* player = menu->addMenu("Surveillance &Player");
    Item(player, "&Motion", kCmdPlayerMotion);
    Item(player, "Stillness", kCmdPlayerStillness);
    QMenu* sizes = menu->addMenu("&Video Size");
    QMenu* tracking = menu->addMenu("Trac&king && Detection");
    QAction* none = Item(tracking, "&None", kCmdNoTracking);
    QAction* color = Item(tracking, "&Color Tracking", kCmdColorTracking);
    QAction* motionTracking = Item(tracking, "Motion Detection + &Tracking", kCmdMotionTracking);
    QAction* motionDetection = Item(tracking, "Motion &Detection", kCmdMotionDetection);
    tracking->addSeparator();
    QAction* faster = Item(tracking, "&Faster", kCmdFaster);
    QAction* slower = Item(tracking, "&Slower", kCmdSlower);
    QAction* box = Item(tracking, "&Draw tracking box", kCmdTrackBox);
    QMenu* recording = menu->addMenu("Immediate &Recording");
    Item(recording, "Save &Snapshot", kCmdSnapshot);
    Item(recording, "&Record A/V Clip", kCmdRecordClip);
    menu->addSeparator();
    QAction* autoColor = Item(menu.get(), "Auto &Image Color Adjust", kCmdAutoColor);
    menu->addSeparator();
    Item(menu.get(), "Save Startup &Defaults", kCmdSaveDefaults);

    if (!IsVideoReady()) {
        for (int i = 0; i < 10; ++i)
            Item(sizes, ("SIZE" + std::to_string(i + 1)).c_str(), kCmdFirstSize + static_cast<UINT>(i));
        Item(sizes, "&Full Screen", kCmdFullScreen);
        sizes->setEnabled(false);
        tracking->setEnabled(false);
        recording->setEnabled(false);
    } else {
        const int resolutionX = static_cast<int>(GetDWord("VideoDriver\\ResolutionX"));
        const int resolutionY = static_cast<int>(GetDWord("VideoDriver\\ResolutionY"));
        const std::size_t count = std::min<std::size_t>(GetVideoSizes().size(), 10);
        for (std::size_t i = 0; i < count; ++i) {
            const CVideoSize& size = GetVideoSizes()[i];
            char text[64];
            std::snprintf(text, sizeof text, "%d x %d%s", size.m_displayWidth, size.m_displayHeight,
                          size.m_displayWidth == size.m_captureWidth &&
                                  size.m_displayHeight == size.m_captureHeight
                              ? " *"
                              : "");
            QAction* item = Item(sizes, text, kCmdFirstSize + static_cast<UINT>(i));
            item->setCheckable(true);
            item->setChecked(size.m_displayWidth == resolutionX && size.m_displayHeight == resolutionY);
        }
        Item(sizes, "&Full Screen", kCmdFullScreen);

        const DWORD mode = GetTrackingMode();
        for (QAction* item : {none, color, motionTracking, motionDetection, box})
            item->setCheckable(true);
        // Without bit 2 the "None" item is checked and speed and box are disabled. Otherwise bits
        // 4 and 8 choose colour, detection or tracking, the same way OnTrackingModeCommand sets
        // them.
        if (!(mode & 2)) {
            none->setChecked(true);
            faster->setEnabled(false);
            slower->setEnabled(false);
            box->setEnabled(false);
        } else {
            (!(mode & 4) ? color : !(mode & 8) ? motionDetection : motionTracking)->setChecked(true);
        }
        CPTZCrossbar* zoom = ZoomManager();
        if (zoom && zoom->GetHeadModel() == 1) {
            // The shown speed falls by 2 for each unit of pan gain above 2: gain 2 gives 10 and
            // gain 3 gives 8.
            const int speed = static_cast<int>(10.0 - 2.0 * (HeadEngineSettings().baseGain[0] - 2.0));
            char text[48];
            std::snprintf(text, sizeof text, "Faster (Speed:%d)", speed);
            faster->setText(text);
            std::snprintf(text, sizeof text, "Slower (Speed:%d)", speed);
            slower->setText(text);
        } else {
            faster->setEnabled(false);
            slower->setEnabled(false);
        }
        // For a role of -1 the four mode items are disabled, while the speed and box items keep
        // their state.
        if (Relations().OwnRole() == -1)
            for (QAction* item : {none, color, motionTracking, motionDetection})
                item->setEnabled(false);
        box->setChecked(GetDWord("Tracking\\DrawBox") != 0);
        if (!HasCameraProps()) {
            autoColor->setEnabled(false);
        } else {
            autoColor->setCheckable(true);
            autoColor->setChecked(GetDWord("VideoDriver\\AutoAdjustColor") != 0);
        }
    }
    return menu;
}

// Offers colour, motion and off. Without video all three are disabled. When not tracking, Off is
// checked; otherwise bit 4 of the mode picks Motion, and its absence picks Colour.
std::unique_ptr<QMenu> CTransparentWnd::BuildTrackButtonMenu() {
    auto menu = std::make_unique<QMenu>("For Track Button");
    QAction* color = Item(menu.get(), "&COLOR", kCmdColorTracking);
    menu->addSeparator();
    QAction* motion = Item(menu.get(), "&MOTION", kCmdMotionTracking);
    menu->addSeparator();
    QAction* off = Item(menu.get(), "&Off", kCmdNoTracking);
    for (QAction* item : {color, motion, off})
        item->setCheckable(true);
    if (!IsVideoReady()) {
        for (QAction* item : {color, motion, off})
            item->setEnabled(false);
    } else if (!m_features->IsTracking()) {
        off->setChecked(true);
    } else {
        ((GetTrackingMode() & 4) ? motion : color)->setChecked(true);
    }
    return menu;
}

namespace {

// Shows the menu at the point without waiting; its command comes back as WM_COMMAND, and the menu
// goes when it closes.
QMenu* Pop(std::unique_ptr<QMenu> owned, HWND window, QPoint point) {
    // The menu leaves the unique_ptr and deletes itself when closed, so the caller must not keep
    // it past that.
    QMenu* menu = owned.release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(menu, &QMenu::triggered, menu, [window](QAction* action) {
        bool ok = false;
        const UINT id = action->data().toUInt(&ok);
        // Actions without an unsigned id in their data post nothing.
        if (ok)
            platform::PostMessage(window, WM_COMMAND, id, 0);
    });
    menu->popup(point);
    return menu;
}

} // namespace

QMenu* CTransparentWnd::OpenPopupMenu() const {
    return m_popupMenu.data();
}

// Only one pop-up is open at a time: any earlier one is closed before the new one is shown.
void CTransparentWnd::ShowMainMenu(QPoint screenPoint) {
    if (m_popupMenu)
        m_popupMenu->close();
    m_popupMenu = Pop(BuildMainMenu(), GetSafeHwnd(), screenPoint);
}

// A click reported at (-1, -1) opens no menu.
LRESULT CTransparentWnd::OnTrackButtonClicked(WPARAM x, LPARAM y) {
    if (static_cast<int>(x) == -1 && static_cast<int>(y) == -1)
        return 0;
    if (m_popupMenu)
        m_popupMenu->close();
    m_popupMenu = Pop(BuildTrackButtonMenu(), GetSafeHwnd(), QCursor::pos());
    return 0;
}
