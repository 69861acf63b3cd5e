// File serving over loopback: a 40 KB live image and a 10 MB file fetched by 1, 4 and 16 clients
// at once, one request per connection, from our server and from nginx on the same web root, with
// the same client in the same run. Reports requests/s, MB/s and the p50/p99 latency of a request.

#include "bench/support/BenchRatio.h"
#include "bench/webserver/BenchServer.h"
#include "common/Settings.h"
#include "webserver/HttpSvrDoc.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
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

int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Accepts(int port);

// nginx with one worker process and its own configuration, on an unprivileged port.
class Nginx {
public:
    Nginx() {
        App();
        const std::string dir = m_dir.path().toStdString();
        m_port = FreePort();
        std::ofstream(dir + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\nerror_log " << dir << "/error.log;\n"
            << "pid " << dir << "/nginx.pid;\nevents { worker_connections 1024; }\n"
            << "http {\n  access_log off;\n  sendfile on;\n  client_body_temp_path " << dir << "/body;\n"
            << "  proxy_temp_path " << dir << "/proxy;\n  fastcgi_temp_path " << dir << "/fastcgi;\n"
            << "  uwsgi_temp_path " << dir << "/uwsgi;\n  scgi_temp_path " << dir << "/scgi;\n"
            << "  types { image/jpeg jpg; }\n"
            << "  server { listen 127.0.0.1:" << m_port << "; root " << WebRoot() << "; }\n}\n";
        m_process.start("/usr/sbin/nginx", {"-p", QString::fromStdString(dir), "-c",
                                            QString::fromStdString(dir + "/nginx.conf")});
        if (!m_process.waitForStarted(10000))
            return;
        for (int i = 0; i < 100 && !Accepts(m_port); ++i) // up to 10 s
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_ok = Accepts(m_port);
    }
    ~Nginx() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    bool Ok() const { return m_ok; }
    int Port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_ok = false;
};

int Connect(int port) {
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
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool Accepts(int port) {
    int fd = Connect(port);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// One request on a connection of its own; the reply's byte count, -1 on failure.
long long Fetch(int port, const std::string& request, std::vector<char>& block) {
    int fd = Connect(port);
    if (fd < 0)
        return -1;
    long long total = 0;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    while (true) {
        ssize_t n = recv(fd, block.data(), block.size(), 0);
        if (n <= 0) {
            close(fd);
            return n == 0 ? total : -1;
        }
        total += n;
    }
}

// The same client for both servers: `clients` threads share the iteration's requests.
void RunClients(benchmark::State& state, int port) {
    const int file = static_cast<int>(state.range(0));
    const int clients = static_cast<int>(state.range(1));
    const int requests = kRequestsPerIteration[file];
    const std::string request = std::string("GET ") + kFiles[file] + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<double> latencies;
    std::mutex latencyLock;
    long long bytes = 0;
    bool failed = false;
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<long long> received{0};
        std::atomic<bool> error{false};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                std::vector<char> block(256 * 1024);
                std::vector<double> mine;
                while (next.fetch_add(1) < requests) {
                    auto start = std::chrono::steady_clock::now();
                    long long n = Fetch(port, request, block);
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                            .count());
                    if (n < static_cast<long long>(kSizes[file]))
                        error = true;
                    else
                        received += n;
                }
                std::lock_guard lock(latencyLock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        for (auto& t : threads)
            t.join();
        bytes += received;
        failed = failed || error;
    }
    if (failed)
        state.SkipWithError("a request failed or came back short");
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(p * (latencies.size() - 1))];
    };
    state.SetItemsProcessed(state.iterations() * requests);
    state.SetBytesProcessed(bytes);
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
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
    Nginx nginx;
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
