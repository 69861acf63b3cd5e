#pragma once
// The desktop session's side of the panel's start at logon: an XDG autostart entry
// "corvanta-gridvue-<first 8 hex digits of MD5(data root)>.desktop" in $XDG_CONFIG_HOME/autostart
// ($HOME/.config/autostart without it), so that suites of different data roots keep entries of
// their own. Its Exec line starts the panel of the program's folder with CORVANTA_HOME set to the
// data root, quoted by the desktop entry format's rules.

#include <string>

std::string AutostartEntryPath(const std::string& dataRoot);
// One argument of an Exec line: quoted when it holds a reserved character, then escaped as a
// string value of the file ("%" written "%%").
std::string DesktopExecArgument(const std::string& argument);
// Writes the entry whole (a new file renamed into place); false when it cannot be written or a
// path holds a control character.
bool WriteAutostartEntry(const std::string& dataRoot, const std::string& programFolder, bool minimised);
// Removes the entry; true also when there was none.
bool RemoveAutostartEntry(const std::string& dataRoot);
