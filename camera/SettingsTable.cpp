/*
 * Holds the camera's settings as an ordered table of rows and registers them with a CSettings
 * store. Rows whose text is a marker get defaults built from the program folder and instance name,
 * and Port rows get the chosen HTTP port plus the row's number. Registration runs in two ranges
 * split at FirstPortRow, with ChooseHttpPort picking the port between them. The used ports live as
 * comma-separated text in two settings shared by every camera. Each write to those lists here
 * happens while the named port mutex is held, so two processes cannot drop each other's entries.
 */
#include "camera/SettingsTable.h"

#include "common/Helpers.h"
#include "common/Settings.h"
#include "platform/NamedMutex.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The maker's site named in the default e-mail body.
constexpr const char* kMakerSite = "https://www.corvanta.com";

using K = SettingRow::Kind;

// Computed string defaults are marked by these texts.
constexpr const char* kStillnessDir = "<stillness>";
// DefaultText compares a row's text with these markers by content, so a literal default spelled
// like a marker would also be replaced.
constexpr const char* kMotionDir = "<motion>";
constexpr const char* kSnapshotsDir = "<snapshots>";
constexpr const char* kWebRoot = "<webroot>";
constexpr const char* kMailBody = "<mailbody>";
constexpr const char* kClipFile = "<clipfile>";

// Each row is {path, kind, number, real, text, scope}, registered in this order. For Port rows,
// number is an offset from the chosen HTTP port: 0 for the HttpSvr rows and 1 for the PHPSocket
// rows. Dword rows keep negative defaults such as -80 in number, and Double rows keep theirs in
// real.
const std::vector<SettingRow> kTable = {
    {"HttpSvr\\PortsUsed", K::String, 0, 0, "", 2},
    {"PHPSocket\\PortsUsed", K::String, 0, 0, "", 2},
    {"Tracking\\DetectionThreshold", K::Dword, 20, 0, nullptr, 1},
    {"Tracking\\TrackingMode", K::Dword, 0, 0, nullptr, 1},
    {"Tracking\\DrawBox", K::Dword, 1, 0, nullptr, 1},
    {"Capture\\FreeDiskSpaceLimit", K::Dword, 600, 0, nullptr, 2},
    {"Capture\\Stillness\\TimeInterval", K::Dword, 5000, 0, nullptr, 1},
    {"Capture\\Stillness\\Capture", K::Dword, 0, 0, nullptr, 1},
    {"Capture\\Stillness\\Directory", K::String, 0, 0, kStillnessDir, 1},
    {"Capture\\Motion\\FrameRate", K::Dword, 10, 0, nullptr, 1},
    {"Capture\\Motion\\Capture", K::Dword, 0, 0, nullptr, 1},
    {"Capture\\Motion\\Directory", K::String, 0, 0, kMotionDir, 1},
    {"Capture\\Snapshots\\Directory", K::String, 0, 0, kSnapshotsDir, 1},
    {"Capture\\Snapshots\\OnlyDisplayed", K::Dword, 1, 0, nullptr, 1},
    {"Capture\\Snapshots\\CapturedFrames", K::Dword, 0, 0, nullptr, 1},
    {"Alarms\\SoundAlarm", K::Dword, 1, 0, nullptr, 1},
    {"Alarms\\SoundAlarmWaveFile", K::String, 0, 0, "", 1},
    {"Alarms\\PagerAlarm", K::Dword, 0, 0, nullptr, 1},
    {"Alarms\\PagerAlarmPhoneNumber", K::String, 0, 0, "", 1},
    {"Alarms\\PagerAlarmEnableDelay", K::Dword, 1, 0, nullptr, 1},
    {"Alarms\\PagerAlarmDelay", K::Dword, 300, 0, nullptr, 1},
    {"Alarms\\FtpAlarm", K::Dword, 0, 0, nullptr, 1},
    {"Alarms\\FtpAlarmServer", K::String, 0, 0, "", 1},
    {"Alarms\\FtpAlarmUser", K::String, 0, 0, "", 1},
    {"Alarms\\FtpAlarmPassword", K::Secret, 0, 0, "", 1},
    {"Alarms\\FtpAlarmDirectory", K::String, 0, 0, "", 1},
    {"Alarms\\FtpAlarmImages", K::Dword, 1, 0, nullptr, 1},
    {"Alarms\\FtpAlarmPassive", K::Dword, 0, 0, nullptr, 1},
    {"Alarms\\FtpAlarmNameAsTime", K::Dword, 0, 0, nullptr, 1},
    {"Alarms\\FtpAlarmDelay", K::Dword, 20, 0, nullptr, 1},
    {"Alarms\\FtpAlarmEnableDelay", K::Dword, 1, 0, nullptr, 1},
    {"Alarms\\EmailAlarm", K::Dword, 0, 0, nullptr, 1},
    {"Alarms\\EmailAlarmAddress", K::String, 0, 0, "", 1},
    {"Alarms\\EmailAlarmServer", K::String, 0, 0, "", 1},
    {"Alarms\\EmailAlarmBody", K::String, 0, 0, kMailBody, 1},
    {"Alarms\\EmailAlarmSubject", K::String, 0, 0, "Gridvue Email Alarm", 1},
    {"Alarms\\EmailAlarmImages", K::Dword, 1, 0, nullptr, 1},
    {"Alarms\\EmailAlarmEnableDelay", K::Dword, 1, 0, nullptr, 1},
    {"Alarms\\EmailAlarmDelay", K::Dword, 20, 0, nullptr, 1},
    {"Surveillance\\GuardTour\\Enable", K::Dword, 0, 0, nullptr, 1},
    {"Surveillance\\GuardTour\\MotionSpeed", K::Dword, 5, 0, nullptr, 1},
    {"Surveillance\\GuardTour\\BreakCycle", K::Dword, 0, 0, nullptr, 1},
    {"Surveillance\\GuardTour\\StillnessTimeout", K::Dword, 20, 0, nullptr, 1},
    {"Surveillance\\GuardTour\\MotionType", K::String, 0, 0, "viewpoint", 1},
    {"Surveillance\\GuardTour\\Pos", K::String, 0, 0, "82:75:7:89:157", 1},
    {"Surveillance\\GuardTour\\Names", K::String, 0, 0, " : : : : ", 1},
    // The rows below are registered after the port choice.
    {"HttpSvr\\DefaultPort", K::Port, 0, 0, nullptr, 1},
    {"HttpSvr\\Port", K::Port, 0, 0, nullptr, 1},
    {"HttpSvr\\Home", K::String, 0, 0, kWebRoot, 1},
    {"HttpSvr\\IP", K::String, 0, 0, "127.0.0.1", 1},
    {"HttpSvr\\Listed", K::Dword, 0, 0, nullptr, 1},
    {"HttpSvr\\AllowGuests", K::Dword, 0, 0, nullptr, 1},
    {"HttpSvr\\AllowMove", K::Dword, 0, 0, nullptr, 1},
    {"HttpSvr\\RemoteFramerate", K::Dword, 5, 0, nullptr, 1},
    {"HttpSvr\\RemoteTimeout", K::Dword, 300, 0, nullptr, 1},
    {"PHPSocket\\DefaultPort", K::Port, 1, 0, nullptr, 1},
    {"PHPSocket\\Port", K::Port, 1, 0, nullptr, 1},
    {"VideoDriver\\Update", K::Dword, 0, 0, nullptr, 8},
    {"VideoDriver\\DevicePath", K::String, 0, 0, "NO_CAMERA", 1},
    {"VideoDriver\\DeviceName", K::String, 0, 0, "No Camera", 1},
    {"VideoDriver\\WDMDrivers", K::String, 0, 0, "", 1},
    {"VideoDriver\\VFWDrivers", K::String, 0, 0, "", 1},
    {"VideoDriver\\ResolutionX", K::Dword, 320, 0, nullptr, 1},
    {"VideoDriver\\ResolutionY", K::Dword, 240, 0, nullptr, 1},
    {"VideoDriver\\MinFullScreenResolutionX", K::Dword, 320, 0, nullptr, 1},
    {"VideoDriver\\MinFullScreenResolutionY", K::Dword, 240, 0, nullptr, 1},
    {"VideoDriver\\FrameRate", K::Dword, 30, 0, nullptr, 1},
    {"VideoDriver\\AutoAdjustColor", K::Dword, 1, 0, nullptr, 1},
    {"VideoDriver\\FullScreen", K::Dword, 0, 0, nullptr, 1},
    {"Zoom\\DigitalEnabled", K::Dword, 1, 0, nullptr, 1},
    {"Zoom\\AutoAdjust", K::Dword, 0, 0, nullptr, 1},
    {"Zoom\\Max", K::Dword, 100000, 0, nullptr, 1},
    {"Zoom\\Min", K::Dword, 10, 0, nullptr, 1},
    {"Zoom\\Home", K::Dword, 100, 0, nullptr, 1},
    {"Zoom\\Enabled", K::Dword, 1, 0, nullptr, 1},
    {"Zoom\\HomeWithTrackingTimeout", K::Dword, 0, 0, nullptr, 1},
    {"LiveCams\\ListCamera", K::Dword, 0, 0, nullptr, 1},
    {"LiveCams\\Rating", K::Dword, 0, 0, nullptr, 1},
    {"LiveCams\\Name", K::String, 0, 0, "", 1},
    {"LiveCams\\CityKeywords", K::String, 0, 0, "", 1},
    {"LiveCams\\CountryKeywords", K::String, 0, 0, "", 1},
    {"LiveCams\\Keywords", K::String, 0, 0, "", 1},
    {"LiveCams\\Description", K::String, 0, 0, "", 1},
    {"LiveCams\\ListingURL", K::String, 0, 0, "", 1},
    {"DataExchange\\AccessCode", K::String, 0, 0, "ACC_CODE_NOT_FOUND", 1},
    {"Capture\\Audio\\Channels", K::Dword, 2, 0, nullptr, 1},
    {"Capture\\Audio\\Enable", K::Dword, 0, 0, nullptr, 1},
    {"Capture\\Audio\\Freq", K::Dword, 11025, 0, nullptr, 1},
    {"Capture\\Audio\\Sample", K::Dword, 16, 0, nullptr, 1},
    {"Capture\\Video\\FrameRate", K::Dword, 30, 0, nullptr, 1},
    {"Capture\\Video\\Time", K::Dword, 30, 0, nullptr, 1},
    {"Capture\\Video\\TimeLimit", K::Dword, 1, 0, nullptr, 1},
    {"Capture\\Video\\SaveToDisk", K::Dword, 1, 0, nullptr, 1},
    {"Capture\\Video\\Filename", K::String, 0, 0, kClipFile, 1},
    {"VOIP\\Enable", K::Dword, 0, 0, nullptr, 1},
    {"TD\\Hcenter_R", K::Dword, 205, 0, nullptr, 1},
    {"TD\\Hradius_R", K::Dword, 10, 0, nullptr, 1},
    {"TD\\Scenter_R", K::Dword, 70, 0, nullptr, 1},
    {"TD\\Sradius_R", K::Dword, 20, 0, nullptr, 1},
    {"TD\\Vcenter_R", K::Dword, 57, 0, nullptr, 1},
    {"TD\\Vradius_R", K::Dword, 27, 0, nullptr, 1},
    {"HD\\RX_HOME", K::Dword, 0, 0, nullptr, 1},
    {"HD\\RY_HOME", K::Dword, 0, 0, nullptr, 1},
    {"HD\\RX_NUDGE", K::Dword, 20, 0, nullptr, 1},
    {"HD\\RY_NUDGE", K::Dword, 20, 0, nullptr, 1},
    {"HD\\RX_MAX", K::Dword, 80, 0, nullptr, 1},
    {"HD\\RY_MAX", K::Dword, 55, 0, nullptr, 1},
    {"HD\\RX_MIN", K::Dword, -80, 0, nullptr, 1},
    {"HD\\RY_MIN", K::Dword, -55, 0, nullptr, 1},
    // The single-precision values of 44.76 and 38.6, widened.
    {"HD\\RX_DEGREES_PER_IMAGE", K::Double, 0, static_cast<double>(44.76f), nullptr, 1},
    {"HD\\RY_DEGREES_PER_IMAGE", K::Double, 0, static_cast<double>(38.6f), nullptr, 1},
    {"HD\\SPEED", K::Double, 0, 6.0, nullptr, 1},
    {"HD\\LIGHTS", K::Dword, 1, 0, nullptr, 1},
    {"Management\\AutoReboot", K::Dword, 0, 0, nullptr, 1},
    {"FTPServers\\Count", K::Dword, 0, 0, nullptr, 1},
    {"TimeStamp\\Suffix", K::String, 0, 0, "", 1},
};

// The index of "HttpSvr\DefaultPort": rows 0 to 45 come before it. Adding or removing a row above
// it means this number must change, or rows get registered in the wrong pass.
constexpr std::size_t kFirstPortRow = 46;

} // namespace

const std::vector<SettingRow>& SettingsKeyTable() {
    return kTable;
}

std::size_t FirstPortRow() {
    return kFirstPortRow;
}

std::string DefaultText(const SettingRow& row, const SettingsContext& context) {
    // A null text (every Dword, Port and Double row) becomes an empty string, so those rows yield
    // "" here.
    std::string text = row.text ? row.text : "";
    // With programFolder "C:/Prog/" and iniName "Cam1", this gives
    // "C:/Prog/HTTPRoot/Surveillance_Cam1/". The folder has to carry its trailing "/" for the join
    // to be right.
    if (text == kStillnessDir)
        return context.programFolder + "HTTPRoot/Surveillance_" + context.iniName + "/";
    if (text == kMotionDir)
        return context.programFolder + "HTTPRoot/Motion_" + context.iniName + "/";
    if (text == kSnapshotsDir)
        return context.programFolder + "HTTPRoot/Snapshots_" + context.iniName + "/";
    // The web root has no trailing "/", unlike the three capture folders.
    if (text == kWebRoot)
        return context.programFolder + "HTTPRoot";
    if (text == kClipFile)
        return context.programFolder + "Capture.Avi";
    if (text == kMailBody)
        return std::string("This Email is sent by Gridvue according to your requirement.\nPlease visit ") +
               kMakerSite + " for more information.";
    // Any text that is not a marker is returned unchanged as the literal default.
    return text;
}

void RegisterRows(CSettings& root, std::size_t first, std::size_t last, const SettingsContext& context,
                  int port) {
    // The loop stops at whichever comes first, last or the table's end, so an oversized last is
    // clamped, and first >= last registers nothing.
    for (std::size_t i = first; i < last && i < kTable.size(); ++i) {
        const SettingRow& row = kTable[i];
        // The switch has no default branch, so a Kind missing from it registers nothing.
        switch (row.kind) {
        case SettingRow::Dword:
            // A negative default wraps through the cast: -80 is stored as 4294967216.
            root.RegisterDWord(row.path, static_cast<DWORD>(row.number), row.scope);
            break;
        case SettingRow::Port:
            // With port 9010, the HttpSvr port rows get 9010 and the PHPSocket port rows get 9011.
            root.RegisterDWord(row.path, static_cast<DWORD>(port + row.number), row.scope);
            break;
        case SettingRow::String:
            root.RegisterString(row.path, DefaultText(row, context), row.scope);
            break;
        case SettingRow::Secret:
            root.RegisterSecret(row.path, DefaultText(row, context), row.scope);
            break;
        case SettingRow::Double:
            root.RegisterDouble(row.path, row.real, row.scope);
            break;
        }
    }
}

namespace {

// Appends to ports without clearing it, one entry per comma-separated item. Empty items count too:
// "9000,9010," yields "9000", "9010" and "" as three items.
void ParsePorts(const std::string& list, std::vector<int>& ports) {
    std::size_t start = 0;
    while (true) {
        auto comma = list.find(',', start);
        // When no comma is left, substr with npos takes the rest of the text, so the last item is
        // parsed before the loop ends.
        ports.push_back(
            AtoiSigned(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

} // namespace

// Starts from an empty vector, so the result holds only this list's items.
std::vector<int> ParsePortList(const std::string& list) {
    std::vector<int> ports;
    ParsePorts(list, ports);
    return ports;
}

// Appends the HTTP list first and then the command-socket list, keeping whatever ports already
// held.
void GetUsedPorts(CSettings& root, std::vector<int>& ports) {
    ParsePorts(root.GetString("HttpSvr\\PortsUsed"), ports);
    ParsePorts(root.GetString("PHPSocket\\PortsUsed"), ports);
}

// Example: with used ports {9000, 9010} and start 0, the candidate 9000 hits 9000, then 9010 hits
// 9010, and 9020 is returned. A gap of exactly 9 counts as free, so a used 9011 does not block
// 9020.
int FindFreePort(CSettings& root, int start) {
    int candidate = start <= 0 ? 9000 : start + 10;
    if (candidate < 9000)
        candidate = 9000;
    std::vector<int> used;
    GetUsedPorts(root, used);
    std::sort(used.begin(), used.end());
    bool moved = true;
    while (moved) {
        moved = false;
        for (int port : used) {
            // Widening before subtracting keeps the difference from overflowing int when a parsed
            // port or the candidate is extreme.
            if (std::abs(static_cast<long long>(port) - candidate) < 9) {
                // Break restarts the scan from the first port, so the new candidate is checked
                // against every listed port again.
                candidate += 10;
                moved = true;
                break;
            }
        }
    }
    return candidate;
}

// Returns 9000 if the mutex cannot be created or a port is already stored, 0 on timeout, 9000 on
// any other lock failure, and otherwise the free port it found and listed.
int ChooseHttpPort(CSettings& root) {
    int port = 9000;
    platform::CNamedMutex mutex;
    if (mutex.Create(kPortMutexName) != ERROR_SUCCESS)
        return port;
    // This returns before locking, so a camera with a stored port leaves the shared list
    // untouched.
    if (root.FindOption("HttpSvr\\Port"))
        return port; // a stored port wins; P only serves as the registered default
    DWORD locked = mutex.Lock(kPortMutexWaitMs);
    if (locked == WAIT_TIMEOUT)
        return 0;
    // WAIT_ABANDONED means the last holder ended without releasing the mutex, and that still
    // counts as ownership, so only other results give up here.
    if (locked != WAIT_OBJECT_0 && locked != WAIT_ABANDONED)
        return port;
    // Searching and listing both happen under the lock, so two cameras starting at once cannot
    // pick the same port.
    port = FindFreePort(root, 0);
    // Listed ports are compared as numbers: "9000" is not inside "19000".
    std::string list = root.GetString("HttpSvr\\PortsUsed");
    std::vector<int> listed;
    ParsePorts(list, listed);
    if (std::find(listed.begin(), listed.end(), port) == listed.end())
        root.SetString("HttpSvr\\PortsUsed", list + "," + std::to_string(port), 0);
    mutex.Unlock();
    return port;
}

// Mutex creation failure and lock failure both return false without calling edit.
bool WithPortMutex(const std::function<void()>& edit) {
    platform::CNamedMutex mutex;
    if (mutex.Create(kPortMutexName) != ERROR_SUCCESS)
        return false;
    const DWORD locked = mutex.Lock(kPortMutexWaitMs);
    if (locked != WAIT_OBJECT_0 && locked != WAIT_ABANDONED)
        return false;
    // edit runs with the mutex held, so it should read the list as well as write it. That way it
    // builds on the entries other processes have just added.
    edit();
    mutex.Unlock();
    return true;
}

bool ListUsedPort(CSettings& root, const char* setting, int port) {
    return WithPortMutex([&] {
        // Listed ports compare as numbers: port 80 is not listed by "8080,".
        std::string list = root.GetString(setting);
        std::vector<int> listed = ParsePortList(list);
        if (std::find(listed.begin(), listed.end(), port) == listed.end())
            root.SetString(setting, list + std::to_string(port) + ",", 0);
    });
}
