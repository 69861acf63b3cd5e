// A small page run through the server's page bridge, fetched over loopback by 1, 4 and 8 clients at
// once, against the same page run by php-cgi directly (same argument list, same environment, the
// same pipes) by the same number of threads, in the same run. Reports pages/s and the p50/p99
// latency of one page.

#include "bench/support/BenchClient.h"
#include "bench/support/BenchLatency.h"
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

#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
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
    static const std::string request = "GET /page.php3 HTTP/1.0\r\nUser-Agent: bench\r\n\r\n";
    thread_local std::vector<char> block(4096);
    return corvanta::bench::FetchCount(port, request, block);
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
    bool failed = false;
    for (auto _ : state)
        if (!corvanta::bench::ShareCalls(clients, kPagesPerIteration, [&] { return one() > 0; }, latencies))
            failed = true;
    if (failed)
        state.SkipWithError("a page failed");
    state.SetItemsProcessed(state.iterations() * kPagesPerIteration);
    state.counters["p50_ms"] = corvanta::bench::Percentile(latencies, 0.50);
    state.counters["p99_ms"] = corvanta::bench::Percentile(latencies, 0.99);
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
