// The settings reply over the command socket ("P0": session check, 32 settings read and written as
// text, one connection) against "GG" (session check and the group, one connection) on the same
// socket in the same run: what the reply costs beyond a request of the same shape.

#include "bench/support/BenchClient.h"
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchServerThread.h"
#include "common/Settings.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/SettingsCommands.h"
#include "remote/SystemCommandWindow.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// The same one-time application setup as elsewhere, under this program's own name.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_remote_settings";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

constexpr int kSettings = 32;

// A window of 32 number settings whose reply writes each as "&key=value".
class CBenchWindow : public ISystemCommandWindow, public CPHPCommandHandlers {
public:
    // Registers 32 DWORD settings, "Bench\\Value0" to "Bench\\Value31", where setting i holds i*7;
    // for example, Value5 holds 35.
    CBenchWindow() {
        for (int i = 0; i < kSettings; ++i)
            m_settings.RegisterDWord("Bench\\Value" + std::to_string(i), static_cast<DWORD>(i * 7), 0);
    }
    COnlineUserTable& GetOnlineUsers() override { return m_users; }
    BOOL GuestsAllowed() override { return TRUE; }
    CSettings& GetSettingsRoot() override { return m_settings; }
    // The request argument is ignored. Each value is read back from m_settings by name, so the
    // reply costs 32 lookups. The reply starts "&V0=0&V1=7&V2=14" and ends "&V31=217".
    void GetSettingsReply(const std::string&, std::string& reply) override {
        reply = "&";
        for (int i = 0; i < kSettings; ++i) {
            const std::string name = "Bench\\Value" + std::to_string(i);
            reply += (i ? "&V" : "V") + std::to_string(i) + "=" +
                     std::to_string(static_cast<int>(m_settings.GetDWord(name, 0)));
        }
    }
    // The rest of the interface returns fixed results or does nothing, so the commands reach no
    // head, video, network or FTP code.
    int ApplySettings() override { return 1; }
    void SaveHeadSettings() override {}
    void LoadHeadSettings() override {}
    HeadWorkingValues GetHeadValues() override { return {}; }
    void SetHeadValues(const HeadWorkingValues&) override {}
    void HeadSetHome(int, int) override {}
    void HeadSetSpeed(double) override {}
    void SetFieldOfView(float, float) override {}
    std::vector<std::pair<int, int>> GetVideoSizes() override { return {}; }
    int FindVideoSize(int, int) override { return -1; }
    int SetVideoSize(int) override { return 1; }
    BOOL HasCameraProps() override { return FALSE; }
    void SFCSetFullAuto(int) override {}
    std::string GetSelectedAddress() override { return "127.0.0.1"; }
    void SetSelectedAddress(const std::string&) override {}
    void GetLocalIP(std::string& out, int) override { out = "127.0.0.1"; }
    void SetReportedAddresses(const std::string&, const std::string&) override {}
    IFtpPublisher& FtpPublisher() override { return m_ftp; }
    BOOL GetPanelAutostart(std::string&) override { return FALSE; }
    BOOL SetPanelAutostart(BOOL, const std::string&) override { return FALSE; }
    BOOL GetAutoLogon() override { return FALSE; }
    BOOL SetAutoLogon(BOOL, const std::string&, const std::string&) override { return FALSE; }
    SystemFacts GetSystemFacts() override { return {}; }
    void PostToMainWindow(const char*, WPARAM, LPARAM) override {}
    void WaitOnUiThread(int) override {}

    // The leading :: calls the free PHPGetGroup with this window, not this override.
    int PHPGetGroup(const std::string& user, const std::string& client, BOOL consoleChannel,
                    std::string& group) override {
        return ::PHPGetGroup(*this, user, client, consoleChannel, group);
    }
    void OnCommand(const PHPCommand& command, CPHPRequestSocket& socket) override {
        // A command CSettingsCommands does not handle gets "Succ=FALSE\n", which RoundTrip treats
        // as a refusal.
        if (!m_commands.Handle(command, socket))
            socket.GetText() = "Succ=FALSE\n";
    }

private:
    class NoFtp : public IFtpPublisher {
    public:
        void RunFtpUpload(const std::string&, int, const std::string&, int, int) override {}
    };
    CSettings m_settings;
    COnlineUserTable m_users;
    NoFtp m_ftp;
    // Members are built in the order they are declared, so m_settings, m_users and m_ftp already
    // exist when m_commands is given *this.
    CSettingsCommands m_commands{*this};
};

// The command socket on a Qt thread of its own (the camera's UI thread).
class CommandServer : public corvanta::bench::CServerThread<CPHPSocketDoc> {
public:
    CommandServer()
        : CServerThread((App(), [] { return std::make_unique<CPHPSocketDoc>(0, std::make_shared<CBenchWindow>()); })) {}
};

std::string Exchange(int port, const std::string& code) {
    return corvanta::bench::Exchange(port, corvanta::bench::CommandBytes({code, "console", "127.0.0.1"}), true);
}

// One server, built on first use, serves both benchmarks, so P0 and GG hit the same socket and
// window.
CommandServer& Server() {
    static CommandServer server;
    return server;
}

void RoundTrip(benchmark::State& state, const std::string& code) {
    if (Server().Port() == 0) {
        state.SkipWithError("no command socket");
        return;
    }
    for (auto _ : state) {
        const std::string reply = Exchange(Server().Port(), code);
        // A reply is refused if it is empty, does not end in a newline, or starts with
        // "Succ=FALSE". rfind with position 0 checks only for that prefix.
        if (reply.empty() || reply.back() != '\n' || reply.rfind("Succ=FALSE", 0) == 0) {
            state.SkipWithError(("refused: " + reply).c_str());
            return;
        }
    }
}

void BM_P0RoundTrip(benchmark::State& state) {
    RoundTrip(state, "P0");
}

void BM_GGRoundTrip(benchmark::State& state) {
    RoundTrip(state, "GG");
}

} // namespace

// Both round trips are reported in microseconds so the two results can be compared directly.
BENCHMARK(BM_P0RoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GGRoundTrip)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_P0RoundTrip, BM_GGRoundTrip);
