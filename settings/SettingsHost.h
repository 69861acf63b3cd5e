#pragma once
// What the settings pages ask of the camera's main window: its window (the camera page opens and
// closes the camera with the registered message CAMERA_FINISH), a restart of the servers after a
// port change, and the list of capture sizes the camera page offers.

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// One selectable capture size: what the driver delivers and what the program shows and grabs.
struct SettingsVideoSize {
    int captureWidth = 0;
    int captureHeight = 0;
    int displayWidth = 0;
    int displayHeight = 0;
};

class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;

    // The main window, to which CAMERA_FINISH goes.
    virtual HWND GetMainWindowId() const = 0;
    // Starts or restarts the HTTP server and the command socket.
    virtual void StartServers() = 0;
    // The camera's sizes, largest first.
    virtual std::vector<SettingsVideoSize> GetVideoSizeList() const = 0;
    // The megabytes an image archive takes (1 the motion archive, 0 the stillness archive), and
    // whether both archives are one folder; the capture page shows what they take together.
    virtual std::uint64_t GetArchiveSizeMB(int archive) = 0;
    virtual BOOL IsSameArchiveDirectory() = 0;
};

// The capture page's "%d MB": the motion archive, and the stillness archive unless it is the same
// folder.
std::string ArchiveSizeText(ISettingsHost& host);

// Sends CAMERA_FINISH to the host's main window (wParam 1 opens the configured camera afresh, 0
// closes it; lParam 1 keeps the configured device on close, 0 resets it to "NO_CAMERA") and
// returns its answer: 0, or the code of a failed open. Called on the main window's thread, so the
// main window handles it at once.
LRESULT SendCameraFinish(ISettingsHost& host, WPARAM open, LPARAM keep);
