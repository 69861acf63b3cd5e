// File serving over loopback: a 40 KB live image and a 10 MB file fetched by 1, 4 and 16 clients
// at once, one request per connection, from our server and from nginx on the same web root, with
// the same client in the same run. Reports requests/s, MB/s and the p50/p99 latency of a request.

#include "bench/support/BenchClient.h"
#include "bench/support/BenchLatency.h"
#include "bench/support/BenchNginx.h"
#include "bench/support/BenchRatio.h"
#include "bench/webserver/BenchServer.h"
#include "common/Settings.h"
#include "webserver/HttpSvrDoc.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const kFiles[] = {"/temp/cam1test.jpeg.jpg", "/big.bin"};
const std::size_t kSizes[] = {40 * 1024, 10 * 1024 * 1024};
const int kRequestsPerIteration[] = {64, 8};

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_webserver";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The web root, with both files, made once.
const std::string& WebRoot() {
    static QTemporaryDir dir;
    static const std::string root = [] {
        const std::string r = dir.path().toStdString();
        std::mt19937 random(3);
        for (int i = 0; i < 2; ++i) {
            QDir().mkpath(QString::fromStdString(r + "/temp"));
            std::string bytes(kSizes[i], '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            std::ofstream(r + kFiles[i], std::ios::binary) << bytes;
        }
        return r;
    }();
    return root;
}

// Our server on a Qt thread of its own.
class OurServer : public CBenchServer {
public:
    OurServer() : CBenchServer((App(), WebRoot())) {}
};

// The same client for both servers: `clients` threads share the iteration's requests.
void RunClients(benchmark::State& state, int port) {
    const int file = static_cast<int>(state.range(0));
    const int clients = static_cast<int>(state.range(1));
    const int requests = kRequestsPerIteration[file];
    const std::string request = std::string("GET ") + kFiles[file] + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<double> latencies;
    long long bytes = 0;
    bool failed = false;
    for (auto _ : state) {
        std::atomic<long long> received{0};
        const bool ok = corvanta::bench::ShareCalls(
            clients, requests,
            [&] {
                thread_local std::vector<char> block(256 * 1024);
                const long long n = corvanta::bench::FetchCount(port, request, block);
                if (n < static_cast<long long>(kSizes[file]))
                    return false;
                received += n;
                return true;
            },
            latencies);
        bytes += received;
        failed = failed || !ok;
    }
    if (failed)
        state.SkipWithError("a request failed or came back short");
    state.SetItemsProcessed(state.iterations() * requests);
    state.SetBytesProcessed(bytes);
    state.counters["p50_ms"] = corvanta::bench::Percentile(latencies, 0.50);
    state.counters["p99_ms"] = corvanta::bench::Percentile(latencies, 0.99);
}

void BM_OurServer(benchmark::State& state) {
    OurServer server;
    if (server.Port() == 0) {
        state.SkipWithError("the server did not listen");
        return;
    }
    RunClients(state, server.Port());
}

void BM_Nginx(benchmark::State& state) {
    App();
    corvanta::bench::CBenchNginx nginx(WebRoot());
    if (!nginx.Ok()) {
        state.SkipWithError("nginx did not start (package nginx-light)");
        return;
    }
    RunClients(state, nginx.Port());
}

// Arguments: file (0 the 40 KB live image, 1 the 10 MB file), clients.
void Cases(benchmark::internal::Benchmark* b) {
    for (int file : {0, 1})
        for (int clients : {1, 4, 16})
            b->Args({file, clients});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_OurServer)->Apply(Cases);
BENCHMARK(BM_Nginx)->Apply(Cases);
CORVANTA_BENCH_RATIO(BM_OurServer, BM_Nginx);
