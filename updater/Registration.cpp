/*
 * Registers and unregisters the update checker as a bus-activated COM server. RegisterServer first
 * writes the activation file, whose Exec line is built from tokens quoted by ExecToken, with the
 * env program found on PATH. It then writes the class's keys inside one registry batch that is
 * committed only when every key succeeded. UnregisterServer deletes the file and removes five keys
 * in a batch. Both return 0 or 1.
 */
#include "updater/Registration.h"

#include "platform/DataRoot.h"
#include "platform/PrivateFile.h"
#include "platform/Registry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updivo {

namespace {

// A token of the Exec line: the bus splits it as a shell would, so anything but plain characters
// goes in single quotes.
std::string ExecToken(const std::string& text) {
    // An empty token is not plain, so it becomes '' and still counts as an argument.
    // "/usr/bin/env" passes as it is, a b becomes 'a b', and it's becomes 'it'\''s'.
    bool plain = !text.empty();
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view("_/.,:=+-@").find(c) != std::string_view::npos;
        plain = plain && ok;
    }
    if (plain)
        return text;
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Returns the first absolute PATH entry that holds an executable env. Empty and relative entries
// are skipped, and an unset or empty PATH means "/usr/bin:/bin". When nothing matches,
// /usr/bin/env is returned. With "/bin:", the empty final entry is reached and skipped before the
// loop ends.
std::string EnvProgram() {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = dir + "/env";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "/usr/bin/env";
}

LONG SetText(platform::CRegKey& key, const char* name, const std::string& text) {
    // The terminating NUL is stored and counted in the size.
    std::string data = text + '\0';
    return key.SetValue(name, REG_SZ, data.data(), data.size());
}

// Creates the key below HKCR with its default value (none when defaultText is null).
LONG MakeKey(const std::string& path, const char* defaultText, platform::CRegKey* out = nullptr) {
    platform::CRegKey key;
    LONG result = key.Create(HKEY_CLASSES_ROOT, path);
    if (result == ERROR_SUCCESS && defaultText)
        result = SetText(key, "", defaultText);
    if (out)
        *out = std::move(key);
    return result;
}

LONG RemoveKey(const std::string& path) {
    platform::CRegKey root;
    LONG result = root.Open(HKEY_CLASSES_ROOT, "", KEY_ALL_ACCESS);
    if (result != ERROR_SUCCESS)
        return result;
    result = root.DeleteTree(path);
    // A missing key counts as removed, so unregistering twice succeeds, and so does the removal
    // before a first write.
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

// Each step runs only while every earlier one succeeded, so the first error code is returned and
// nothing after it is written. The caller's batch is then not committed.
LONG WriteKeys(const std::string& exePath) {
    const std::string clsidKey = std::string("CLSID\\") + kClsid;
    LONG r = MakeKey(std::string("AppID\\") + kAppId, "Updivo");
    platform::CRegKey exe;
    if (r == ERROR_SUCCESS)
        r = MakeKey("AppID\\Updivo.EXE", nullptr, &exe);
    if (r == ERROR_SUCCESS)
        r = SetText(exe, "AppID", kAppId);
    for (const char* progId : {"Updivo.Updivo.1", "Updivo.Updivo"}) {
        if (r == ERROR_SUCCESS)
            r = MakeKey(progId, "Updivo Class");
        if (r == ERROR_SUCCESS)
            r = MakeKey(std::string(progId) + "\\CLSID", kClsid);
    }
    if (r == ERROR_SUCCESS)
        r = MakeKey("Updivo.Updivo\\CurVer", "Updivo.Updivo.1");
    // The class key is written whole, whatever was there.
    if (r == ERROR_SUCCESS)
        r = RemoveKey(clsidKey);
    platform::CRegKey cls;
    if (r == ERROR_SUCCESS)
        r = MakeKey(clsidKey, "Updivo Class", &cls);
    if (r == ERROR_SUCCESS)
        r = SetText(cls, "AppID", kAppId);
    const std::pair<const char*, std::string> subKeys[] = {{"ProgID", "Updivo.Updivo.1"},
                                                           {"VersionIndependentProgID", "Updivo.Updivo"},
                                                           {"LocalServer32", exePath},
                                                           {"TypeLib", kLibId}};
    for (const auto& [name, value] : subKeys)
        if (r == ERROR_SUCCESS)
            r = MakeKey(clsidKey + "\\" + name, value.c_str());
    if (r == ERROR_SUCCESS)
        r = MakeKey(clsidKey + "\\Programmable", nullptr);
    return r;
}

} // namespace

std::string SelfPath() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminator, so its count bounds the string; a failure gives an empty
    // string.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string ServiceFilePath() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is absolute. Otherwise HOME is used, and an unset HOME
    // gives "//.local/share".
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/") + "/.local/share";
    }
    return base + "/dbus-1/services/com.corvanta.Updivo.service";
}

std::string ServiceFileText(const std::string& envProgram, const std::string& dataRoot,
                            const std::string& exePath) {
    return "[D-BUS Service]\nName=com.corvanta.Updivo\nExec=" + ExecToken(envProgram) + " " +
           ExecToken("CORVANTA_HOME=" + dataRoot) + " " + ExecToken(exePath) + " -Embedding\n";
}

int RegisterServer(const std::string& exePath) {
    // A relative or empty path returns 1 before anything is written.
    if (exePath.empty() || exePath.front() != '/')
        return 1;
    std::string file = ServiceFilePath();
    std::string folder = file.substr(0, file.find_last_of('/'));
    // The services folder is made with mode 0700 and the file is replaced atomically with mode
    // 0600. When the keys then fail, the file written here stays.
    if (!platform::MakeDirs(folder, 0700) ||
        !platform::ReplaceFileAtomically(file, ServiceFileText(EnvProgram(), platform::DataRoot(), exePath),
                                         0600))
        return 1;
    platform::CRegBatch batch;
    if (batch.Begin() != ERROR_SUCCESS || WriteKeys(exePath) != ERROR_SUCCESS ||
        batch.Commit() != ERROR_SUCCESS)
        return 1;
    return 0;
}

int UnregisterServer() {
    int result = 0;
    // A file that is already gone (ENOENT) is not a failure. The keys are removed either way, and
    // any key failure makes the result 1.
    if (unlink(ServiceFilePath().c_str()) != 0 && errno != ENOENT)
        result = 1;
    platform::CRegBatch batch;
    LONG r = batch.Begin();
    for (const std::string& key :
         {std::string("AppID\\") + kAppId, std::string("AppID\\Updivo.EXE"), std::string("Updivo.Updivo.1"),
          std::string("Updivo.Updivo"), std::string("CLSID\\") + kClsid})
        if (r == ERROR_SUCCESS)
            r = RemoveKey(key);
    if (r == ERROR_SUCCESS)
        r = batch.Commit();
    return r == ERROR_SUCCESS ? result : 1;
}

} // namespace updivo
