#pragma once
// Where a benchmark draws. A bench that starts a camera or a window a user would see draws to an X
// server, as the suite does for a user, and never on Qt's offscreen platform (which draws nowhere
// and makes a camera look cheaper than it is): it names CORVANTA_BENCH_UNDER_X once at namespace
// scope. Before main runs, a process without a display starts itself again under
// `xvfb-run -a` (its own Xvfb and authority, gone with the run); with a display (a desktop, or the
// caller's xvfb-run) it stays. QT_QPA_PLATFORM becomes xcb for the bench and every program it
// starts, whatever the caller's environment said. A bench that draws nothing names
// CORVANTA_BENCH_DRAWS_NOTHING("why") instead. Either prints one "display:" line before the results.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvanta::bench {

// Set in the environment of the run xvfb-run starts, so that it never starts another.
inline constexpr const char* kUnderXvfbVariable = "CORVANTA_BENCH_OWN_XVFB";

inline bool UnderXServer(const char* what) {
    const char* display = std::getenv("DISPLAY");
    const bool own = std::getenv(kUnderXvfbVariable) != nullptr;
    if ((!display || !*display) && !own) {
        // The same arguments again, read back from the kernel: static initialisers see no argv.
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = all.find('\0', at);
            args.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? all.size() : end + 1;
        }
        for (const std::string& a : args)
            if (a == "--benchmark_list_tests" || a == "--benchmark_list_tests=true" || a == "--help")
                return true; // lists or explains, runs nothing
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0 && !args.empty()) {
            self[n] = '\0';
            std::vector<std::string> command = {"xvfb-run", "-a", "-s",
                                                "-screen 0 1280x1024x24 -nolisten tcp", self};
            command.insert(command.end(), args.begin() + 1, args.end());
            std::vector<char*> argv;
            for (std::string& c : command)
                argv.push_back(c.data());
            argv.push_back(nullptr);
            ::setenv(kUnderXvfbVariable, "1", 1);
            // Without a session bus libdbus would start one for the Xvfb (X11 autolaunch) that
            // outlives it: an address that answers nothing instead.
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvanta-no-bus", 0);
            std::fflush(nullptr);
            ::execvp("xvfb-run", argv.data());
            std::fprintf(stderr, "display: cannot start xvfb-run: %s\n", std::strerror(errno));
        }
        std::exit(2);
    }
    if (!display || !*display) {
        std::fprintf(stderr, "display: xvfb-run gave no DISPLAY\n");
        std::exit(2);
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::printf("display: %s, %s; Qt platform xcb (%s)\n", display,
                own ? "an Xvfb of this run (xvfb-run -a)" : "the caller's X server", what);
    std::fflush(stdout);
    return true;
}

inline bool DrawsNothing(const char* why) {
    std::printf("display: none needed (%s)\n", why);
    std::fflush(stdout);
    return true;
}

} // namespace corvanta::bench

#define CORVANTA_BENCH_XSERVER_CONCAT2(a, b) a##b
#define CORVANTA_BENCH_XSERVER_CONCAT(a, b) CORVANTA_BENCH_XSERVER_CONCAT2(a, b)
// what: what the bench shows there ("the panel's window", "gridvue and its cameras' windows").
#define CORVANTA_BENCH_UNDER_X(what)                                                                         \
    static const bool CORVANTA_BENCH_XSERVER_CONCAT(corvantaUnderX_, __LINE__) =                             \
        ::corvanta::bench::UnderXServer(what)
#define CORVANTA_BENCH_DRAWS_NOTHING(why)                                                                    \
    static const bool CORVANTA_BENCH_XSERVER_CONCAT(corvantaDrawsNothing_, __LINE__) =                       \
        ::corvanta::bench::DrawsNothing(why)
