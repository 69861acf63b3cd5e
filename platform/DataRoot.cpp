#include "platform/DataRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex g_mutex;
// Folders found sound, so that the check costs one stat per folder and process. A folder once
// checked stays sound: replacing it needs write access to its parent, which was checked first.
std::set<std::string>* g_checked = new std::set<std::string>;
std::string* g_problem = new std::string;
// Roots this process has used. One that is gone was removed under the process (a test's root after
// the test): it is never made again, so nothing that still runs brings it back.
std::mutex g_usedLock;
std::set<std::string>* g_used = new std::set<std::string>;

bool WasUsed(const std::string& path) {
    std::lock_guard lock(g_usedLock);
    return g_used->count(path) != 0;
}

void MarkUsed(const std::string& root) {
    std::lock_guard lock(g_usedLock);
    g_used->insert(root);
}

// Makes the folder when missing and checks it. With g_mutex held.
int CheckFolder(const std::string& path) {
    if (g_checked->count(path))
        return 0;
    if (!MakeDirs(path, 0700))
        return errno;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno;
    std::string why;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != geteuid())
        why = "folder " + path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = "folder " + path + " can be written by other users (mode " +
              std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7) +
              std::to_string(st.st_mode & 7) + ")";
    if (!why.empty()) {
        if (*g_problem != why)
            std::fprintf(stderr, "corvanta: refusing %s\n", why.c_str());
        *g_problem = why;
        return EACCES;
    }
    g_checked->insert(path);
    return 0;
}

std::string RootPath() {
    std::string root;
    if (const char* home = std::getenv("CORVANTA_HOME"); home && *home)
        root = home;
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        root = std::string(xdg) + "/corvanta";
    else if (const char* h = std::getenv("HOME"); h && *h)
        root = std::string(h) + "/.local/share/corvanta";
    else
        root = "/tmp/corvanta-" + std::to_string(geteuid()); // one per user: /tmp is everyone's
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

} // namespace

bool MakeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (WasUsed(path)) {
        errno = ENOENT;
        return false;
    }
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash), mode))
        return false;
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

std::string DataRootPath() {
    return RootPath();
}

std::string DataRoot() {
    std::string root = RootPath();
    std::lock_guard lock(g_mutex);
    if (CheckFolder(root) == 0)
        MarkUsed(root);
    return root;
}

std::string PrivateDir(std::string_view relative, int* error) {
    std::string path = RootPath();
    std::lock_guard lock(g_mutex);
    int err = CheckFolder(path);
    if (err == 0)
        MarkUsed(path);
    std::size_t at = 0;
    while (err == 0 && at < relative.size()) {
        std::size_t slash = relative.find('/', at);
        std::string_view name = relative.substr(at, slash == std::string_view::npos ? slash : slash - at);
        if (!name.empty())
            path += "/" + std::string(name);
        err = CheckFolder(path);
        at = slash == std::string_view::npos ? relative.size() : slash + 1;
    }
    if (error)
        *error = err;
    return err == 0 ? path : std::string();
}

std::string RuntimeDir() {
    return PrivateDir("run");
}

std::string DataRootProblem() {
    std::lock_guard lock(g_mutex);
    return *g_problem;
}

} // namespace platform
