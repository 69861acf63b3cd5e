#pragma once
// What the settings pages ask of the camera's main window: its window (the camera page opens and
// closes the camera with the registered message CAMERA_FINISH), a restart of the servers after a
// port change, and the list of capture sizes the camera page offers.

#include "platform/WinTypes.h"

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
};

// Sends CAMERA_FINISH to the host's main window (wParam 1 opens the configured camera afresh, 0
// closes it; lParam 1 keeps the configured device on close, 0 resets it to "NO_CAMERA") and
// returns its answer: 0, or the code of a failed open. Called on the main window's thread, so the
// main window handles it at once.
LRESULT SendCameraFinish(ISettingsHost& host, WPARAM open, LPARAM keep);
