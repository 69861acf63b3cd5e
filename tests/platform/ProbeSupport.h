#pragma once
// Helpers of the named-object tests: a shmprobe process driven command by command, timing bounds
// and a listing of the files under a folder.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

namespace corvanta::test {

// Timed waits end within this much after their time; more under the sanitizers (CI has 2 cores).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::milliseconds kLate{250};
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr std::chrono::milliseconds kLate{250};
#else
inline constexpr std::chrono::milliseconds kLate{50};
#endif
#else
inline constexpr std::chrono::milliseconds kLate{50};
#endif

inline std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A shmprobe process: Ask sends one command and returns its answer; Send and Answer split that for
// commands that block (waits), so several probes can wait at once.
class Probe {
public:
    Probe() { EXPECT_TRUE(m_child.Start({HelperPath("shmprobe")})); }
    std::string Ask(const std::string& command) {
        Send(command);
        return Answer();
    }
    void Send(const std::string& command) { EXPECT_TRUE(m_child.WriteLine(command)); }
    std::string Answer(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return m_child.ReadLine(timeout).value_or("<no answer>");
    }
    int Pid() const { return m_child.Pid(); }
    // SIGKILL, and waits until the process is gone.
    void Kill() {
        m_child.Kill(9);
        m_child.Wait();
    }

private:
    ChildProcess m_child;
};

// Every path under root, relative to it.
inline std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        files.insert(std::filesystem::relative(entry.path(), root).string());
    return files;
}

} // namespace corvanta::test
