/*
 * Helpers over ISettingsHost: sending CAMERA_FINISH to the main window, the capture page's archive
 * size text, and the default DriveSpace, which asks the platform.
 */
#include "settings/SettingsHost.h"

#include "platform/DriveKey.h"
#include "platform/Messages.h"

LRESULT SendCameraFinish(ISettingsHost& host, WPARAM open, LPARAM keep) {
    UINT message = platform::RegisterWindowMessage("CAMERA_FINISH");
    // When the message cannot be registered nothing is sent, and 1 is returned like a failed
    // open's nonzero code.
    if (message == 0)
        return 1;
    return platform::SendMessage(host.GetMainWindowId(), message, open, keep);
}

std::string ArchiveSizeText(ISettingsHost& host) {
    std::uint64_t used = host.GetArchiveSizeMB(1);
    // With 120 MB of motion archive and 30 MB of stillness archive in separate folders this gives
    // "150 MB"; with one folder it gives "120 MB".
    if (!host.IsSameArchiveDirectory())
        used += host.GetArchiveSizeMB(0);
    return std::to_string(static_cast<int>(used)) + " MB";
}

bool ISettingsHost::DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes) {
    return platform::DriveSpace(path, freeBytes, totalBytes);
}
