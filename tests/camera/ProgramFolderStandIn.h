#pragma once
// The camera starts the player and the crossbar tool from its program's folder: a case that needs to
// see those starts runs again from a folder where the player stand-in takes their name, and reads
// what the stand-in recorded.

#include "platform/Process.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvanta::test {

inline std::vector<std::string> SplitStandInLine(const std::string& line, char by) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, by);)
        parts.push_back(part);
    return parts;
}

// A record of the stand-in's log ("<name it was started by>.log"): its argv, working folder and
// descriptors.
struct PlayerStart {
    std::vector<std::string> argv;
    std::string cwd;
    std::vector<std::string> fds;
};

inline std::vector<PlayerStart> PlayerStarts(const std::string& program = "replayo") {
    std::vector<PlayerStart> starts;
    std::ifstream file(DataRoot() + "/" + program + ".log", std::ios::binary);
    std::stringstream in;
    in << file.rdbuf();
    for (std::string line; std::getline(in, line);) {
        auto parts = SplitStandInLine(line, '\t');
        if (parts.empty())
            continue;
        if (parts[0] == "argv")
            starts.push_back({{parts.begin() + 1, parts.end()}, {}, {}});
        else if (parts[0] == "cwd" && !starts.empty())
            starts.back().cwd = parts.size() > 1 ? parts[1] : "";
        else if (parts[0] == "fds" && !starts.empty())
            starts.back().fds = {parts.begin() + 1, parts.end()};
    }
    return starts;
}

// The camera starts the player and the crossbar tool from the running program's folder. So that the
// stand-in takes their place, a case runs again in a second process started from a folder of its own
// that holds a link to this program, the helpers and the stand-in under the name given. True in that
// second run (the case goes on there); the first run waits for it and checks that it passed.
inline bool InProgramFolderWithStandIn(const std::string& name) {
    constexpr const char* kSecondRun = "CORVANTA_PROGRAM_FOLDER_RUN";
    if (std::getenv(kSecondRun))
        return true;
    const std::string folder = DataRoot() + "/program";
    std::filesystem::create_directories(folder);
    auto place = [&](const std::string& from, const std::string& name) {
        std::error_code error;
        std::filesystem::create_hard_link(from, folder + "/" + name, error);
        if (error)
            std::filesystem::copy_file(from, folder + "/" + name, error);
        EXPECT_FALSE(error) << from << ": " << error.message();
    };
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    place(self.string(), self.filename().string());
    place(HelperPath("tiltrax-service"), "tiltrax-service");
    place(HelperPath("corvanta-reg"), "corvanta-reg");
    place(HelperPath("player-stand-in"), name);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    setenv(kSecondRun, "1", 1);
    platform::CProcess run;
    const bool started =
        run.Start({folder + "/" + self.filename().string(),
                   std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    unsetenv(kSecondRun);
    EXPECT_TRUE(started) << run.ErrorText();
    if (started) {
        EXPECT_TRUE(WaitFor([&] { return run.Wait(0) == WAIT_OBJECT_0; }, 150000));
        EXPECT_EQ(run.ExitCode(), 0u);
    }
    return false;
}

} // namespace corvanta::test
