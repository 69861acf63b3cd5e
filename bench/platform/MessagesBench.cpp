// Window messages between processes against a plain Unix seqpacket socket between two processes, in
// the same run: the round trip of one SendMessage against a ping-pong, and the throughput of
// PostMessage (a batch ended by one send) against a stream of frames ended by one ping-pong.
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchRatio.h"
#include "platform/MessageWindow.h"
#include "tests/platform/WinPeer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kBatch = 1000;
constexpr std::size_t kFrameBytes = 56; // a message frame's header

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_messages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The winpeer helper (built beside the benchmarks) in another process, with its window.
struct Peer {
    QProcess process;
    HWND window = 0;

    bool Start() {
        App();
        const std::string dir = corvanta::bench::ProgramFolder();
        if (dir.empty())
            return false;
        process.start(QString::fromStdString(dir + "/winpeer"), {});
        if (!process.waitForStarted(10000))
            return false;
        while (process.canReadLine() || process.waitForReadyRead(10000)) {
            std::string line = process.readLine().trimmed().toStdString();
            if (line.rfind("window ", 0) == 0) {
                window = std::stoi(line.substr(7));
                return true;
            }
        }
        return false;
    }
    ~Peer() {
        process.closeWriteChannel();
        process.waitForFinished(5000);
    }
};

// The reference: a plain seqpacket socket pair between this process and a forked child, frames of
// the same size as a message's. The child answers each frame that asks for it ('?' first) with one of
// its own and reads the others.
struct SocketPeer {
    int fd = -1;
    pid_t child = -1;

    bool Start() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            close(pair[0]);
            char frame[kFrameBytes];
            ssize_t n;
            while ((n = recv(pair[1], frame, sizeof frame, 0)) > 0)
                if (frame[0] == '?' && send(pair[1], frame, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
                    break;
            _exit(0);
        }
        close(pair[1]);
        fd = pair[0];
        return true;
    }
    bool Ask() {
        char frame[kFrameBytes] = {'?'};
        return send(fd, frame, sizeof frame, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof frame) &&
               recv(fd, frame, sizeof frame, 0) == static_cast<ssize_t>(sizeof frame);
    }
    bool Tell() {
        char frame[kFrameBytes] = {'!'};
        return send(fd, frame, sizeof frame, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof frame);
    }
    ~SocketPeer() {
        if (fd >= 0)
            close(fd);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
};

void BM_SendMessageAcrossProcesses(benchmark::State& state) {
    Peer peer;
    if (!peer.Start()) {
        state.SkipWithError("winpeer (built beside the benchmarks) is missing");
        return;
    }
    WPARAM i = 0;
    for (auto _ : state) {
        LRESULT r = platform::SendMessage(peer.window, winpeer::kEcho, i, 0);
        if (r != static_cast<LRESULT>(i + 1)) {
            state.SkipWithError("wrong reply");
            break;
        }
        ++i;
    }
}

void BM_SocketPingPongAcrossProcesses(benchmark::State& state) {
    SocketPeer peer;
    if (!peer.Start()) {
        state.SkipWithError("no socket pair");
        return;
    }
    for (auto _ : state)
        if (!peer.Ask()) {
            state.SkipWithError("peer gone");
            break;
        }
}

void BM_PostMessageAcrossProcesses(benchmark::State& state) {
    Peer peer;
    if (!peer.Start()) {
        state.SkipWithError("winpeer (built beside the benchmarks) is missing");
        return;
    }
    LRESULT sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            platform::PostMessage(peer.window, winpeer::kSequence, static_cast<WPARAM>(sent++), 0);
        // Sent messages overtake posted ones: ask until the last post has been handled.
        LRESULT seen;
        while ((seen = platform::SendMessage(peer.window, winpeer::kCount, 0, 0)) >= 0 && seen < sent) {
        }
        if (seen != sent) {
            state.SkipWithError("posts lost or out of order");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_SocketStreamAcrossProcesses(benchmark::State& state) {
    SocketPeer peer;
    if (!peer.Start()) {
        state.SkipWithError("no socket pair");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            peer.Tell();
        // As the posts end with a send: the last frame asks for an answer.
        if (!peer.Ask()) {
            state.SkipWithError("peer gone");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(BM_SendMessageAcrossProcesses)->UseRealTime();
BENCHMARK(BM_SocketPingPongAcrossProcesses)->UseRealTime();
BENCHMARK(BM_PostMessageAcrossProcesses)->UseRealTime();
BENCHMARK(BM_SocketStreamAcrossProcesses)->UseRealTime();
CORVANTA_BENCH_RATIO(BM_SendMessageAcrossProcesses, BM_SocketPingPongAcrossProcesses);
CORVANTA_BENCH_RATIO(BM_PostMessageAcrossProcesses, BM_SocketStreamAcrossProcesses);
