// The crossbar tool without arguments, from its start to its end, on 8 fake cards of which 2 are
// routed, against starting and reaping a program that exits at once (/bin/true): what the tool
// adds to the panel's start-up beyond the cost of any process.
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchRatio.h"
#include "platform/DataRoot.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void UseEightCards() {
    std::string file = platform::DataRoot() + "/bench-cards.txt";
    std::ofstream out(file, std::ios::trunc);
    for (int i = 0; i < 8; ++i) {
        out << "card " << (i == 1 || i == 6 ? "Hauppauge WinTV Capture" : "USB Camera") << "\npath fake:" << i
            << "\ninput camera Composite\ninput camera S-Video\ninput tuner Television\n";
    }
    setenv("CORVANTA_FAKE_V4L2", file.c_str(), 1);
    platform::CRegKey key;
    DWORD none = 0;
    key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Capturio");
    key.SetValue("SyntheticCameras", REG_DWORD, &none, sizeof none);
}

// Starts the program with its output thrown away and waits for its end, at most kRunBoundMs (then it
// is killed); false when it could not run or did not end well in time.
constexpr int kRunBoundMs = 60000;

bool RunToEnd(const std::string& program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{pidFd, POLLIN, 0};
    while (pidFd >= 0 && ::poll(&ended, 1, kRunBoundMs) < 0 && errno == EINTR) {
    }
    if (pidFd >= 0)
        ::close(pidFd);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_InputraEightCards(benchmark::State& state) {
    UseEightCards();
    const std::string inputra = corvanta::bench::ProgramFolder() + "/inputra";
    for (auto _ : state) {
        if (!RunToEnd(inputra)) {
            state.SkipWithError("inputra did not run");
            return;
        }
    }
}

void BM_ProgramThatExitsAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        if (!RunToEnd("/bin/true")) {
            state.SkipWithError("/bin/true did not run");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_InputraEightCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramThatExitsAtOnce)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_InputraEightCards, BM_ProgramThatExitsAtOnce);
