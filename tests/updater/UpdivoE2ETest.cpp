// The updivo program on a session bus of the test's own: registration, activation by a client, the
// tray it starts, the check that reaches the tray, and how the processes end.
#include "platform/Registry.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/Balloon.h"
#include "updater/MainDlg.h"
#include "updater/Registration.h"
#include "updater/SingleInstance.h"
#include "updater/TrayEndpoint.h"
#include "updater/UpdivoBus.h"

#include <gtest/gtest.h>

#include <QDBusPendingCall>
#include <QDateTime>
#include <QSignalSpy>
#include <QTreeWidget>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace updivo {
namespace {

using namespace corvanta::test;

// Milliseconds since the epoch turned into seconds with a fraction, so differences compare
// directly with the check request's "time" field, as in the 5.0 s bound below.
double Now() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QDBusConnection Bus() {
    return QDBusConnection::sessionBus();
}

// Asks the bus daemon which process owns the connection `name`, waiting at most 5 s; an error
// reply, such as for a name nobody holds, gives -1.
std::int64_t BusPid(const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    call << name;
    QDBusMessage reply = Bus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toLongLong() : -1;
}

// The kernel's command line is the arguments, each ended by a NUL: "updivo\0-Embedding\0" splits
// into {"updivo", "-Embedding"}, with no empty element after the last NUL.
std::vector<std::string> CommandLineOf(std::int64_t pid) {
    std::vector<std::string> args;
    std::string all = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::istringstream parts(all);
    for (std::string arg; std::getline(parts, arg, '\0');)
        args.push_back(arg);
    return args;
}

// The pid of the name's owner once it has one; -1 when none came within 30 s.
std::int64_t WaitForOwner(const char* name) {
    QString owner;
    // The assignment inside the predicate keeps the last owner seen, so it is still there after
    // WaitFor returns; on a time-out it stays empty.
    WaitFor([&] { return !(owner = NameOwner(Bus(), name)).isEmpty(); }, 30000);
    return owner.isEmpty() ? -1 : BusPid(owner);
}

// True once `name` has no owner, checked for up to 30 s.
bool WaitForNoOwner(const char* name) {
    return WaitFor([&] { return NameOwner(Bus(), name).isEmpty(); }, 30000);
}

// A client that stays on the bus until it is stopped.
class Client {
public:
    // The helper prints a line beginning "ready " once it is on the bus; rfind at position 0 tests
    // for that prefix.
    Client() {
        EXPECT_TRUE(m_process.Start({HelperPath("updivo-client")}));
        std::optional<std::string> ready = m_process.ReadLine(std::chrono::seconds(30));
        EXPECT_TRUE(ready && ready->rfind("ready ", 0) == 0);
    }
    // One command line in, one answer line out; "<no answer>" after 60 s makes the caller's
    // comparison fail instead of hanging.
    std::string Send(const std::string& line) {
        m_process.WriteLine(line);
        return m_process.ReadLine(std::chrono::seconds(60)).value_or("<no answer>");
    }
    // SIGTERM ends the helper, and Wait reaps it, so it has left the bus when this returns.
    void Leave() {
        m_process.Kill(SIGTERM);
        m_process.Wait();
    }

private:
    ChildProcess m_process;
};

// The body the fake maker site serves for a check, one field per line; the tray shows its first
// field "P" in column 0 and its third, "2.0", in column 2, and its download URL points back at the
// same site.
std::string CheckReply(const MakerWeb& web) {
    return "P\n1\n2.0\n" + web.HttpsUrl() + "/i/P.exe\n12\nFixes crash.\n";
}

class UpdivoE2ETest : public ::testing::Test {
protected:
    // Every test here needs the session bus; without one the rest would only time out.
    void SetUp() override { ASSERT_TRUE(Bus().isConnected()) << "the test runs on a session bus of its own"; }
    std::string Updivo() const { return HelperPath("updivo"); }
    void Register() { ASSERT_EQ(RunProgram({Updivo(), "-RegServer"}).status, 0); }
};

// The default value of a key under HKEY_CLASSES_ROOT, cut at its first NUL; "<missing>" when the
// key or the value cannot be read.
std::string ClassDefault(const std::string& path) {
    platform::CRegKey key;
    std::string data;
    DWORD type = 0;
    if (key.Open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS || key.QueryValue("", type, data) != ERROR_SUCCESS)
        return "<missing>";
    return data.substr(0, data.find('\0'));
}

// Each switch spelling is tried after an unregister, so each pass starts without a service file or
// class key.
TEST_F(UpdivoE2ETest, RegistrationByTheCommandLine) {
    const std::string cls = std::string("CLSID\\") + kClsid;
    for (const char* switchText : {"/RegServer", "-regserver"}) {
        SCOPED_TRACE(switchText);
        ASSERT_EQ(RunProgram({Updivo(), "-UnregServer"}).status, 0);
        ASSERT_EQ(RunProgram({Updivo(), switchText}).status, 0);
        EXPECT_TRUE(FileExists(ServiceFilePath()));
        EXPECT_NE(ReadFile(ServiceFilePath()).find(" " + Updivo() + " -Embedding\n"), std::string::npos);
        EXPECT_EQ(ClassDefault(cls + "\\LocalServer32"), Updivo());
        // Registering alone must not start a tray.
        EXPECT_TRUE(NameOwner(Bus(), kTrayName).isEmpty()); // no tray came up
    }
    ASSERT_EQ(RunProgram({Updivo(), "-UnregServer"}).status, 0);
    EXPECT_FALSE(FileExists(ServiceFilePath()));
    // Unregistering removes the class key but leaves the shared AppID and CLSID parents in place.
    EXPECT_EQ(ClassDefault(cls), "<missing>");
    platform::CRegKey parent;
    EXPECT_EQ(parent.Open(HKEY_CLASSES_ROOT, "AppID"), ERROR_SUCCESS);
    EXPECT_EQ(parent.Open(HKEY_CLASSES_ROOT, "CLSID"), ERROR_SUCCESS);

    // Another switch after it: the tray program.
    ChildProcess tray;
    // A further switch after /RegServer makes the program run as the tray instead: this pid takes
    // the tray name, and no service file is written.
    ASSERT_TRUE(tray.Start({Updivo(), "/RegServer", "-x"}));
    EXPECT_EQ(WaitForOwner(kTrayName), tray.Pid());
    EXPECT_FALSE(FileExists(ServiceFilePath()));
}

TEST_F(UpdivoE2ETest, AClientStartsTheServerWhichStartsATrayAndChecksAfterFiveSeconds) {
    MakerWeb web;
    ASSERT_TRUE(web.Started());
    SetMakerSite(web.HttpUrl());
    web.Script(QJsonObject{{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Reply(CheckReply(web))}}});
    Register();

    Client client;
    const double asked = Now();
    // "ok 0" is the client's answer on success; the client's call is what makes the bus start the
    // server.
    ASSERT_EQ(client.Send("start P " + HelperPath("failing-app") + " 3600"), "ok 0");
    std::int64_t server = WaitForOwner(kServiceName);
    // The bus starts the server with the -Embedding switch from the service file; the server then
    // starts the tray with no arguments.
    EXPECT_EQ(CommandLineOf(server), (std::vector<std::string>{Updivo(), "-Embedding"}));
    std::int64_t tray = WaitForOwner(kTrayName);
    EXPECT_EQ(CommandLineOf(tray), std::vector<std::string>{Updivo()});

    ASSERT_TRUE(web.WaitForRequests(MakerWeb::kCheckPath, 1, 30000));
    QJsonObject request = web.Requests(MakerWeb::kCheckPath)[0];
    // The first check comes at least 5 s after the client asked, as the watch list's start delay
    // gives.
    EXPECT_GE(request["time"].toDouble() - asked, 5.0);
    EXPECT_EQ(request["agent"].toString(), "Corvanta Version Checker 1.0");
    EXPECT_EQ(Fields(request), (std::vector<std::pair<std::string, std::string>>{{"software_id", "P"},
                                                                                 {"version", "1.2.3.4"}}));

    // The client leaving ends the object: the tray closes, and the server ends 5 s later.
    const double left = Now();
    client.Leave();
    EXPECT_TRUE(WaitForNoOwner(kTrayName));
    ASSERT_TRUE(WaitForNoOwner(kServiceName));
    // The server lingers for at least 5 s after the tray name goes.
    EXPECT_GE(Now() - left, 5.0);
}

// The test's own tray window, recording what reaches it.
class RecordingTray : public ITrayWindow {
public:
    // Forwards each call to the real dialog, recording the size of each reply first, so the test
    // sees what length reached the tray.
    explicit RecordingTray(CMainDlg& dlg) : m_dlg(dlg) {}
    void OnUpdateReply(const std::string& text) override {
        sizes.push_back(text.size());
        m_dlg.OnUpdateReply(text);
    }
    void OnCloseRequest() override { m_dlg.OnCloseRequest(); }
    std::vector<std::size_t> sizes;

private:
    CMainDlg& m_dlg;
};

TEST_F(UpdivoE2ETest, TheServersReplyReachesTheTrayAndExitLeavesTheServer) {
    MakerWeb web;
    ASSERT_TRUE(web.Started());
    SetMakerSite(web.HttpUrl());
    // 70000 bytes: the reply repeated.
    web.Script(QJsonObject{
        {MakerWeb::kCheckPath,
         QJsonArray{QJsonObject{{"body", QString::fromStdString(CheckReply(web))}, {"size", 70000}}}}});
    Register();

    // This process plays the tray: it registers the endpoint and claims the single instance before
    // the client starts, so the server finds it instead of starting a tray process.
    CTrayEndpoint endpoint(Bus());
    ASSERT_TRUE(endpoint.Register());
    CSingleInstance instance(Bus());
    ASSERT_TRUE(instance.Claim());
    CMainDlg dlg(Bus(), UpdivoSettings{});
    RecordingTray tray(dlg);
    endpoint.SetWindow(&tray);

    Client client;
    ASSERT_EQ(client.Send("start P " + HelperPath("failing-app") + " 3600"), "ok 0");
    ASSERT_TRUE(WaitFor([&] { return !tray.sizes.empty(); }, 30000));
    // The 70000-byte body reaches the tray once, cut to 65535 bytes, and the list still shows the
    // reply's first fields.
    EXPECT_EQ(tray.sizes, std::vector<std::size_t>{65535});
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0), "P");
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(2), "2.0");
    EXPECT_TRUE(dlg.Balloon()->isVisible());

    // Another connection's reply is refused and changes nothing.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "updivo-e2e-other");
    // A call from a second connection of this process is answered with AccessDenied and leaves the
    // list at one item.
    QDBusMessage forged = QDBusMessage::createMethodCall(kTrayName, kTrayPath, kTrayInterface, "UpdateReply");
    forged << QByteArray("Q\n1\n9.9\nhttps://x/q\n1\nq\n");
    // The endpoint that answers lives in this process, so the call is sent asynchronously and
    // polled until it finishes.
    QDBusPendingCall pending = other.asyncCall(forged, 10000);
    ASSERT_TRUE(WaitFor([&] { return pending.isFinished(); }, 20000));
    EXPECT_EQ(pending.reply().errorName(), "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);

    // Exit ends the tray; the server goes on.
    const QString server = NameOwner(Bus(), kServiceName);
    ASSERT_FALSE(server.isEmpty());
    QSignalSpy closed(&dlg, &CMainDlg::Closed);
    // OnExit closes the dialog; Closed is waited for before the window is detached and the claim
    // released.
    dlg.OnExit();
    ASSERT_TRUE(WaitFor([&] { return closed.count() == 1; }, 20000));
    endpoint.SetWindow(nullptr);
    instance.Release();
    // With the tray name gone, the server, which still has a client, keeps its name and answers
    // checkall.
    EXPECT_EQ(client.Send("checkall"), "ok 0");
    EXPECT_EQ(NameOwner(Bus(), kServiceName), server);
    EXPECT_TRUE(NameOwner(Bus(), kTrayName).isEmpty());
    client.Leave();
}

// A second tray run exits 0 at once, leaving the name with the first; after SIGKILL, which leaves
// no chance to clean up, the bus frees the name and a new tray can take it.
TEST_F(UpdivoE2ETest, OneTrayAtATimeAndANewOneAfterAKill) {
    ChildProcess first;
    ASSERT_TRUE(first.Start({Updivo()}));
    ASSERT_EQ(WaitForOwner(kTrayName), first.Pid());
    EXPECT_EQ(RunProgram({Updivo()}).status, 0); // a second one ends at once, without a window
    EXPECT_EQ(BusPid(NameOwner(Bus(), kTrayName)), first.Pid());

    first.Kill(SIGKILL);
    first.Wait();
    ASSERT_TRUE(WaitForNoOwner(kTrayName));
    ChildProcess next;
    ASSERT_TRUE(next.Start({Updivo()}));
    EXPECT_EQ(WaitForOwner(kTrayName), next.Pid());
}

TEST_F(UpdivoE2ETest, WithoutASessionBusItSaysSoAndEnds) {
    // DBUS_SESSION_BUS_ADDRESS points at a path with no bus, and each message box is written to
    // the log instead; both the tray and the -Embedding role must exit 1, one box each, so the log
    // has two lines.
    const std::string log = DataRoot() + "/boxes.log";
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + DataRoot() + "/no-bus").c_str(), 1);
    setenv("CORVANTA_MESSAGEBOX_LOG", log.c_str(), 1);
    for (const char* role : {"", "-Embedding"}) {
        std::vector<std::string> argv{Updivo()};
        if (*role)
            argv.push_back(role);
        EXPECT_EQ(RunProgram(argv).status, 1) << role;
    }
    // The address is restored so later tests keep their bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    unsetenv("CORVANTA_MESSAGEBOX_LOG");
    std::string boxes = ReadFile(log);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 2) << boxes;
    EXPECT_NE(boxes.find("Updivo cannot reach the session bus."), std::string::npos) << boxes;
}

} // namespace
} // namespace updivo
