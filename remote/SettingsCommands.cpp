/*
 * Serves the settings codes that arrive on the command socket. Handle reads each code's fields in
 * its own order, calls the matching PHP method and writes "Succ=TRUE" plus any reply, or
 * "Succ=FALSE", into the socket's text. Writes go through SetKey, which maps a page key onto a
 * settings path or onto the head engine's working values held by the main window. After a change,
 * the window saves and applies the settings. DecimalValue reads the decimal keys so that a value
 * that is not finite can be turned away.
 */
#include "remote/SettingsCommands.h"

#include "common/Helpers.h"
#include "common/Settings.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/SystemCommandWindow.h"
#include "webserver/PHPRequestSocket.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// The next field: the text up to the next 0x01. A last field that comes without its 0x01 reads as
// empty, as every field of the command socket does.
std::string Field(CPHPRequestSocket& socket) {
    std::string field;
    socket.GetField(field);
    return field;
}

std::string Trimmed(CPHPRequestSocket& socket) {
    // Leading and trailing blanks are dropped from the user and address fields before the session
    // lookup.
    return TrimBlanks(Field(socket));
}

std::string Normalised(const std::string& value) {
    // The value is trimmed and lower-cased, so "ON" and " on " both compare equal to "on" in
    // SetKey.
    std::string text = TrimBlanks(value);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void SetNumber(CSettings& settings, const char* path, DWORD value) {
    // A path that is missing from the settings tree is skipped without error.
    if (COption* option = settings.FindOption(path))
        option->SetDWord(value);
}

void SetText(CSettings& settings, const char* path, const std::string& text) {
    if (COption* option = settings.FindOption(path))
        option->SetString(text);
}

// A number of the integer keys and where it goes.
struct IntegerKey {
    const char* key;
    const char* path;
};

// The plain numeric keys: SetKey looks here first and writes the parsed value straight to the
// path. Boolean-named keys listed here take the number itself, not "on"/"off".
constexpr IntegerKey kIntegerKeys[] = {
    {"N_AUTOSAVE_INTERVAL_MILLISEC", "Capture\\Stillness\\TimeInterval"},
    {"N_MOTION_FRAMERATE", "Capture\\Motion\\FrameRate"},
    {"TD_SENSITIVITY", "Tracking\\DetectionThreshold"},
    {"N_VIEWPOINTSPEED", "Surveillance\\GuardTour\\MotionSpeed"},
    {"N_TRACKING_TIMEOUT_INTERVAL", "Surveillance\\GuardTour\\StillnessTimeout"},
    {"B_ENABLE_STILLNESS_TIMEOUT", "Surveillance\\GuardTour\\Enable"},
    {"B_BREAK_CYCLE", "Surveillance\\GuardTour\\BreakCycle"},
    {"N_REMOTE_FRAME_RATE", "HttpSvr\\RemoteFramerate"},
    {"N_REMOTE_TIMEOUT", "HttpSvr\\RemoteTimeout"},
};

// Whole degrees to head units of an axis.
int HeadUnits(const std::string& value, float scale) {
    // Rounds degrees times the axis scale: "30" at scale 2.5 gives 75 head units.
    return RoundToInt(static_cast<float>(AtoiSigned(value)) * scale);
}

} // namespace

double DecimalValue(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    double value = 0;
    const char* begin = text.data() + at;
    // from_chars always uses the C locale, so the decimal point is always '.'.
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = HUGE_VAL; // the C library's answer to a number too large
    else if (result.ec != std::errc() || result.ptr == begin)
        return 0;
    return negative ? -value : value;
}

bool CSettingsCommands::Handle(const PHPCommand& command, CPHPRequestSocket& socket) {
    // The fields must be read in the order the page sends them; a skipped Field call would shift
    // every later value.
    const std::string entry = command.entry;
    const BOOL console = socket.IsConsoleChannel();
    if (entry == "P0" || entry == "P1" || entry == "P2") {
        const std::string user = Trimmed(socket);
        const std::string address = Trimmed(socket);
        std::string reply;
        socket.GetText() = PHPGetSettings(command.code, user, address, console, reply)
                               ? "Succ=TRUE" + reply + "\n"
                               : "Succ=FALSE\n";
    } else if (entry == "MP") {
        const std::string user = Trimmed(socket);
        const std::string address = Trimmed(socket);
        const std::string valueSet = Field(socket);
        const std::string key = Field(socket);
        const std::string value = Field(socket);
        socket.GetText() =
            PHPSetSettings(user, address, console, valueSet, key, value) ? "Succ=TRUE\n" : "Succ=FALSE\n";
    } else if (entry == "CP") {
        // "CP" sends its mode before the user and address, unlike the other codes.
        const std::string mode = Field(socket);
        const std::string user = Trimmed(socket);
        const std::string address = Trimmed(socket);
        socket.GetText() = PHPRestoreSettings(mode, user, address, console) ? "Succ=TRUE\n" : "Succ=FALSE\n";
    } else if (entry == "gf") {
        const std::string user = Trimmed(socket);
        const std::string address = Trimmed(socket);
        std::string reply;
        socket.GetText() =
            PHPGetRemoteSettings(user, address, console, reply) ? "Succ=TRUE" + reply + "\n" : "Succ=FALSE\n";
    } else if (entry == "sf") {
        const std::string user = Trimmed(socket);
        const std::string address = Trimmed(socket);
        const std::string frameRate = Field(socket);
        const std::string timeout = Field(socket);
        socket.GetText() =
            PHPSetRemoteSettings(user, address, console, frameRate, timeout) ? "Succ=TRUE\n" : "Succ=FALSE\n";
    } else if (entry == "SU") {
        const std::string user = Trimmed(socket);
        // Here the address is read untrimmed, unlike the other codes.
        const std::string address = Field(socket);
        const std::string suffix = Field(socket);
        socket.GetText() =
            SetTimeStampSuffix(user, address, console, suffix) ? "Succ=TRUE\n" : "Succ=FALSE\n";
    } else if (entry == "GO" || entry == "SO" || entry == "GM") {
        // Accepted codes of no use: their fields are read and nothing is done.
        std::vector<std::string> fields(entry == "GO" ? 2 : entry == "SO" ? 7 : 0);
        for (std::string& field : fields)
            field = Field(socket);
        std::string reply;
        const BOOL ok = entry == "GO"   ? PHPUnsupportedGO(fields[0], fields[1], reply)
                        : entry == "SO" ? PHPUnsupportedSO(fields)
                                        : PHPUnsupportedGM(reply);
        // Each of the three returns FALSE, so these codes always reply "Succ=FALSE".
        socket.GetText() = ok ? "Succ=TRUE" + reply + "\n" : "Succ=FALSE\n";
    } else {
        return false;
    }
    return true;
}

BOOL CSettingsCommands::PHPGetSettings(const std::string& code, const std::string& user,
                                       const std::string& address, BOOL consoleChannel, std::string& reply) {
    // Find returns a negative value when no session matches the user, address and channel; it also
    // gives back the session's group.
    COnlineUserTable& users = m_window.GetOnlineUsers();
    std::string group;
    if (users.Find(user, address, consoleChannel, group) < 0)
        return FALSE;
    if (!IsAccessAllowed(m_window, group, ""))
        return FALSE;
    // Touched before the group test: a session of another group stays alive through the refusal.
    users.Touch(user, address, consoleChannel, FALSE);
    if (group != "admin")
        return FALSE;
    m_window.GetSettingsReply(code, reply);
    // The reply ends with "&sizes" after the window's settings text.
    reply += "&sizes";
    return TRUE;
}

BOOL CSettingsCommands::PHPSetSettings(const std::string& user, const std::string& address,
                                       BOOL consoleChannel, const std::string& valueSet,
                                       const std::string& key, const std::string& value) {
    // Fails unless BeginGroupRequest admits the session; nothing is written in that case.
    if (!BeginGroupRequest(m_window, user, address, consoleChannel))
        return FALSE;
    // The window's head settings are saved only after SetKey, and the settings are applied after
    // that. The session is touched only when the change has gone through.
    SetKey(valueSet, key, Normalised(value));
    m_window.SaveHeadSettings();
    m_window.ApplySettings();
    m_window.GetOnlineUsers().Touch(user, address, consoleChannel, FALSE);
    return TRUE;
}

void CSettingsCommands::SetKey(const std::string& valueSet, const std::string& key,
                               const std::string& value) {
    CSettings& settings = m_window.GetSettingsRoot();
    // One parse serves every integer key. A negative text such as "-1" becomes its DWORD bit
    // pattern.
    const DWORD number = static_cast<DWORD>(AtoiSigned(value));
    for (const IntegerKey& entry : kIntegerKeys) {
        if (key == entry.key) {
            SetNumber(settings, entry.path, number);
            return;
        }
    }
    // Any value other than "on" counts as off.
    auto onOff = [&value](const char* path, CSettings& s) { SetNumber(s, path, value == "on" ? 1 : 0); };
    if (key == "B_ENABLE_TRACKING") {
        // Values other than "off", "motion" and "color" leave the mode unchanged.
        if (value == "off")
            SetNumber(settings, "Tracking\\TrackingMode", 0);
        else if (value == "motion")
            SetNumber(settings, "Tracking\\TrackingMode", 6);
        else if (value == "color")
            SetNumber(settings, "Tracking\\TrackingMode", 2);
    } else if (key == "B_CAPTURE_MOTION") {
        // The motion-capture switch is written only for the "current" value set; other sets ignore
        // it.
        if (valueSet == "current")
            onOff("Capture\\Motion\\Capture", settings);
    } else if (key == "B_AUTO_ADJUST_COLOR") {
        onOff("VideoDriver\\AutoAdjustColor", settings);
    } else if (key == "B_AUTOSAVE") {
        onOff("Capture\\Stillness\\Capture", settings);
    } else if (key == "B_FIXATE") {
        const DWORD mode = settings.GetDWord("Tracking\\TrackingMode");
        // Only bit 8 changes and the other mode bits are kept: mode 6 with "on" gives 14, and 14
        // with "off" gives 6.
        SetNumber(settings, "Tracking\\TrackingMode", value == "on" ? (mode | 8u) : (mode & ~8u));
    } else if (key == "B_VIEWPOINT") {
        SetText(settings, "Surveillance\\GuardTour\\MotionType", value == "on" ? "viewpoint" : "home");
    } else if (key == "B_ENABLE_TALK") {
        // Talk is switched on by "yes", not "on".
        SetNumber(settings, "VOIP\\Enable", value == "yes" ? 1 : 0);
    } else if (key == "N_VIDEO_SIZE") {
        const int n = static_cast<int>(m_window.GetVideoSizes().size());
        const int v = AtoiSigned(value);
        // The page counts sizes from the other end, so with 5 sizes, page 0 selects window index 4
        // and page 4 selects index 0. Indexes outside 0 to n-1 are ignored.
        if (v >= 0 && v < n)
            m_window.SetVideoSize(n - v - 1);
    } else if (key == "HD_RX_DEGREES_PER_IMAGE" || key == "HD_RY_DEGREES_PER_IMAGE") {
        const double degrees = DecimalValue(value);
        if (!std::isfinite(degrees) || degrees <= 0 || degrees >= 180)
            return; // the view geometry divides by tan(degrees / 2)
        const std::string path =
            key == "HD_RX_DEGREES_PER_IMAGE" ? "HD\\RX_DEGREES_PER_IMAGE" : "HD\\RY_DEGREES_PER_IMAGE";
        if (COption* option = settings.FindOption(path))
            option->SetDouble(degrees);
        // Both stored angles are passed each time, so changing one axis re-sends the other
        // unchanged.
        m_window.SetFieldOfView(static_cast<float>(settings.GetDouble("HD\\RX_DEGREES_PER_IMAGE")),
                                static_cast<float>(settings.GetDouble("HD\\RY_DEGREES_PER_IMAGE")));
    } else if (key == "HD_SPEED") {
        const double speed = DecimalValue(value);
        if (!std::isfinite(speed))
            return;
        if (COption* option = settings.FindOption("HD\\SPEED"))
            option->SetDouble(speed);
        // The speed is read back from the tree after it is written and handed to the window's
        // setter.
        m_window.HeadSetSpeed(settings.GetDouble("HD\\SPEED"));
    } else {
        HeadWorkingValues head = m_window.GetHeadValues();
        // Axis 1 is chosen for "HD_RY_" keys, axis 0 otherwise. name is the part after the
        // six-character "HD_RX_" or "HD_RY_" prefix, and is empty for keys that do not start with
        // "HD_R".
        const int axis = key.rfind("HD_RY_", 0) == 0 ? 1 : 0;
        const std::string name = key.size() > 6 && key.rfind("HD_R", 0) == 0 ? key.substr(6) : "";
        // The key[4] test turns away prefixes such as "HD_RZ_"; "HD_RX_HOME" gives axis 0 and name
        // "HOME".
        if (name == "HOME" && (key[4] == 'X' || key[4] == 'Y')) {
            head.home[axis] = HeadUnits(value, head.scale[axis]);
            m_window.SetHeadValues(head);
            // Only the home takes effect on the head at once; nudge and limits are stored in the
            // working values alone.
            m_window.HeadSetHome(head.home[0], head.home[1]);
        } else if (name == "NUDGE" && (key[4] == 'X' || key[4] == 'Y')) {
            head.nudge[axis] = AtoiSigned(value);
            m_window.SetHeadValues(head);
        } else if (name == "MAX" && (key[4] == 'X' || key[4] == 'Y')) {
            head.maximum[axis] = HeadUnits(value, head.scale[axis]);
            m_window.SetHeadValues(head);
        } else if (name == "MIN" && (key[4] == 'X' || key[4] == 'Y')) {
            head.minimum[axis] = HeadUnits(value, head.scale[axis]);
            m_window.SetHeadValues(head);
        } else if (key == "HD_TOLERANCE") {
            head.tolerance = AtoiSigned(value);
            m_window.SetHeadValues(head);
        } else if (key == "HD_STEP") {
            head.step = AtoiSigned(value);
            m_window.SetHeadValues(head);
        } else if (key == "HD_LIGHTS") {
            // Unknown light modes leave the values untouched; off, auto and on map to 0, 1 and 2.
            if (value == "off" || value == "auto" || value == "on") {
                head.lights = value == "off" ? 0 : value == "auto" ? 1 : 2;
                m_window.SetHeadValues(head);
            }
        }
    }
}

BOOL CSettingsCommands::PHPRestoreSettings(const std::string& mode, const std::string& user,
                                           const std::string& address, BOOL consoleChannel) {
    if (!BeginGroupRequest(m_window, user, address, consoleChannel))
        return FALSE;
    CSettings& settings = m_window.GetSettingsRoot();
    // Any other mode resets nothing, but the head reload, apply and save below still run.
    if (mode == "def2cur")
        settings.Def2Cur(3);
    else if (mode == "org2cur")
        settings.Org2Cur(3);
    // The head values are reloaded from the tree after the reset and before the apply, so that the
    // engine sees the restored values.
    m_window.LoadHeadSettings();
    m_window.ApplySettings();
    settings.Save(-1);
    return TRUE;
}

BOOL CSettingsCommands::PHPGetRemoteSettings(const std::string& user, const std::string& address,
                                             BOOL consoleChannel, std::string& reply) {
    if (!BeginGroupRequest(m_window, user, address, consoleChannel))
        return FALSE;
    CSettings& settings = m_window.GetSettingsRoot();
    // The reply looks like "&FrameRate=5&Timeout=60".
    reply = "&FrameRate=" + std::to_string(static_cast<int>(settings.GetDWord("HttpSvr\\RemoteFramerate"))) +
            "&Timeout=" + std::to_string(static_cast<int>(settings.GetDWord("HttpSvr\\RemoteTimeout")));
    return TRUE;
}

BOOL CSettingsCommands::PHPSetRemoteSettings(const std::string& user, const std::string& address,
                                             BOOL consoleChannel, const std::string& frameRate,
                                             const std::string& timeout) {
    if (!BeginGroupRequest(m_window, user, address, consoleChannel))
        return FALSE;
    CSettings& settings = m_window.GetSettingsRoot();
    // The two values are only stored: nothing is applied and the session is not touched.
    SetNumber(settings, "HttpSvr\\RemoteFramerate", static_cast<DWORD>(AtoiSigned(frameRate)));
    SetNumber(settings, "HttpSvr\\RemoteTimeout", static_cast<DWORD>(AtoiSigned(timeout)));
    return TRUE;
}

BOOL CSettingsCommands::SetTimeStampSuffix(const std::string& user, const std::string& address,
                                           BOOL consoleChannel, const std::string& suffix) {
    if (!BeginGroupRequest(m_window, user, address, consoleChannel))
        return FALSE;
    // The suffix text is stored as sent, with no trimming.
    SetText(m_window.GetSettingsRoot(), "TimeStamp\\Suffix", suffix);
    m_window.GetOnlineUsers().Touch(user, address, consoleChannel, FALSE);
    return TRUE;
}

BOOL CSettingsCommands::PHPUnsupportedGO(const std::string&, const std::string&, std::string&) {
    return FALSE;
}

BOOL CSettingsCommands::PHPUnsupportedSO(const std::vector<std::string>&) {
    return FALSE;
}

BOOL CSettingsCommands::PHPUnsupportedGM(std::string&) {
    return FALSE;
}
