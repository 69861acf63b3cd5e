// The message board's two paths that run per message: a user's read ("RM") that writes 1 KB of the
// operator's text to the user's file, over the command socket, against the group query ("GG") over
// the same socket and connection shape (the transport and session lookup alone); and a 50-line
// message written into a transcript of 10,000 lines against Qt's own QTextCursor::insertText of the
// same text at the end of a document of the same size.

#include "bench/support/BenchClient.h"
#include "bench/support/BenchRatio.h"
#include "common/Clock.h"
#include "remote/ChatDlg.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteCommandWindow.h"
#include "remote/RemoteCommands.h"
#include "remote/RemoteRequestDlg.h"
#include "remote/VocalixThread.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_remote_board";
    static char* argv[] = {name, nullptr};
    static bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    (void)offscreen;
    return app;
}

class CBenchWindow : public IRemoteCommandWindow, public CPHPCommandHandlers {
public:
    COnlineUserTable& GetOnlineUsers() override { return m_users; }
    BOOL GuestsAllowed() override { return TRUE; }
    DWORD GetTalkEnabled() override { return 0; }
    void SetTalkEnabled(DWORD) override {}
    std::string GetWebRoot() override { return m_webRoot; }
    std::string GetInstanceName() override { return "bench"; }
    CVocalixThread& GetVocalixThread() override { return m_voice; }
    void SetTalkButtonRequest(int) override {}
    int PHPGetGroup(const std::string& user, const std::string& client, BOOL consoleChannel,
                    std::string& group) override {
        return ::PHPGetGroup(*this, user, client, consoleChannel, group);
    }
    void OnCommand(const PHPCommand& command, CPHPRequestSocket& socket) override {
        if (!m_commands || !m_commands->Handle(command, socket))
            socket.GetText() = "Succ=FALSE\n";
    }

    CVocalixThread m_voice;
    COnlineUserTable m_users;
    std::string m_webRoot;
    CRemoteCommands* m_commands = nullptr;
};

// One request on a new connection from a thread of its own while this (the UI) thread serves it.
std::string Exchange(int port, const std::string& bytes) {
    std::string reply;
    QEventLoop loop;
    std::thread client([&] {
        reply = corvanta::bench::Exchange(port, bytes, true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return reply;
}

// The command socket with ann on the board, on this thread.
class BoardServer {
public:
    BoardServer() {
        App();
        m_window = std::make_shared<CBenchWindow>();
        m_window->m_webRoot = std::filesystem::temp_directory_path().string() + "/bench_remote_board_" +
                              std::to_string(getpid());
        std::filesystem::create_directories(m_window->m_webRoot + "/temp");
        m_commands = std::make_unique<CRemoteCommands>(*m_window);
        m_commands->SetSoundPlayer([](int) {});
        m_window->m_commands = m_commands.get();
        m_window->m_users.Add("ann", "127.0.0.1", FALSE, "video");
        int result = -2;
        m_commands->PHPRemoteRequest("hi", "ann", "", "127.0.0.1", FALSE, [&](int r) { result = r; });
        for (CRemoteRequestDlg* dialog : m_commands->OpenRequests())
            dialog->accept();
        m_doc = std::make_unique<CPHPSocketDoc>(0, m_window);
        if (result == CRemoteCommands::kAccepted && m_doc->StartListening())
            m_port = m_doc->GetPort();
    }
    ~BoardServer() {
        m_doc.reset();
        m_window->m_commands = nullptr;
        m_commands.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_window->m_webRoot, ignored);
    }
    int Port() const { return m_port; }
    CChatDlg* Board() const { return m_commands->GetBoard(); }

private:
    std::shared_ptr<CBenchWindow> m_window;
    std::unique_ptr<CRemoteCommands> m_commands;
    std::unique_ptr<CPHPSocketDoc> m_doc;
    int m_port = 0;
};

void BM_ReadMessagesWith1KB(benchmark::State& state) {
    // Made and ended within the run: the board is a widget, which must go while the program's
    // application and Qt's own state still stand.
    BoardServer server;
    if (server.Port() == 0) {
        state.SkipWithError("no board");
        return;
    }
    const QString text(1024, QLatin1Char('x'));
    server.Board()->hide(); // the read's cost, not the board's painting
    for (auto _ : state) {
        state.PauseTiming();
        server.Board()->InputLine()->setText(text);
        server.Board()->OnSend();
        QCoreApplication::processEvents(); // the transcript's layout, outside the timed read
        state.ResumeTiming();
        const std::string reply = Exchange(server.Port(), corvanta::bench::CommandBytes({"RM", "ann", "127.0.0.1"}));
        if (reply != "Succ=CHANGED\n") {
            state.SkipWithError(("RM: " + reply).c_str());
            return;
        }
    }
}

void BM_GroupQuery(benchmark::State& state) {
    // Made and ended within the run: the board is a widget, which must go while the program's
    // application and Qt's own state still stand.
    BoardServer server;
    if (server.Port() == 0) {
        state.SkipWithError("no board");
        return;
    }
    for (auto _ : state) {
        const std::string reply = Exchange(server.Port(), corvanta::bench::CommandBytes({"GG", "ann", "127.0.0.1"}));
        if (reply != "Group=video\n") {
            state.SkipWithError(("GG: " + reply).c_str());
            return;
        }
    }
}

constexpr int kTranscriptLines = 10000;
constexpr int kMessageLines = 50;

std::string Message() {
    std::string message;
    for (int i = 0; i < kMessageLines; ++i)
        message += "  line " + std::to_string(i) + " of a message from a remote user\r\n";
    return message;
}

void BM_WriteTranscript50Lines(benchmark::State& state) {
    App();
    CChatDlg board("bench");
    board.AddUser("ann", "127.0.0.1", "");
    std::string filler;
    for (int i = 0; i < kTranscriptLines; ++i)
        filler += "earlier line " + std::to_string(i) + "\n";
    board.WriteTranscript(filler, "ann", CChatDlg::kColours[0], true);
    const std::string message = Message();
    for (auto _ : state)
        board.WriteTranscript(message, "ann", CChatDlg::kColours[0], true);
}

void BM_QtInsertText50Lines(benchmark::State& state) {
    App();
    QTextEdit edit;
    edit.setUndoRedoEnabled(false);
    QTextCursor cursor(edit.document());
    QString filler;
    for (int i = 0; i < kTranscriptLines; ++i)
        filler += QString("ann -> earlier line %1\n").arg(i);
    cursor.insertText(filler);
    QString block;
    for (int i = 0; i < kMessageLines; ++i)
        block += QString("ann -> line %1 of a message from a remote user\n").arg(i);
    for (auto _ : state) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(block);
        edit.ensureCursorVisible();
    }
}

} // namespace

BENCHMARK(BM_ReadMessagesWith1KB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteTranscript50Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtInsertText50Lines)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_ReadMessagesWith1KB, BM_GroupQuery);
CORVANTA_BENCH_RATIO(BM_WriteTranscript50Lines, BM_QtInsertText50Lines);
