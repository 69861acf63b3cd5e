// Head control from the main window: the head settings to and from the engine, the colour box as an
// RGB colour, the look and home moves, the tracking speed and box, the panorama and menu buttons, the
// motion-threshold hint, and the keys the window takes first.
#include "camera/TransparentWnd.h"

#include "camera/LumivueWnd.h"
#include "camera/MotionThresholdSettingEnableDlg.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/WDMVideo.h"
#include "camera/WndFullscreen.h"
#include "common/Settings.h"
#include "head/HeadEngine.h"
#include "head/Tiltrax.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Virtual-key codes of the keys the window takes.
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_NUMPAD2 = 0x62;
constexpr WPARAM VK_NUMPAD4 = 0x64;
constexpr WPARAM VK_NUMPAD6 = 0x66;
constexpr WPARAM VK_NUMPAD7 = 0x67;
constexpr WPARAM VK_NUMPAD8 = 0x68;
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_NUMPAD1 = 0x61;
constexpr WPARAM VK_ADD = 0x6B;
constexpr WPARAM VK_SUBTRACT = 0x6D;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_OEM_PLUS = 0xBB; // "=" and "+"
constexpr WPARAM VK_OEM_MINUS = 0xBD;

enum LookKey { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

constexpr float kFastestGain = 2.0f;
constexpr float kSlowestGain = 7.0f;

// The virtual-key code of a key the window takes, 0 for the others.
WPARAM VirtualKeyOf(const QKeyEvent& event) {
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    switch (event.key()) {
    case Qt::Key_Up:
        return keypad ? VK_NUMPAD8 : VK_UP;
    case Qt::Key_Down:
        return keypad ? VK_NUMPAD2 : VK_DOWN;
    case Qt::Key_Left:
        return keypad ? VK_NUMPAD4 : VK_LEFT;
    case Qt::Key_Right:
        return keypad ? VK_NUMPAD6 : VK_RIGHT;
    case Qt::Key_Home:
        return keypad ? VK_NUMPAD7 : VK_HOME;
    case Qt::Key_8:
        return keypad ? VK_NUMPAD8 : 0;
    case Qt::Key_2:
        return keypad ? VK_NUMPAD2 : 0;
    case Qt::Key_4:
        return keypad ? VK_NUMPAD4 : 0;
    case Qt::Key_6:
        return keypad ? VK_NUMPAD6 : 0;
    case Qt::Key_7:
        return keypad ? VK_NUMPAD7 : 0;
    case Qt::Key_1:
        return keypad ? VK_NUMPAD1 : WPARAM('1');
    case Qt::Key_End:
        return keypad ? VK_NUMPAD1 : VK_END;
    case Qt::Key_Plus:
        return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_F1:
        return VK_F1;
    case Qt::Key_Backspace:
        return VK_BACK;
    default:
        return static_cast<WPARAM>(event.key());
    }
}

int Signed(DWORD value) {
    return static_cast<int>(value);
}

} // namespace

void CTransparentWnd::LoadHeadSettings() {
    TrackDefaultsByName("all");
    HeadEngineInit("all");
    if (m_cameraState == 0 && m_lastWidth > 0 && m_lastHeight > 0)
        SetTrackingFrameSize(m_lastWidth, m_lastHeight);
    {
        CTrackParameters parameters;
        parameters->Hcenter_R = Signed(GetDWord("TD\\Hcenter_R"));
        parameters->Hradius_R = Signed(GetDWord("TD\\Hradius_R"));
        parameters->Scenter_R = Signed(GetDWord("TD\\Scenter_R"));
        parameters->Sradius_R = Signed(GetDWord("TD\\Sradius_R"));
        parameters->Vcenter_R = Signed(GetDWord("TD\\Vcenter_R"));
        parameters->Vradius_R = Signed(GetDWord("TD\\Vradius_R"));
    }
    const int homeX = Signed(GetDWord("HD\\RX_HOME")), homeY = Signed(GetDWord("HD\\RY_HOME"));
    const int nudgeX = Signed(GetDWord("HD\\RX_NUDGE")), nudgeY = Signed(GetDWord("HD\\RY_NUDGE"));
    const int maxX = Signed(GetDWord("HD\\RX_MAX")), maxY = Signed(GetDWord("HD\\RY_MAX"));
    const int minX = Signed(GetDWord("HD\\RX_MIN")), minY = Signed(GetDWord("HD\\RY_MIN"));
    const DWORD lights = GetDWord("HD\\LIGHTS");
    HeadEngineChange([&](HeadEngineState& s) {
        // Each value goes to both cameras of the engine's model.
        s.configuredHome[0] = s.configuredHome[2] = homeX;
        s.configuredHome[1] = s.configuredHome[3] = homeY;
        s.nudge[0] = s.nudge[1] = nudgeX;
        s.nudge[2] = s.nudge[3] = nudgeY;
        s.maximum[0] = s.maximum[2] = maxX;
        s.maximum[1] = s.maximum[3] = maxY;
        s.minimum[0] = s.minimum[2] = minX;
        s.minimum[1] = s.minimum[3] = minY;
        s.lights = static_cast<std::int32_t>(lights);
    });
    // The speed reaches the gains only through the engine's bounded setter: any stored number
    // gives a divisor of at least 2.
    COption* speed = Opt("HD\\SPEED");
    HeadSetSpeed(speed ? speed->GetDouble() : 6.0);

    if (COcelApp* app = CurrentApp(); app && app->HeadClient())
        app->HeadClient()->send_command(lights != 0 ? "led on" : "led off");
    HeadFeatures().SetZoomLimits(GetDWord("Zoom\\Max"), GetDWord("Zoom\\Min"), GetDWord("Zoom\\Home"),
                                 GetDWord("Zoom\\Enabled") != 0 ? TRUE : FALSE);
    VisionDeviceParameters(VisionDeviceHandle());
}

void CTransparentWnd::SaveHeadSettings() {
    int box[6] = {};
    {
        CTrackParameters parameters;
        box[0] = parameters->Hcenter_R;
        box[1] = parameters->Hradius_R;
        box[2] = parameters->Scenter_R;
        box[3] = parameters->Sradius_R;
        box[4] = parameters->Vcenter_R;
        box[5] = parameters->Vradius_R;
    }
    const HeadEngineState s = HeadEngineSettings();
    const std::pair<const char*, int> values[] = {
        {"TD\\Hcenter_R", box[0]},
        {"TD\\Hradius_R", box[1]},
        {"TD\\Scenter_R", box[2]},
        {"TD\\Sradius_R", box[3]},
        {"TD\\Vcenter_R", box[4]},
        {"TD\\Vradius_R", box[5]},
        {"HD\\RX_HOME", s.configuredHome[0]},
        {"HD\\RY_HOME", s.configuredHome[1]},
        {"HD\\RX_NUDGE", s.nudge[0]},
        {"HD\\RY_NUDGE", s.nudge[2]},
        {"HD\\RX_MAX", s.maximum[0]},
        {"HD\\RY_MAX", s.maximum[1]},
        {"HD\\RX_MIN", s.minimum[0]},
        {"HD\\RY_MIN", s.minimum[1]},
        {"HD\\LIGHTS", s.lights},
    };
    for (const auto& [path, value] : values)
        SetDWord(path, static_cast<DWORD>(value));
}

void CTransparentWnd::HsvToRgb(std::int16_t hue, BYTE saturation, BYTE value, BYTE* red, BYTE* green,
                               BYTE* blue) {
    if (saturation == 0) {
        if (hue == -1)
            *red = *green = *blue = static_cast<BYTE>(value * 255 / 100);
        return;
    }
    const double h = (hue == 360 ? 0 : hue) / 60.0;
    const int sector = static_cast<int>(std::floor(h));
    const double f = h - sector;
    const double v = value / 100.0 * 255.0;
    const double sat = saturation / 100.0;
    const double p = v * (1.0 - sat);
    const double q = v * (1.0 - sat * f);
    const double t = v * (1.0 - sat * (1.0 - f));
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        return;
    }
    *red = static_cast<BYTE>(r);
    *green = static_cast<BYTE>(g);
    *blue = static_cast<BYTE>(b);
}

int CTransparentWnd::LookOffset(WPARAM mode, bool pan, int keyStep) const {
    if (mode == 0) {
        const HeadEngineState s = HeadEngineSettings();
        return (pan ? s.nudge[1] : s.nudge[3]) + keyStep;
    }
    // The smallest move that still turns the head.
    return std::abs(HeadUnitsToPixels(pan ? HEAD_AXIS_RIGHT_PAN : HEAD_AXIS_RIGHT_TILT, 100) / 100) + 1;
}

void CTransparentWnd::LookMove(int dx, int dy) {
    HeadMoveBy(0, dy, dx, 0, 0);
}

LRESULT CTransparentWnd::OnLookLeft(WPARAM mode, LPARAM) {
    LookMove(LookOffset(mode, true, m_lookKeySteps[kLeft]), 0);
    return 0;
}

LRESULT CTransparentWnd::OnLookRite(WPARAM mode, LPARAM) {
    LookMove(-LookOffset(mode, true, m_lookKeySteps[kRight]), 0);
    return 0;
}

LRESULT CTransparentWnd::OnLookDown(WPARAM mode, LPARAM) {
    LookMove(0, LookOffset(mode, false, m_lookKeySteps[kDown]));
    return 0;
}

LRESULT CTransparentWnd::OnLookUp(WPARAM mode, LPARAM) {
    LookMove(0, -LookOffset(mode, false, m_lookKeySteps[kUp]));
    return 0;
}

LRESULT CTransparentWnd::GoHome(WPARAM, LPARAM) {
    HeadGoHome();
    return 0;
}

LRESULT CTransparentWnd::OnTrackBox(WPARAM, LPARAM) {
    const DWORD box = GetDWord("Tracking\\DrawBox") != 0 ? 0 : 1;
    SetDWord("Tracking\\DrawBox", box);
    {
        CTrackParameters parameters;
        parameters->DRAWBBOX = static_cast<std::int32_t>(box);
    }
    if (VisionDeviceHandle() != 0)
        VisionDeviceParameters(VisionDeviceHandle());
    return 0;
}

void CTransparentWnd::ChangeTrackingGains(float delta) {
    const float gain = std::clamp(HeadEngineSettings().baseGain[0] + delta, kFastestGain, kSlowestGain);
    const double speed = 10.0 - 2.0 * (static_cast<double>(gain) - 2.0);
    HeadSetSpeed(speed);
    HeadEngineChange([gain](HeadEngineState& s) { s.baseGain[4] = gain; });
    if (COption* option = Opt("HD\\SPEED"))
        option->SetDouble(speed);
}

LRESULT CTransparentWnd::OnTrackSlow(WPARAM, LPARAM) {
    ChangeTrackingGains(0.5f);
    return 0;
}

LRESULT CTransparentWnd::OnTrackFast(WPARAM, LPARAM) {
    ChangeTrackingGains(-0.5f);
    return 0;
}

LRESULT CTransparentWnd::OnPanoramaBtnClicked(WPARAM, LPARAM) {
    const BOOL wasTracking = m_tracking;
    if (wasTracking)
        EnableTracking(0);
    const bool box = GetDWord("Tracking\\DrawBox") != 0;
    if (box)
        OnTrackBox();
    HeadFeatures().ShowPanoramaDialog(m_parentWindow);
    if (box)
        OnTrackBox();
    if (wasTracking)
        EnableTracking(1);
    return 0;
}

LRESULT CTransparentWnd::OnLogoButtonClicked(WPARAM, LPARAM) {
    HeadFeatures().ShowMainMenu(QCursor::pos());
    return 0;
}

CMotionThresholdSettingEnableDlg* CTransparentWnd::MotionThresholdDialog() const {
    return m_motionThresholdDlg.data();
}

void CTransparentWnd::KeepMotionThresholdDialog(CMotionThresholdSettingEnableDlg* dialog) {
    if (m_motionThresholdDlg && m_motionThresholdDlg != dialog)
        delete m_motionThresholdDlg.data();
    m_motionThresholdDlg = dialog;
}

LRESULT CTransparentWnd::OnCloseMtsed(WPARAM, LPARAM) {
    if (m_motionThresholdDlg) {
        m_motionThresholdDlg->done(0);
        delete m_motionThresholdDlg.data();
        m_motionThresholdDlg = nullptr;
    }
    return 0;
}

BOOL CTransparentWnd::PreTranslateMessage(UINT message, WPARAM virtualKey, bool control, bool shift) {
    if (message == WM_KEYUP && virtualKey == VK_BACK) {
        ReplayLastSeconds();
        return FALSE;
    }
    if (message != WM_KEYDOWN)
        return FALSE;
    if (!m_lastKeyKnown || virtualKey != m_lastKey || control != m_lastKeyControl) {
        std::fill(std::begin(m_lookKeySteps), std::end(m_lookKeySteps), -1);
        m_lastKey = virtualKey;
        m_lastKeyControl = control;
        m_lastKeyKnown = true;
    }
    const char* look = nullptr;
    int direction = 0;
    switch (virtualKey) {
    case VK_UP:
    case VK_NUMPAD8:
        look = "LOOK_UP", direction = kUp;
        break;
    case VK_DOWN:
    case VK_NUMPAD2:
        look = "LOOK_DOWN", direction = kDown;
        break;
    case VK_LEFT:
    case VK_NUMPAD4:
        look = "LOOK_LEFT", direction = kLeft;
        break;
    case VK_RIGHT:
    case VK_NUMPAD6:
        look = "LOOK_RITE", direction = kRight;
        break;
    case VK_HOME:
    case VK_NUMPAD7:
        platform::PostMessage(GetSafeHwnd(), RegMsg("MOTOR_HOME"), 0, 0);
        return FALSE;
    case VK_ADD:
    case VK_OEM_PLUS:
        // "=" zooms only with Shift (as "+"); the pad's plus always.
        if (IsVideoReady() && (virtualKey == VK_ADD || shift))
            HeadFeatures().ZoomSteps(0.1);
        return FALSE;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        if (IsVideoReady() && (virtualKey == VK_SUBTRACT || !shift))
            HeadFeatures().ZoomSteps(-0.1);
        return FALSE;
    case VK_F1:
        platform::PostMessage(GetSafeHwnd(), RegMsg("HLPBUTTON_CLICKED"), 0, 0);
        return FALSE;
    case WPARAM('1'):
    case VK_NUMPAD1:
    case VK_END:
        HeadFeatures().ResetZoom();
        return FALSE;
    default:
        return FALSE;
    }
    if (control) {
        platform::PostMessage(GetSafeHwnd(), RegMsg(look), 1, 0);
    } else {
        m_lookKeySteps[direction] += 5;
        platform::PostMessage(GetSafeHwnd(), RegMsg(look), 0, 0);
    }
    return FALSE;
}

bool CTransparentWnd::OwnsKeysOf(const QWidget* window) const {
    return window && (window == this || window == m_display.get() || window == m_fullScreenWnd.get());
}

bool CTransparentWnd::eventFilter(QObject* watched, QEvent* event) {
    // One press is delivered to the window system's window, then to the focus widget and on to its
    // parents while they ignore it: it counts once, at the focus widget (the window without one).
    // Only keys typed into the camera's own windows are the camera's: a dialog's field keeps its
    // arrows, Home, End and Backspace.
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    auto* widget = isKey ? qobject_cast<QWidget*>(watched) : nullptr;
    QWidget* target = QApplication::focusWidget();
    if (!widget || widget != (target ? target : widget->window()) || !OwnsKeysOf(widget->window()))
        return CTransparentWindow::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        PreTranslateMessage(WM_KEYDOWN, VirtualKeyOf(*key), (key->modifiers() & Qt::ControlModifier) != 0,
                            (key->modifiers() & Qt::ShiftModifier) != 0);
    }
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            PreTranslateMessage(WM_KEYUP, VirtualKeyOf(*key), false, false);
    }
    return CTransparentWindow::eventFilter(watched, event);
}

void CTransparentWnd::SetTrackingFrameSize(int width, int height) {
    CTrackParameters parameters;
    parameters->IMAGE_X_SIZE = width;
    parameters->IMAGE_Y_SIZE = height;
}
