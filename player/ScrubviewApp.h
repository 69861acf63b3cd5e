#pragma once
// CScrubviewApp: the player's start-up. It reads the command line, keeps one player per named
// instance, passes the rights gate of the panel when the panel protects the player, and runs the main
// dialog until it closes.
//
// Command line: "-instance" NAME (the instance's mutex, its name cut to 260 characters, and its
// registered message), "-hwnd" WINDOW (the panel window asked for rights), "-path", "-date", "-time",
// "-duration" (read by the search bar). The camera starts the player with an argument list, so no
// double quotes are left to look for: the gate asks for an argument instead.

#include "player/CommandLineOptions.h"
#include "player/PlayerParts.h"

#include "platform/NamedMutex.h"

#include <string>

class CScrubviewApp {
public:
    static constexpr const char* kSettingsKey = "SOFTWARE\\Corvanta\\Gridvue\\Settings";
    static constexpr const char* kProtectValue = "ProtectReplayo";
    static constexpr const char* kRightsGroup = "track";
    // The longest wait for the panel's first answer to the request.
    static constexpr UINT kRightsReplyWaitMs = 10000;

    // FALSE always: the process ends when the dialog closes or start-up refuses to go on.
    BOOL InitInstance(int argc, const char* const* argv, PlayerParts parts = {});

    // Whether the panel protects the player: "ProtectReplayo" a REG_DWORD that is not 0.
    static bool GateIsOn();
    // The requester's side of the rights handshake: TRUE when the panel granted.
    static BOOL RequestRights(HWND window);

    // The parsed command line (the search bar reads its first choices there).
    const CCommandLineOptions& Options() const { return m_options; }

private:
    CCommandLineOptions m_options;
    platform::CNamedMutex m_instance;
};
