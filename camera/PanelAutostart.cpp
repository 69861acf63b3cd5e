/*
 * Turns a data root and the program's folder into the session's autostart entry. The entry's path
 * comes from the config directory and a digest of the data root. Its Exec line is env followed by
 * two quoted arguments, and the whole file is written in one replace. Removal goes by the same
 * path, so the same data root under the same environment always names the same file.
 */
#include "camera/PanelAutostart.h"

#include "common/Helpers.h"
#include "platform/PrivateFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// True for any byte below 0x20 or for DEL. Such a byte in a path would break the entry's line
// structure, as a newline would end the Exec key early.
bool HasControl(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

std::string AutostartEntryPath(const std::string& dataRoot) {
    std::string config;
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME. With neither usable the path is
    // empty, so writing fails and removing succeeds.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    else
        return {};
    return config + "/autostart/corvanta-gridvue-" + Md5HexDigest(dataRoot).substr(0, 8) + ".desktop";
}

std::string DesktopExecArgument(const std::string& argument) {
    static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted = argument;
    if (argument.empty() || argument.find_first_of(kReserved) != std::string::npos) {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += "\"";
    }
    // The Exec value is a string of the file: its backslashes doubled, and "%" is a field code.
    std::string value;
    // Example: 50% holds no reserved character, so it stays unquoted and leaves as 50%%.
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

bool WriteAutostartEntry(const std::string& dataRoot, const std::string& programFolder, bool minimised) {
    const std::string path = AutostartEntryPath(dataRoot);
    // Both paths are checked before any directory is created, so a refused call leaves nothing
    // behind.
    if (path.empty() || HasControl(dataRoot) || HasControl(programFolder))
        return false;
    std::error_code error;
    // The result of this call is not checked here; whether the entry exists is decided by the
    // write below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::string exec = "env " + DesktopExecArgument("CORVANTA_HOME=" + dataRoot) + " " +
                       DesktopExecArgument(programFolder + "gridvue");
    if (minimised)
        exec += " -h";
    const std::string text = "[Desktop Entry]\nType=Application\nName=Gridvue\nExec=" + exec +
                             "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // Read by the session as the user's own; 0644 as a desktop entry is usually made.
    return platform::ReplaceFileAtomically(path, text, 0644);
}

bool RemoveAutostartEntry(const std::string& dataRoot) {
    const std::string path = AutostartEntryPath(dataRoot);
    if (path.empty())
        return true;
    std::error_code error;
    std::filesystem::remove(path, error);
    // Removing a file that does not exist sets no error, so an entry that is already gone counts
    // as removed.
    return !error;
}
