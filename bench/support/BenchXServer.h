#pragma once
// The X server a camera benchmark draws to, as a user's camera does: the one $DISPLAY names, or an
// Xvfb the benchmark starts itself when there is none. Either way the benchmark and every program it
// starts use Qt's X11 platform (QT_QPA_PLATFORM=xcb, also where the environment said "offscreen"), so
// the camera's frames are painted on an X server and their cost is measured with them.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace corvanta::bench {

class XServer {
public:
    // Starts Xvfb when $DISPLAY is empty and waits up to 20 s for it to name its display.
    XServer() {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const char* display = std::getenv("DISPLAY");
        if (display && *display) {
            m_display = display;
            return;
        }
        int ends[2];
        if (pipe(ends) != 0)
            return;
        fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(ends[1]);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x1024x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(ends[0]);
            return;
        }
        // The server writes its display number and a new line once it accepts connections.
        std::string number;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd wait{ends[0], POLLIN, 0};
            if (poll(&wait, 1, 200) <= 0)
                continue;
            char block[16];
            const ssize_t n = read(ends[0], block, sizeof block);
            if (n <= 0)
                break;
            number.append(block, static_cast<std::size_t>(n));
        }
        close(ends[0]);
        if (number.find('\n') == std::string::npos) {
            Stop();
            return;
        }
        m_display = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", m_display.c_str(), 1);
    }
    // Ends the Xvfb it started: terminated, then killed; at most 10 s.
    ~XServer() { Stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return !m_display.empty(); }
    std::string Describe() const {
        if (!Ok())
            return "no X server (Xvfb could not be started)";
        return "the X server at DISPLAY=" + m_display +
               (m_pid > 0 ? " (an Xvfb this benchmark started)" : " (given by the environment)");
    }

private:
    void Stop() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

    std::string m_display;
    pid_t m_pid = 0;
};

} // namespace corvanta::bench
