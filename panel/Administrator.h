#pragma once
// Who may run the panel, and its restart with the rights it needs. The panel writes the suite's
// machine-wide settings, which live in the data root: the user who owns that root (or root
// itself) may run it. Anyone else is asked to restart it through pkexec, which asks the system for
// the password; the panel itself never sees one.

#include "platform/WinTypes.h"

#include <string>

// TRUE: not the Windows 9x family (always, here).
BOOL IsWindowsNT();
// TRUE for uid 0 and for the owner of the data root (or when the root does not exist yet: this user
// makes it). Looks at the root without opening or making it.
BOOL IsUserAdministrator();

// How long RelaunchAsUser waits for pkexec to ask for the password and start the program.
inline constexpr unsigned kRelaunchWaitMs = 300000;

// Starts this program again through pkexec (argument list, no shell): the program's own path and,
// when given, the extra arguments; CORVANTA_HOME and the display's variables are handed on, since
// pkexec clears the environment. The user name and password of the dialog are not used: the system
// asks for its own. 0 once the program runs (pkexec has given way to it, or ended with another
// code than 126 or 127); 5 when pkexec is missing, refused (126, 127) or still waiting after
// kRelaunchWaitMs (it is then killed). Waits at most kRelaunchWaitMs, running the event loop.
int RelaunchAsUser(const std::string& user, const std::string& password, const std::string& extra = {});
