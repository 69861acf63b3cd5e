// Logins over the command socket: a "GV" nonce and an "LN" login with its digest, one connection
// each, for 100 accounts in turn, against a loopback echo server answering the same request bytes
// on connections of the same shape (the transport alone). And the digest check on a full nonce table
// against a plain scan of the same entries with the same digests.

#include "bench/support/BenchClient.h"
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchServerThread.h"
#include "remote/AccountStore.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteWindow.h"
#include "webserver/LoginNonceTable.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPSocketDoc.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using corvanta::bench::CommandBytes;
using corvanta::bench::Exchange;

// Each login benchmark cycles through user0 to user99, which are the same accounts CommandServer
// creates, so every run logs in with an account that exists.
constexpr int kAccounts = 100;

// Builds the QCoreApplication once, on first call, as a function-local static. The argc and argv
// it reads are static too, so they live as long as the application object.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_remote";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A window that allows guests and keeps its own online user table. It sends logins to the shared
// ::PHPLogin with itself as the window.
class CBenchWindow : public IRemoteWindow, public CPHPCommandHandlers {
public:
    COnlineUserTable& GetOnlineUsers() override { return m_users; }
    BOOL GuestsAllowed() override { return TRUE; }
    int PHPLogin(std::string& user, const std::string& password, const std::string& client,
                 const std::string& group, BOOL consoleChannel, std::string& session,
                 std::string& consoleSize) override {
        // The leading :: calls the free PHPLogin, not this override, which would otherwise call
        // itself forever.
        return ::PHPLogin(*this, user, password, client, group, consoleChannel, session, consoleSize);
    }

private:
    COnlineUserTable m_users;
};

// The command socket with the login, on a Qt thread of its own (the camera's UI thread).
class CommandServer : public corvanta::bench::CServerThread<CPHPSocketDoc> {
public:
    CommandServer()
        : CServerThread((App(), [] {
              // The store counts as ready only if CreateAccountStore returns 1 and each AddAccount
              // returns 0. Because && short-circuits, the first failure stops the adding: if user3
              // fails, user4 to user99 are never tried.
              bool ready = CreateAccountStore() == 1;
              for (int i = 0; i < kAccounts; ++i)
                  ready = ready &&
                          AddAccount(("user" + std::to_string(i)).c_str(), "password", "q", "a", "track") == 0;
              if (!ready) {
                  std::string message;
                  GetAccountStoreMessage(message);
                  std::fprintf(stderr, "account store: %s\n", message.c_str());
                  // When setup fails, the store's message goes to stderr and an empty document is
                  // returned instead of a document with some accounts missing.
                  return std::unique_ptr<CPHPSocketDoc>();
              }
              return std::make_unique<CPHPSocketDoc>(0, std::make_shared<CBenchWindow>());
          })) {}
};

// One request per connection: read what arrives, send it back, wait for the client to close.
class EchoServer {
public:
    // The socket binds to loopback with port 0, so the kernel picks a free port, and getsockname
    // reads it back. If any step fails, the constructor returns with m_port still 0 and starts no
    // thread, and the benchmark reports that as "no echo server".
    EchoServer() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(m_fd, 5) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] {
            char buffer[4096];
            while (!m_stop) {
                // A failed accept just loops again, so m_stop is checked once more before the next
                // wait.
                const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                // Only the first read is echoed, at most 4096 bytes, and it is sent once.
                const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (n > 0)
                    send(c, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
                // Reads are thrown away until the client closes (recv returns 0) or an error
                // occurs, so the server closes the connection only after the client has.
                while (recv(c, buffer, sizeof buffer, 0) > 0) {
                }
                close(c);
            }
        });
    }
    // shutdown wakes an accept4 that is blocked so the loop can see m_stop. The join comes before
    // close so the thread never uses a closed descriptor.
    ~EchoServer() {
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_fd);
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_GvLnLogin(benchmark::State& state) {
    // Built on the first run and kept until the program exits, so repeated runs reuse one socket
    // and one account store.
    static CommandServer server;
    if (server.Port() == 0) {
        state.SkipWithError("no command socket");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // i keeps counting across iterations: iteration 0 uses user0, 99 uses user99, and 100
        // wraps back to user0.
        const std::string user = "user" + std::to_string(i++ % kAccounts);
        const std::string nonceReply = Exchange(server.Port(), CommandBytes({"GV"}), true);
        // The 7 skips past "md5var=". The nonce is everything up to the next '&', so
        // "...md5var=4821&..." gives "4821". If no '&' follows, substr takes the rest of the
        // reply.
        const std::size_t from = nonceReply.find("md5var=") + 7;
        const std::string nonce = nonceReply.substr(from, nonceReply.find('&', from) - from);
        // The digest is computed on the client from the user, the password and the fresh nonce, so
        // each iteration includes one LoginDigest call.
        const std::string reply = Exchange(
            server.Port(),
            CommandBytes({"LN", "127.0.0.1", user, LoginDigest(user, "password", nonce), "track", "nolog"}), true);
        // Any reply without "Succ=TRUE" ends the run, with the reply in the error text.
        if (reply.find("Succ=TRUE") == std::string::npos) {
            state.SkipWithError(("login refused: " + reply).c_str());
            return;
        }
    }
    // kIsRate divides the iteration count by the elapsed time. With UseRealTime that is wall-clock
    // time, so this is logins per second.
    state.counters["logins/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EchoSameBytes(benchmark::State& state) {
    static EchoServer server;
    if (server.Port() == 0) {
        state.SkipWithError("no echo server");
        return;
    }
    int i = 0;
    const std::string gv = CommandBytes({"GV"});
    for (auto _ : state) {
        const std::string user = "user" + std::to_string(i++ % kAccounts);
        benchmark::DoNotOptimize(Exchange(server.Port(), gv, true, gv.size()));
        const std::string ln =
            CommandBytes({"LN", "127.0.0.1", user, LoginDigest(user, "password", "1234567890"), "track", "nolog"});
        benchmark::DoNotOptimize(Exchange(server.Port(), ln, true, ln.size()));
    }
    state.counters["logins/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Real time is measured because the servers do their work on other threads. Each benchmark runs
// for at least 2 seconds.
BENCHMARK(BM_GvLnLogin)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EchoSameBytes)->UseRealTime()->MinTime(2.0);
CORVANTA_BENCH_RATIO(BM_GvLnLogin, BM_EchoSameBytes);

// A full table: 10240 live entries, four of them the checking client's, none of which matches.
constexpr int kClientEntries = 4;

std::string AddressOf(int i) {
    return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
           std::to_string(i % 256);
}

void BM_CheckDigestFullTable(benchmark::State& state) {
    static CLoginNonceTable table;
    static const bool filled = [] {
        // An index is a client entry when it divides evenly by kEntries/kClientEntries. With 10240
        // entries the divisor is 2560, which picks out indices 0, 2560, 5120 and 7680.
        for (int i = 0; i < CLoginNonceTable::kEntries; ++i)
            table.Issue(i % (CLoginNonceTable::kEntries / kClientEntries) == 0 ? "192.168.0.9"
                                                                               : AddressOf(i));
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    for (auto _ : state)
        benchmark::DoNotOptimize(table.CheckDigest("192.168.0.9", "ann", "secret", "not the digest"));
}

void BM_PlainScan(benchmark::State& state) {
    struct Entry {
        std::string address;
        std::int64_t issueTime;
        std::int32_t nonce;
    };
    // The same addresses as the table's fill, built once. Every entry gets the same issue time,
    // the same value as now.
    static std::vector<Entry> entries = [] {
        std::vector<Entry> e;
        for (int i = 0; i < CLoginNonceTable::kEntries; ++i)
            e.push_back(
                {i % (CLoginNonceTable::kEntries / kClientEntries) == 0 ? "192.168.0.9" : AddressOf(i),
                 1700000000, i});
        return e;
    }();
    const std::int64_t now = 1700000000;
    for (auto _ : state) {
        bool found = false;
        // There is no break, so all entries are visited on each pass. The digest is computed only
        // for entries that pass the time and address tests: here, the four client entries.
        for (const Entry& e : entries)
            if (e.issueTime + 600 >= now && e.address == "192.168.0.9" &&
                LoginDigest("ann", "secret", std::to_string(e.nonce)) == "not the digest")
                found = true;
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_CheckDigestFullTable);
BENCHMARK(BM_PlainScan);
CORVANTA_BENCH_RATIO(BM_CheckDigestFullTable, BM_PlainScan);

} // namespace
