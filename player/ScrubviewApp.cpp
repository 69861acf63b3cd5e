/*
 * Starts the player. It parses the command line, takes the named instance's mutex, runs the rights
 * handshake when the machine setting protects the player, and then runs the main dialog modally
 * until it closes.
 */
#include "player/ScrubviewApp.h"

#include "common/RightsRequest.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "player/ScrubviewDlg.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// Returns false when the key or the value is missing. Any nonzero value of exactly four bytes with
// the DWORD type turns the gate on.
bool CScrubviewApp::GateIsOn() {
    platform::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSettingsKey) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, value = 0, size = sizeof value;
    if (key.QueryValue(kProtectValue, &type, &value, &size) != ERROR_SUCCESS)
        return false;
    return type == REG_DWORD && size == sizeof value && value != 0;
}

BOOL CScrubviewApp::RequestRights(HWND window) {
    RightsRequest request;
    request.to = window;
    request.text = kRightsGroup;
    request.caption = "Replayo";
    request.replyWaitMs = kRightsReplyWaitMs;
    return ::RequestRights(request);
}

BOOL CScrubviewApp::InitInstance(int argc, const char* const* argv, PlayerParts parts) {
    m_options.Parse(argc, argv);
    const std::string instance = m_options.GetValue("-instance", 0, "");
    if (!instance.empty()) {
        // Start-up stops when the mutex cannot be created or already existed, which means another
        // process holds that instance name.
        const LONG created = m_instance.Create(instance.substr(0, 260));
        if (created != ERROR_SUCCESS || m_instance.Existed())
            return FALSE;
    }
    if (GateIsOn()) {
        // With the gate on, at least one argument is required.
        if (argc < 2) {
            platform::MessageBox(0, "Please start Surveillance Player from Gridvue.", "Error",
                                 MB_OK | MB_ICONERROR);
            return FALSE;
        }
        // "-hwnd" must be a whole decimal number with nothing after it, within the int range.
        const std::string text = m_options.GetValue("-hwnd", 0, "0");
        errno = 0;
        char* end = nullptr;
        const long window = std::strtol(text.c_str(), &end, 10);
        const bool valid = m_options.Count() > 0 && errno == 0 && end && *end == '\0' && window >= INT_MIN &&
                           window <= INT_MAX;
        if (!valid || !RequestRights(static_cast<HWND>(window)))
            return FALSE;
    }
    CScrubviewDlg dialog(instance, std::move(parts));
    dialog.exec();
    // Returns FALSE even after the dialog closes normally.
    return FALSE;
}
