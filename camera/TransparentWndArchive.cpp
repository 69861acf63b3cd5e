// The capture settings and the archive query of the web pages ("GA", "SA", "gA", "sA", "GI"); the
// archive query file and the archived frames are CArchiveQuery's (camera/ArchiveQuery.h).
#include "camera/TransparentWnd.h"

#include "camera/ArchiveQuery.h"
#include "common/Helpers.h"
#include "platform/DriveKey.h"
#include "remote/Login.h"

#include <cstdint>

BOOL CTransparentWnd::IsWebFileServed(const std::string& realPath) const {
    return m_archiveQuery->IsWebFileServed(realPath);
}

std::string CTransparentWnd::PublishedUrl() {
    const std::string& address = m_presence->PublishedAddress();
    const int port = static_cast<int>(GetDWord("HttpSvr\\Port"));
    return port == 80 ? "http://" + address + "/" : "http://" + address + ":" + std::to_string(port) + "/";
}

std::string CTransparentWnd::FreeDiskText() {
    // What the user may write there, as the capture page and df show it.
    std::uint64_t freeBytes = 0, totalBytes = 0;
    // Gives "*" when the drive query fails. Otherwise it gives whole mebibytes, rounded down:
    // 1,610,612,736 free bytes give "1536".
    if (!platform::DriveSpace(GetWebRoot(), freeBytes, totalBytes))
        return "*";
    return std::to_string(freeBytes / 1024 / 1024);
}

BOOL CTransparentWnd::PHPGetStillnessCapture(const std::string& user, const std::string& address,
                                             BOOL consoleChannel, std::string& reply) {
    // If the group check fails, reply is left as it was and the page gets FALSE.
    if (!BeginGroupRequest(*this, user, address, consoleChannel))
        return FALSE;
    // The fields are OnOff, Interval, URL, an always empty SaveViewpointPictureOnly, DiskLeftLimit
    // and FreeDisk, each led by "&".
    reply = std::string("&OnOff=") + (GetDWord("Capture\\Stillness\\Capture") ? "on" : "off") +
            "&Interval=" + std::to_string(GetDWord("Capture\\Stillness\\TimeInterval")) +
            "&URL=" + PublishedUrl() + "&SaveViewpointPictureOnly=&DiskLeftLimit=" +
            std::to_string(GetDWord("Capture\\FreeDiskSpaceLimit")) + "&FreeDisk=" + FreeDiskText();
    return TRUE;
}

BOOL CTransparentWnd::PHPSetStillnessCapture(const std::string& user, const std::string& address,
                                             BOOL consoleChannel, const std::string& onOff,
                                             const std::string& interval, const std::string& limit) {
    if (!BeginGroupRequest(*this, user, address, consoleChannel))
        return FALSE;
    SetDWord("Capture\\Stillness\\TimeInterval", static_cast<DWORD>(AtoiSigned(interval)));
    SetDWord("Capture\\FreeDiskSpaceLimit", static_cast<DWORD>(AtoiSigned(limit)));
    // This is a substring test, so "on" anywhere in the value turns capture on; "off" holds no
    // "on", so it turns capture off.
    SetDWord("Capture\\Stillness\\Capture", onOff.find("on") != std::string::npos ? 1 : 0);
    return TRUE;
}

BOOL CTransparentWnd::PHPGetMotionCapture(const std::string& user, const std::string& address,
                                          BOOL consoleChannel, std::string& reply) {
    if (!BeginGroupRequest(*this, user, address, consoleChannel))
        return FALSE;
    const DWORD mode = GetDWord("Tracking\\TrackingMode");
    reply = std::string("&OnOff=") + (GetDWord("Capture\\Motion\\Capture") ? "on" : "off") +
            "&Interval=" + std::to_string(GetDWord("Capture\\Motion\\FrameRate")) + "&URL=" + PublishedUrl() +
            "&SaveViewpointPictureOnly=&DiskLeftLimit=" +
            std::to_string(GetDWord("Capture\\FreeDiskSpaceLimit")) + "&FreeDisk=" + FreeDiskText() +
            "&TrackMotion=" + ((mode & 2) && (mode & 4) ? "yes" : "no") +
            "&Sensitivity=" + std::to_string(GetDWord("Tracking\\DetectionThreshold"));
    return TRUE;
}

BOOL CTransparentWnd::PHPSetMotionCapture(const std::string& user, const std::string& address,
                                          BOOL consoleChannel, const std::string& onOff,
                                          const std::string& frameRate, const std::string& sensitivity,
                                          const std::string& limit) {
    if (!BeginGroupRequest(*this, user, address, consoleChannel))
        return FALSE;
    SetDWord("Capture\\Motion\\FrameRate", static_cast<DWORD>(AtoiSigned(frameRate)));
    SetDWord("Tracking\\DetectionThreshold", static_cast<DWORD>(AtoiSigned(sensitivity)));
    SetDWord("Capture\\FreeDiskSpaceLimit", static_cast<DWORD>(AtoiSigned(limit)));
    SetDWord("Capture\\Motion\\Capture", onOff.find("on") != std::string::npos ? 1 : 0);
    // "tmt" writes mode 6, the value the get side reports as TrackMotion=yes. Tracking is stopped
    // before the write and started again after it, so it restarts under the new mode.
    if (onOff.find("tmt") != std::string::npos) {
        m_features->EnableTracking(0);
        SetDWord("Tracking\\TrackingMode", 6);
        m_features->EnableTracking(1);
    }
    return TRUE;
}

BOOL CTransparentWnd::PHPQueryArchive(const std::string& user, const std::string& address,
                                      BOOL consoleChannel, const std::string& period, const std::string& end,
                                      const std::string& last) {
    std::string group;
    // The gate lets both admin and track groups through, but a caller whose group comes back as
    // "track" is still refused here. In practice that leaves the archive query to the
    // administrator.
    if (!BeginGroupRequest(*this, user, address, consoleChannel, kGroupAdmin | kGroupTrack, &group) ||
        group == "track")
        return FALSE;
    // With last set to "yes", period and end are ignored and the query runs with both empty.
    return last == "yes" ? QueryArchive("", "") : QueryArchive(period, end);
}

BOOL CTransparentWnd::QueryArchive(const std::string& period, const std::string& end) {
    return m_archiveQuery->QueryArchive(period, end);
}

int CTransparentWnd::HTTPSurveillanceImage(std::vector<BYTE>& frame, const std::string& folder, int number,
                                           const std::string& user, const std::string& address,
                                           const std::string& session, BOOL consoleChannel) {
    // The archive is the administrator's, as the query that lists it.
    RemoteRequest request;
    request.user = user;
    request.client = address;
    request.consoleChannel = consoleChannel;
    // The request keeps the caller's session by address, so it is valid only for the length of
    // this call.
    request.session = &session;
    request.groups = kGroupAdmin;
    std::string group;
    // A negative result from the login check gives -1 without touching frame. Otherwise the result
    // is the archive reader's own.
    if (BeginRemoteRequest(*this, request, group) < 0)
        return -1;
    return m_archiveQuery->ReadArchivedFrame(frame, folder, number);
}
