// Window messages between processes against a Qt queued signal between two threads of one process,
// in the same run: the round trip of one SendMessage, and the throughput of PostMessage.
#include "bench/support/BenchRatio.h"
#include "platform/MessageWindow.h"
#include "tests/platform/WinPeer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBatch = 1000;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_messages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The winpeer helper (built with the tests) in another process, with its window.
struct Peer {
    QProcess process;
    HWND window = 0;

    bool Start() {
        App();
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return false;
        std::string dir(self, static_cast<std::size_t>(n));
        dir.resize(dir.find_last_of('/'));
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

class Receiver : public QObject {
    Q_OBJECT
public:
    int count = 0;
    int expected = 0;
public slots:
    void OnPing(int value) { emit Pong(value + 1); }
    void OnItem(int) {
        if (++count == expected)
            emit Done();
    }
signals:
    void Pong(int value);
    void Done();
};

class Sender : public QObject {
    Q_OBJECT
signals:
    void Ping(int value);
    void Item(int value);
};

// A receiver on a thread of its own, connected by queued signals both ways.
struct QtPair {
    QThread thread;
    Receiver receiver;
    Sender sender;
    QEventLoop loop;

    QtPair() {
        App();
        receiver.moveToThread(&thread);
        QObject::connect(&sender, &Sender::Ping, &receiver, &Receiver::OnPing, Qt::QueuedConnection);
        QObject::connect(&sender, &Sender::Item, &receiver, &Receiver::OnItem, Qt::QueuedConnection);
        QObject::connect(&receiver, &Receiver::Pong, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QObject::connect(&receiver, &Receiver::Done, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread.start();
    }
    ~QtPair() {
        thread.quit();
        thread.wait();
    }
};

void BM_SendMessageAcrossProcesses(benchmark::State& state) {
    Peer peer;
    if (!peer.Start()) {
        state.SkipWithError("winpeer (built with the tests) is missing");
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

void BM_QtQueuedSignalRoundTrip(benchmark::State& state) {
    QtPair pair;
    int i = 0;
    for (auto _ : state) {
        emit pair.sender.Ping(i++);
        pair.loop.exec();
    }
}

void BM_PostMessageAcrossProcesses(benchmark::State& state) {
    Peer peer;
    if (!peer.Start()) {
        state.SkipWithError("winpeer (built with the tests) is missing");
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

void BM_QtQueuedSignalThroughput(benchmark::State& state) {
    QtPair pair;
    for (auto _ : state) {
        pair.receiver.count = 0;
        pair.receiver.expected = kBatch;
        for (int i = 0; i < kBatch; ++i)
            emit pair.sender.Item(i);
        pair.loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(BM_SendMessageAcrossProcesses);
BENCHMARK(BM_QtQueuedSignalRoundTrip);
BENCHMARK(BM_PostMessageAcrossProcesses);
BENCHMARK(BM_QtQueuedSignalThroughput);
CORVANTA_BENCH_RATIO(BM_SendMessageAcrossProcesses, BM_QtQueuedSignalRoundTrip);
CORVANTA_BENCH_RATIO(BM_PostMessageAcrossProcesses, BM_QtQueuedSignalThroughput);

#include "MessagesBench.moc"
