/*
 * Gives the main window typed reads and writes of program settings by path. At construction every
 * path in the handle table is looked up once and its option kept, so later calls with those paths
 * skip the search, while other paths are searched on each call. Missing options read as 0 or an
 * empty string and ignore writes. WebRoot and TempFolder derive folder paths from the web server's
 * home setting.
 */
#include "camera/WindowSettings.h"

#include "common/Settings.h"

#include <vector>

namespace WindowSettingsHandles {

// The settings the window keeps a handle of, group by group.
struct HandleGroup {
    const char* group;
    std::vector<const char*> names;
};

const std::vector<HandleGroup>& HandleGroups() {
    // Built on the first call; C++ initialises a local static only once, even with concurrent
    // callers.
    static const std::vector<HandleGroup> groups = {
        {"Capture",
         {"FreeDiskSpaceLimit", "Stillness\\Capture", "Stillness\\TimeInterval", "Motion\\Capture",
          "Motion\\FrameRate", "Stillness\\Directory", "Motion\\Directory", "Snapshots\\Directory",
          "Snapshots\\OnlyDisplayed", "Snapshots\\CapturedFrames"}},
        {"Tracking", {"TrackingMode", "DetectionThreshold", "DrawBox"}},
        {"Alarms", {"SoundAlarm",          "SoundAlarmWaveFile", "EmailAlarm",
                    "EmailAlarmAddress",   "EmailAlarmServer",   "EmailAlarmBody",
                    "EmailAlarmSubject",   "EmailAlarmImages",   "EmailAlarmEnableDelay",
                    "EmailAlarmDelay",     "PagerAlarm",         "PagerAlarmEnableDelay",
                    "PagerAlarmDelay",     "FtpAlarm",           "FtpAlarmServer",
                    "FtpAlarmUser",        "FtpAlarmPassword",   "FtpAlarmDirectory",
                    "FtpAlarmImages",      "FtpAlarmPassive",    "FtpAlarmNameAsTime",
                    "FtpAlarmEnableDelay", "FtpAlarmDelay"}},
        {"Surveillance\\GuardTour",
         {"Enable", "MotionSpeed", "BreakCycle", "StillnessTimeout", "MotionType", "Pos", "Names"}},
        {"HttpSvr",
         {"Port", "Listed", "AllowGuests", "AllowMove", "Home", "RemoteFramerate", "RemoteTimeout", "IP"}},
        {"PHPSocket", {"Port"}},
        {"VideoDriver",
         {"DevicePath", "DeviceName", "Update", "WDMDrivers", "VFWDrivers", "ResolutionX", "ResolutionY",
          "MinFullScreenResolutionX", "MinFullScreenResolutionY", "FrameRate", "AutoAdjustColor",
          "FullScreen"}},
        {"Zoom",
         {"DigitalEnabled", "AutoAdjust", "Max", "Min", "Home", "Enabled", "HomeWithTrackingTimeout"}},
        {"LiveCams",
         {"ListCamera", "Rating", "Name", "CityKeywords", "CountryKeywords", "Keywords", "Description",
          "ListingURL"}},
        {"",
         {"VOIP\\Enable", "HD\\SPEED", "HD\\RX_DEGREES_PER_IMAGE", "HD\\RY_DEGREES_PER_IMAGE",
          "Management\\AutoReboot", "TimeStamp\\Suffix"}},
    };
    return groups;
}

} // namespace WindowSettingsHandles

CWindowSettings::CWindowSettings(CSettings* settings) : m_settings(settings) {
    LookUpSettingsHandles();
}

void CWindowSettings::LookUpSettingsHandles() {
    if (!m_settings)
        return;
    for (const auto& group : WindowSettingsHandles::HandleGroups()) {
        for (const char* name : group.names) {
            // Group and name are joined with a backslash, as in Tracking\TrackingMode; the empty
            // group takes each name as the full path, such as HD\SPEED.
            std::string path = *group.group ? std::string(group.group) + "\\" + name : std::string(name);
            // An option not found here is kept as null, so Opt answers null for that path without
            // searching again.
            m_options[path] = m_settings->FindOption(path);
        }
    }
}

COption* CWindowSettings::Opt(const std::string& path) const {
    auto it = m_options.find(path);
    if (it != m_options.end())
        return it->second;
    // Paths outside the table are searched on every call; with no settings root the answer is
    // null.
    return m_settings ? m_settings->FindOption(path) : nullptr;
}

DWORD CWindowSettings::GetDWord(const std::string& path) const {
    COption* option = Opt(path);
    return option ? option->GetDWord() : 0;
}

std::string CWindowSettings::GetString(const std::string& path) const {
    COption* option = Opt(path);
    return option ? option->GetString() : std::string();
}

void CWindowSettings::SetDWord(const std::string& path, DWORD value) const {
    if (COption* option = Opt(path))
        option->SetDWord(value);
}

void CWindowSettings::SetString(const std::string& path, const std::string& text) const {
    if (COption* option = Opt(path))
        option->SetString(text);
}

std::string CWindowSettings::WebRoot() const {
    std::string folder = GetString("HttpSvr\\Home");
    // Backslashes become slashes before any trailing ones are trimmed.
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string CWindowSettings::TempFolder() const {
    std::string folder = GetString("HttpSvr\\Home");
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    // An empty home gives /temp/, and C:\web gives C:/web/temp/.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "temp/";
}
