#include "panel/Administrator.h"

#include "common/Clock.h"
#include "platform/DataRoot.h"
#include "platform/Process.h"
#include "platform/VersionResource.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// pkexec replaces itself with the program once the system agreed: until then its command line
// (or its interpreter's, for a script standing in for it) still names pkexec.
bool StillInPkexec(std::int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t at = 0; at < text.size() && args.size() < 2;) {
        const auto end = text.find('\0', at);
        args.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // An ended process (a zombie) has no command line: its exit code tells.
    if (args.empty())
        return true;
    for (const auto& arg : args)
        if (BaseName(arg) == "pkexec")
            return true;
    return false;
}

} // namespace

BOOL IsWindowsNT() {
    return TRUE;
}

BOOL IsUserAdministrator() {
    if (geteuid() == 0)
        return TRUE;
    struct stat st {};
    if (stat(platform::DataRootPath().c_str(), &st) != 0)
        return TRUE;
    return st.st_uid == geteuid() ? TRUE : FALSE;
}

int RelaunchAsUser(const std::string&, const std::string&, const std::string& extra) {
    const std::string program = platform::CurrentExecutablePath();
    if (program.empty())
        return 5;
    // pkexec runs a program by its full path, with a clean environment: env hands on what it needs.
    std::vector<std::string> argv{"pkexec", "/usr/bin/env"};
    for (const char* name : {"CORVANTA_HOME", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            argv.push_back(std::string(name) + "=" + value);
    argv.push_back(program);
    if (!extra.empty())
        argv.push_back(extra);

    platform::CProcess process;
    if (!process.Start(argv))
        return 5;
    const std::int64_t deadline = TheClock().MonotonicMs() + kRelaunchWaitMs;
    QEventLoop loop;
    QTimer poll;
    bool ran = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (process.Wait(0) == WAIT_OBJECT_0) {
            const DWORD code = process.ExitCode();
            ran = code != 126 && code != 127;
            loop.quit();
        } else if (!StillInPkexec(process.Pid()) && process.Wait(0) != WAIT_OBJECT_0) {
            ran = true;
            loop.quit();
        } else if (TheClock().MonotonicMs() >= deadline) {
            process.Terminate(127);
            loop.quit();
        }
    });
    poll.start(50);
    loop.exec();
    // A program that runs goes on without us; the object lets it go.
    process.Close();
    return ran ? 0 : 5;
}
