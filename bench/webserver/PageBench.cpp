// A small page run through the server's page bridge, fetched over loopback by 1, 4 and 8 clients at
// once, against the same page run by php-cgi directly (same argument list, same environment, the
// same pipes) by the same number of threads, in the same run. Reports pages/s and the p50/p99
// latency of one page.

#include "bench/support/BenchRatio.h"
#include "bench/webserver/BenchServer.h"
#include "common/Settings.h"
#include "platform/Process.h"
#include "webserver/HttpSvrDoc.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPagesPerIteration = 32;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_webserver_pages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

const std::string& WebRoot() {
    static QTemporaryDir dir;
    static const std::string root = [] {
        const std::string r = dir.path().toStdString();
        QDir().mkpath(QString::fromStdString(r + "/temp"));
        std::ofstream(r + "/page.php3") << "<?php echo \"Hello \", $_GET[\"SkeyraIP\"] ?? \"\", \"\\n\";\n";
        return r;
    }();
    return root;
}

// Our server on a Qt thread of its own.
class OurServer : public CBenchServer {
public:
    OurServer() : CBenchServer((App(), WebRoot())) {}
};

// One page over a connection of its own; the reply's byte count, -1 on failure.
long long FetchPage(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval bound{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const std::string request = "GET /page.php3 HTTP/1.0\r\nUser-Agent: bench\r\n\r\n";
    long long total = -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char block[4096];
        total = 0;
        for (ssize_t n; (n = recv(fd, block, sizeof block, 0)) != 0;) {
            if (n < 0) {
                total = -1;
                break;
            }
            total += n;
        }
    }
    close(fd);
    return total;
}

// The same page by php-cgi directly, with the environment the bridge gives it.
long long RunDirectly() {
    const std::string page = WebRoot() + "/page.php3";
    platform::ProcessStartOptions options;
    options.replaceEnvironment = true;
    options.environment = {"CONTENT_LENGTH=0",
                           "CONTENT_TYPE=text/html",
                           "GATEWAY_INTERFACE=CGI/1.1",
                           "PATH_INFO=/page.php3",
                           "PATH_TRANSLATED=" + page,
                           "QUERY_STRING=SkeyraIP=127.0.0.1&PHPPort=0&user-agent=bench&SkeyraClient=NETSCAPE",
                           "REDIRECT_STATUS=200",
                           "REQUEST_METHOD=GET",
                           "SCRIPT_FILENAME=" + page};
    options.pipeInput = true;
    options.pipeOutput = true;
    options.discardErrors = true;
    options.newProcessGroup = true;
    platform::CProcess child;
    if (!child.Start({"/usr/bin/php-cgi", "-d", "max_input_vars=10000"}, WebRoot() + "/", options))
        return -1;
    child.CloseInput();
    long long total = 0;
    char block[4096];
    while (child.OutputPipe() >= 0) {
        pollfd p{child.OutputPipe(), POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            return -1;
        const ssize_t n = read(child.OutputPipe(), block, sizeof block);
        if (n > 0)
            total += n;
        else if (n == 0)
            child.CloseOutput();
    }
    return child.Wait(30000) == WAIT_OBJECT_0 ? total : -1;
}

void RunClients(benchmark::State& state, const std::function<long long()>& one) {
    const int clients = static_cast<int>(state.range(0));
    std::vector<double> latencies;
    std::mutex latencyLock;
    bool failed = false;
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<bool> error{false};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                std::vector<double> mine;
                while (next.fetch_add(1) < kPagesPerIteration) {
                    const auto start = std::chrono::steady_clock::now();
                    if (one() <= 0)
                        error = true;
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                            .count());
                }
                std::lock_guard lock(latencyLock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        for (auto& t : threads)
            t.join();
        failed = failed || error;
    }
    if (failed)
        state.SkipWithError("a page failed");
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(p * (latencies.size() - 1))];
    };
    state.SetItemsProcessed(state.iterations() * kPagesPerIteration);
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
}

void BM_PageThroughServer(benchmark::State& state) {
    OurServer server;
    if (server.Port() == 0) {
        state.SkipWithError("the server did not listen");
        return;
    }
    RunClients(state, [&] { return FetchPage(server.Port()); });
}

void BM_PhpCgiDirectly(benchmark::State& state) {
    RunClients(state, RunDirectly);
}

} // namespace

BENCHMARK(BM_PageThroughServer)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhpCgiDirectly)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_PageThroughServer, BM_PhpCgiDirectly);
