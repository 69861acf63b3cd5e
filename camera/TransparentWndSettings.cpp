// The settings exchange of the command socket's settings codes: the settings reply and the apply
// step that makes changed settings take effect.
#include "camera/TransparentWnd.h"

#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "common/Settings.h"
#include "head/HeadEngine.h"
#include "head/Tiltrax.h"
#include "platform/Messages.h"

#include <cmath>
#include <cstdio>

namespace {

// Whole degrees of head units, truncated; 0 without a usable scale.
int Degrees(DWORD units, float scale) {
    // The float scale is widened first; a NaN, infinite or near-zero scale (under 0.00001 either
    // way) yields 0 instead of a quotient.
    const double s = scale;
    if (!std::isfinite(s) || std::fabs(s) < 0.00001)
        return 0;
    // Units are read as signed, so 0xFFFFFFF6 counts as -10; at scale 10, 3600 gives 360 and -15
    // gives -1.5, truncated toward zero to -1.
    const double degrees = static_cast<int>(units) / s;
    // Quotients too large for int, such as 1000000 units at scale 0.0001, return 0 instead of
    // overflowing the cast.
    return std::fabs(degrees) < 2147483647.0 ? static_cast<int>(degrees) : 0;
}

const char* OnOff(DWORD value) {
    return value ? "On" : "Off";
}

} // namespace

void CTransparentWnd::GetSettingsReply(const std::string& code, std::string& reply) {
    // P1 reads the settings at selector 2, P2 at 1 and any other code at 0; every read below uses
    // it.
    const int selector = code == "P1" ? 2 : code == "P2" ? 1 : 0;
    // The head settings are saved before anything is read, even when no settings object exists and
    // the reply stays a bare &.
    SaveHeadSettings();
    reply = "&";
    if (!m_windowSettings.Settings())
        return;
    CSettings& s = *m_windowSettings.Settings();
    auto number = [&](const char* path) { return s.GetDWord(path, selector); };
    // The reply already starts with &, so the first pair joins it directly and later ones get a
    // separator: &TD_COLORS=FF8000&HD_RX_HOME=90.
    auto pair = [&reply](const char* key, const std::string& value) {
        if (reply.size() > 1)
            reply += "&";
        reply += key;
        reply += "=";
        reply += value;
    };
    auto integer = [](DWORD value) { return std::to_string(static_cast<int>(value)); };
    auto decimal = [&](const char* path) {
        char text[64];
        // The value passes through float and prints five wide, so 3.5 becomes " 3.50" with a
        // leading blank.
        std::snprintf(text, sizeof text, "%5.2f",
                      static_cast<double>(static_cast<float>(s.GetDouble(path, selector))));
        return std::string(text);
    };
    const HeadEngineState head = HeadEngineSettings();

    BYTE red = 0, green = 0, blue = 0; // no colour from the conversion: black
    HsvToRgb(static_cast<std::int16_t>(number("TD\\Hcenter_R")), static_cast<BYTE>(number("TD\\Scenter_R")),
             static_cast<BYTE>(number("TD\\Vcenter_R")), &red, &green, &blue);
    char colour[8];
    // Six hex digits and the terminator fit the eight bytes; pure red prints as FF0000.
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", red, green, blue);
    pair("TD_COLORS", colour);
    pair("HD_RX_HOME", std::to_string(Degrees(number("HD\\RX_HOME"), head.scale[0])));
    pair("HD_RY_HOME", std::to_string(Degrees(number("HD\\RY_HOME"), head.scale[1])));
    // Nudges go out as raw integers, while home and the limits are converted to degrees.
    pair("HD_RX_NUDGE", integer(number("HD\\RX_NUDGE")));
    pair("HD_RY_NUDGE", integer(number("HD\\RY_NUDGE")));
    for (int axis = 0; axis < 2; ++axis) {
        int maximum = Degrees(number(axis == 0 ? "HD\\RX_MAX" : "HD\\RY_MAX"), head.scale[axis]);
        int minimum = Degrees(number(axis == 0 ? "HD\\RX_MIN" : "HD\\RY_MIN"), head.scale[axis]);
        // A negative scale flips signs, so the limits are swapped: at scale -10, max 900 and min
        // -900 become -90 and 90, sent as max 90 and min -90.
        if (maximum < minimum)
            std::swap(maximum, minimum);
        pair(axis == 0 ? "HD_RX_MAX" : "HD_RY_MAX", std::to_string(maximum));
        pair(axis == 0 ? "HD_RX_MIN" : "HD_RY_MIN", std::to_string(minimum));
    }
    pair("HD_RX_DEGREES_PER_IMAGE", decimal("HD\\RX_DEGREES_PER_IMAGE"));
    pair("HD_RY_DEGREES_PER_IMAGE", decimal("HD\\RY_DEGREES_PER_IMAGE"));
    pair("HD_SPEED", decimal("HD\\SPEED"));
    pair("HD_TOLERANCE", std::to_string(head.tolerance));
    pair("HD_STEP", std::to_string(head.stepMode));
    const DWORD lights = number("HD\\LIGHTS");
    // Any lights value above 1 reports On.
    pair("HD_LIGHTS", lights == 0 ? "Off" : lights == 1 ? "Auto" : "On");
    const DWORD mode = number("Tracking\\TrackingMode");
    // Bit 2 enables tracking, bit 4 picks motion over colour and bit 8 is fixate: mode 6 reports
    // Motion, mode 10 Color with fixate On, mode 4 Off.
    pair("B_ENABLE_TRACKING", (mode & 2) == 0 ? "Off" : (mode & 4) ? "Motion" : "Color");
    pair("B_FIXATE", OnOff(mode & 8));
    pair("B_AUTOSAVE", OnOff(number("Capture\\Stillness\\Capture")));
    pair("B_AUTO_ADJUST_COLOR", OnOff(number("VideoDriver\\AutoAdjustColor")));
    pair("N_AUTOSAVE_INTERVAL_MILLISEC", integer(number("Capture\\Stillness\\TimeInterval")));
    pair("N_MOTION_FRAMERATE", integer(number("Capture\\Motion\\FrameRate")));
    pair("B_CAPTURE_MOTION", OnOff(number("Capture\\Motion\\Capture")));
    pair("TD_SENSITIVITY", integer(number("Tracking\\DetectionThreshold")));
    pair("B_VIEWPOINT", OnOff(s.GetString("Surveillance\\GuardTour\\MotionType", selector) == "viewpoint"));
    pair("N_VIEWPOINTSPEED", integer(number("Surveillance\\GuardTour\\MotionSpeed")));
    pair("N_TRACKING_TIMEOUT_INTERVAL", integer(number("Surveillance\\GuardTour\\StillnessTimeout")));
    // These two go out as numbers, not On or Off.
    pair("B_ENABLE_STILLNESS_TIMEOUT", integer(number("Surveillance\\GuardTour\\Enable")));
    pair("B_BREAK_CYCLE", integer(number("Surveillance\\GuardTour\\BreakCycle")));
    const int n = static_cast<int>(GetVideoSizes().size());
    const int index = FindVideoSize(static_cast<int>(number("VideoDriver\\ResolutionX")),
                                    static_cast<int>(number("VideoDriver\\ResolutionY")));
    // The index counts from the end of the size list: with four sizes, index 0 sends 3, index 3
    // sends 0, and a resolution not in the list sends 4.
    pair("N_VIDEO_SIZE", std::to_string(index < 0 ? n : n - index - 1));
    pair("N_REMOTE_FRAME_RATE", integer(number("HttpSvr\\RemoteFramerate")));
    pair("N_REMOTE_TIMEOUT", integer(number("HttpSvr\\RemoteTimeout")));
    pair("B_ENABLE_TALK", number("VOIP\\Enable") ? "Yes" : "No");
}

int CTransparentWnd::ApplySettings() {
    auto changed = [this](const char* path) {
        COption* option = Opt(path);
        return option && option->IsChanged();
    };
    // A new device path takes precedence, leaving any resolution change unapplied here; the
    // message is sent synchronously with 0 for NO_CAMERA, else 1.
    if (changed("VideoDriver\\DevicePath")) {
        SetDWord("VideoDriver\\Update", 1);
        const WPARAM open = GetString("VideoDriver\\DevicePath") == "NO_CAMERA" ? 0 : 1;
        platform::SendMessage(GetSafeHwnd(), RegMsg("CAMERA_FINISH"), open, 0);
    } else if (changed("VideoDriver\\ResolutionX") || changed("VideoDriver\\ResolutionY")) {
        const int index = FindVideoSize(static_cast<int>(GetDWord("VideoDriver\\ResolutionX")),
                                        static_cast<int>(GetDWord("VideoDriver\\ResolutionY")));
        if (index >= 0)
            SetVideoSize(index);
    }
    // The flag stays until a save, so the servers restart only when the port differs from the one
    // they listen on: restarting on their own port would find it in use (by themselves).
    if (changed("HttpSvr\\Port") &&
        !m_servers->IsHttpListeningOn(static_cast<int>(GetDWord("HttpSvr\\Port"))))
        StartServers();
    if (changed("HttpSvr\\Listed"))
        CheckPublicListing();
    static const char* const kListingSettings[] = {
        "LiveCams\\ListCamera",      "LiveCams\\Rating",   "LiveCams\\Name",        "LiveCams\\CityKeywords",
        "LiveCams\\CountryKeywords", "LiveCams\\Keywords", "LiveCams\\Description", "LiveCams\\ListingURL"};
    // Any of the eight listing settings changing triggers one update, which reads ListCamera
    // whichever one changed.
    for (const char* path : kListingSettings) {
        if (changed(path)) {
            EnableOnlineListing(static_cast<int>(GetDWord("LiveCams\\ListCamera")));
            break;
        }
    }
    if (changed("VideoDriver\\AutoAdjustColor") && IsVideoReady()) {
        // The timer stops before full auto is set, and full auto is on only while the setting is
        // on and tracking is off.
        StopKeptTimer("FULLAUTO_TIMER");
        Features().SFCSetFullAuto(GetDWord("VideoDriver\\AutoAdjustColor") && !IsTracking() ? 1 : 0);
    }
    // The LED command is sent on every apply whenever a head client exists, whether or not the
    // lights setting changed.
    if (COcelApp* app = CurrentApp(); app && app->HeadClient())
        app->HeadClient()->send_command(HeadEngineSettings().lights != 0 ? "led on" : "led off");
    if (changed("Capture\\Stillness\\Capture"))
        RunSurveillanceThread(GetDWord("Capture\\Stillness\\Capture"));
    return 1;
}
