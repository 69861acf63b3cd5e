#pragma once
// Registration of the update checker as the COM class "Updivo.Updivo".
//
// RegServer writes the session bus's activation file, $XDG_DATA_HOME/dbus-1/services/
// com.corvanta.Updivo.service (XDG_DATA_HOME defaults to ~/.local/share), whose Exec line starts
// this executable by its absolute path as the server: "<env> CORVANTA_HOME=<data root> <path>
// -Embedding", so the activated server works in the registering user's data root. It also writes
// the class's keys under HKEY_CLASSES_ROOT (AppID, the two ProgIDs and the class key with
// LocalServer32 = the executable's path), the class key removed and written whole.
// UnregServer removes the file and those keys; the AppID and CLSID parents stay.
// The type library is the object's introspection data on the bus; it has no keys.

#include <string>

namespace updivo {

inline constexpr const char* kClsid = "{42980293-35F0-489C-A9DB-C458A288F1F4}";
inline constexpr const char* kAppId = "{8394E5B2-CD84-480C-9A29-CAD74112D50B}";
inline constexpr const char* kLibId = "{FA857C9A-5D71-4B26-9F6A-00AE6914E26C}";

// The running executable's absolute path.
std::string SelfPath();
std::string ServiceFilePath();
std::string ServiceFileText(const std::string& envProgram, const std::string& dataRoot,
                            const std::string& exePath);

// 0 on success, 1 when a file or a key could not be written (or removed).
int RegisterServer(const std::string& exePath);
int UnregisterServer();

} // namespace updivo
