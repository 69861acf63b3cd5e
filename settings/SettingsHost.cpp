#include "settings/SettingsHost.h"

#include "platform/Messages.h"

LRESULT SendCameraFinish(ISettingsHost& host, WPARAM open, LPARAM keep) {
    UINT message = platform::RegisterWindowMessage("CAMERA_FINISH");
    if (message == 0)
        return 1;
    return platform::SendMessage(host.GetMainWindowId(), message, open, keep);
}
