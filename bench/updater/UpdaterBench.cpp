// The update checker's three paths, each against what a user would otherwise pay, in the same run:
//   - a 50 MB installer fetched and verified by CDownloadThread (manifest, signature, download into
//     a part file, digest, rename; from the queue command to the ready message) against a bare
//     libcurl download of the same file from the same server (the maker's web services fixture over
//     TLS on loopback; it hashes a served file once, so the manifests cost it little).
//   - a 65,535-byte reply handed to a running tray process (CTrayHandOver: UpdateReply over the
//     session bus, until the tray answered) against the same call with no bytes. libdbus reads a
//     message 2048 bytes per main loop round, in the bus daemon and again in the tray, so the
//     large call pays some 64 rounds;
//   - a tray's start, from the spawn to its owning the tray's bus name, against the spawn and end
//     of a program that exits at once (/bin/true).
// The run starts a session bus of its own. CORVANTA_BENCH_DOWNLOAD_MB sets another download size.

#include "bench/support/BenchProgram.h"
#include "bench/support/BenchRatio.h"
#include "platform/MessageRecorder.h"
#include "reporter/HttpClient.h"
#include "updater/DownloadThread.h"
#include "updater/InstallManifest.h"
#include "updater/InstallerFiles.h"
#include "updater/TrayHandOver.h"
#include "updater/UpdivoBus.h"
#include "updater/UpdivoMessages.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace updivo;

std::string Home() {
    return std::getenv("CORVANTA_HOME");
}

// A child whose standard output is read line by line.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
    int in = -1;

    bool Start(std::vector<std::string> argv, bool pipes) {
        int outPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (pipes) {
            if (pipe(outPipe) != 0 || pipe(inPipe) != 0)
                return false;
            posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        }
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        bool ok = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (pipes) {
            close(outPipe[1]);
            close(inPipe[0]);
            out = fdopen(outPipe[0], "r");
            in = inPipe[1];
        }
        return ok;
    }
    std::string Line() {
        char line[1024];
        return out && std::fgets(line, sizeof line, out) ? std::string(line) : std::string();
    }
    void Stop(int signal = SIGTERM) {
        if (pid > 0) {
            kill(pid, signal);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (out)
            std::fclose(out);
        out = nullptr;
        if (in >= 0)
            close(in);
        in = -1;
    }
};

// A session bus for this run only.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, true);
        std::string address = m_daemon.Line();
        while (!address.empty() && address.back() == '\n')
            address.pop_back();
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~PrivateBus() { m_daemon.Stop(); }

private:
    Child m_daemon;
};

QCoreApplication& App() {
    static PrivateBus bus;
    static int argc = 1;
    static char name[] = "bench_updater";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::size_t Megabytes() {
    const char* text = std::getenv("CORVANTA_BENCH_DOWNLOAD_MB");
    long mb = text ? std::atol(text) : 50;
    return static_cast<std::size_t>(mb > 0 ? mb : 50);
}

// The maker's web services fixture with the installer and its manifest, started once.
class Fixture {
public:
    Fixture() {
        m_dir = Home() + "/maker-web";
        m_installer = Home() + "/installer.bin";
        std::mt19937 random(9);
        std::string bytes(Megabytes() * 1024 * 1024, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::ofstream(m_installer, std::ios::binary) << bytes;
        std::system(("mkdir -p '" + m_dir + "'").c_str());
        std::ofstream(m_dir + "/script.json")
            << "{\"/i/P.exe\": [{\"file\": \"" << m_installer
            << "\"}], \"/i/P.exe.manifest\": [{\"manifest\": "
            << "{\"product\": \"P\", \"version\": \"2.0\", \"file\": \"" << m_installer << "\"}}]}";
        std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        m_process.Start({python, CORVANTA_MAKER_WEB, m_dir}, true);
        for (std::string line; !(line = m_process.Line()).empty();) {
            if (line.rfind("https ", 0) == 0)
                m_port = std::atoi(line.c_str() + 6);
            else if (line.rfind("ca ", 0) == 0)
                m_ca = line.substr(3, line.size() - 4);
            else if (line.rfind("signing-key ", 0) == 0)
                DecodeHex(line.substr(12, line.size() - 13), m_key);
            else if (line.rfind("ready", 0) == 0)
                break;
        }
        CHttpClient::SetTrustedCertificates(m_ca);
    }
    ~Fixture() { m_process.Stop(); }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/i/P.exe"; }
    const std::string& Ca() const { return m_ca; }
    const std::string& Key() const { return m_key; }

private:
    Child m_process;
    std::string m_dir;
    std::string m_installer;
    std::string m_ca;
    std::string m_key;
    int m_port = 0;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_DownloadAndVerify(benchmark::State& state) {
    App();
    constexpr HWND kWindow = 0x7A5E2;
    platform::CMessageRecorder recorder({kWindow});
    CDownloadThread thread;
    CDownloadThread::Settings settings;
    settings.signingKey = TheFixture().Key();
    settings.window = kWindow;
    thread.SetSettings(settings);
    thread.Start();
    const std::string path = InstallerPath("P", "2.0");
    int index = 0;
    for (auto _ : state) {
        unlink(path.c_str());
        recorder.Clear();
        QElapsedTimer timer;
        timer.start();
        thread.Queue(index, {TheFixture().Url(), path, "P", "2.0"});
        bool ready = recorder.WaitFor({kWindow, WM_INSTALLER_READY, 0, index}, 600000);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (!ready)
            state.SkipWithError("the installer did not become ready");
        ++index;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Megabytes() * 1024 * 1024));
}
BENCHMARK(BM_DownloadAndVerify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

std::size_t ToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

void BM_CurlDownload(benchmark::State& state) {
    App();
    const std::string url = TheFixture().Url();
    const std::string path = Home() + "/curl-download.bin";
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        FILE* file = std::fopen(path.c_str(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, TheFixture().Ca().c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        std::fclose(file);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (result != CURLE_OK)
            state.SkipWithError(curl_easy_strerror(result));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Megabytes() * 1024 * 1024));
}
BENCHMARK(BM_CurlDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
CORVANTA_BENCH_RATIO(BM_DownloadAndVerify, BM_CurlDownload);

// Waits (at most 30 s) until the name has an owner, or none.
bool WaitForOwner(const QDBusConnection& bus, const char* name, bool owned) {
    QElapsedTimer waited;
    waited.start();
    while (NameOwner(bus, name).isEmpty() == owned) {
        if (waited.elapsed() > 30000)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// A tray process, and this process as the owner of the service name (the tray's only caller).
class Tray {
public:
    Tray() {
        App();
        m_service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "bench-service");
        ClaimName(m_service, kServiceName);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_process.Start({corvanta::bench::ProgramFolder() + "/updivo"}, false);
        WaitForOwner(m_service, kTrayName, true);
    }
    ~Tray() {
        m_process.Stop();
        WaitForOwner(m_service, kTrayName, false);
    }
    const QDBusConnection& Service() const { return m_service; }

private:
    QDBusConnection m_service{QString()};
    Child m_process;
};

void HandOverLoop(benchmark::State& state, std::size_t bytes) {
    Tray tray;
    // No update in it, so the tray reads it and shows nothing.
    std::string reply = "P\n0\n";
    reply.resize(bytes, '\n');
    if (bytes == 0)
        reply.clear();
    CTrayHandOver handOver(tray.Service());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool taken = handOver.HandOver(reply, nullptr);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (!taken)
            state.SkipWithError("the tray did not take the reply");
    }
}

void BM_HandOver65535(benchmark::State& state) {
    HandOverLoop(state, 65535);
}
BENCHMARK(BM_HandOver65535)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HandOverEmpty(benchmark::State& state) {
    HandOverLoop(state, 0);
}
BENCHMARK(BM_HandOverEmpty)->UseManualTime()->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_HandOver65535, BM_HandOverEmpty);

void BM_TrayStart(benchmark::State& state) {
    App();
    QDBusConnection bus = QDBusConnection::sessionBus();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (auto _ : state) {
        Child tray;
        QElapsedTimer timer;
        timer.start();
        tray.Start({corvanta::bench::ProgramFolder() + "/updivo"}, false);
        bool owned = WaitForOwner(bus, kTrayName, true);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        tray.Stop();
        WaitForOwner(bus, kTrayName, false);
        if (!owned)
            state.SkipWithError("the tray did not take its name");
    }
}
BENCHMARK(BM_TrayStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProcessStart(benchmark::State& state) {
    for (auto _ : state) {
        Child process;
        QElapsedTimer timer;
        timer.start();
        process.Start({"/bin/true"}, false);
        waitpid(process.pid, nullptr, 0);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        process.pid = -1;
    }
}
BENCHMARK(BM_ProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
CORVANTA_BENCH_RATIO(BM_TrayStart, BM_ProcessStart);

} // namespace
