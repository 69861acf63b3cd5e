#pragma once
// camera-host, the panel's stand-in, as a child of the test: it starts lumivue for one camera on the
// synthetic camera with ports of its own, and its output lines are read as they come.

#include "tests/camera/CameraTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace corvanta::test {

// camera-host with one camera; its output lines are kept as they are read.
class Host {
public:
    Host(const std::string& camera, std::vector<std::string> options = {}) : m_camera(camera) {
        PrepareCamera(camera, FreePorts(2));
        options.insert(options.begin(), HelperPath("camera-host"));
        options.push_back(camera);
        EXPECT_TRUE(m_child.Start(options));
        EXPECT_TRUE(
            WaitLine([](const std::string& line) { return line.rfind("started lumivue pid ", 0) == 0; }));
        for (const auto& line : lines)
            if (line.rfind("started lumivue pid ", 0) == 0)
                cameraPid = std::stoi(line.substr(20));
    }

    // Reads lines until one satisfies the test, at most timeout.
    bool WaitLine(const std::function<bool(const std::string&)>& test,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        for (const auto& line : lines)
            if (test(line))
                return true;
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            auto line = m_child.ReadLine(std::chrono::milliseconds(200));
            if (!line)
                continue;
            lines.push_back(*line);
            if (test(*line))
                return true;
        }
        return false;
    }
    bool WaitLine(const std::string& exact, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return WaitLine([&](const std::string& line) { return line == exact; }, timeout);
    }
    std::size_t Count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& line : lines)
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // `camera-host ctl CAMERA ...`: what it printed.
    std::string Ctl(const std::vector<std::string>& words) {
        std::vector<std::string> argv{HelperPath("camera-host"), "ctl", m_camera};
        argv.insert(argv.end(), words.begin(), words.end());
        return RunProgram(argv).out;
    }
    // The camera takes records once its creation is complete: ask with code 6 until it answers.
    bool WaitReady() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (Ctl({"send", "6"}) == "reply 1\n")
                return true;
            WaitLine([](const std::string&) { return false; }, std::chrono::milliseconds(200));
        }
        return false;
    }

    ChildProcess& Child() { return m_child; }
    std::vector<std::string> lines;
    int cameraPid = 0;

private:
    std::string m_camera;
    ChildProcess m_child;
};

} // namespace corvanta::test
