#include "platform/DataRoot.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace platform {

bool MakeDirs(const std::string& path, unsigned mode) {
    if (path.empty())
        return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        MakeDirs(path.substr(0, slash), mode);
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

std::string DataRoot() {
    std::string root;
    if (const char* home = std::getenv("CORVANTA_HOME"); home && *home)
        root = home;
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        root = std::string(xdg) + "/corvanta";
    else if (const char* h = std::getenv("HOME"); h && *h)
        root = std::string(h) + "/.local/share/corvanta";
    else
        root = "/tmp/corvanta";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    MakeDirs(root);
    return root;
}

std::string RuntimeDir() {
    std::string dir = DataRoot() + "/run";
    MakeDirs(dir);
    chmod(dir.c_str(), 0700);
    return dir;
}

} // namespace platform
