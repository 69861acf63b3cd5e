#include "platform/MessageFrame.h"
#include "platform/MessageWindow.h"
#include "platform/WindowTable.h"
#include "tests/platform/WinPeer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono;
using corvanta::test::ChildProcess;
using corvanta::test::HelperPath;

namespace {

// A window on a thread of its own that runs an event loop.
class WindowThread {
public:
    explicit WindowThread(platform::WindowProcedure procedure) {
        std::promise<HWND> ready;
        auto id = ready.get_future();
        m_thread.reset(QThread::create([this, procedure, &ready] {
            QEventLoop loop;
            platform::CMessageWindow window;
            window.Attach(nullptr, procedure);
            m_loop = &loop;
            ready.set_value(window.Id());
            loop.exec();
        }));
        m_thread->start();
        m_id = id.get();
    }
    ~WindowThread() {
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        m_thread->wait();
    }
    HWND Id() const { return m_id; }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
    HWND m_id = 0;
};

// The winpeer helper with its window.
struct Peer {
    ChildProcess process;
    HWND window = 0;
    int pid = 0;

    bool Start() {
        if (!process.Start({HelperPath("winpeer")}))
            return false;
        auto w = process.ReadLine();
        auto p = process.ReadLine();
        if (!w || !p || w->rfind("window ", 0) != 0 || p->rfind("pid ", 0) != 0)
            return false;
        window = std::stoi(w->substr(7));
        pid = std::stoi(p->substr(4));
        return true;
    }
    // The next line that starts with prefix (others are skipped).
    std::string Expect(const std::string& prefix) {
        while (auto line = process.ReadLine())
            if (line->rfind(prefix, 0) == 0)
                return *line;
        return "(no " + prefix + ")";
    }
};

long long ElapsedMs(steady_clock::time_point since) {
    return duration_cast<milliseconds>(steady_clock::now() - since).count();
}

} // namespace

TEST(Messages, SendRunsTheProcedureOnTheWindowsThreadAndReturnsItsResult) {
    std::atomic<bool> onWorker{false};
    std::thread::id mainThread = std::this_thread::get_id();
    WindowThread worker([&](UINT msg, WPARAM w, LPARAM) -> LRESULT {
        onWorker = std::this_thread::get_id() != mainThread;
        EXPECT_EQ(platform::MessageSenderPid(), getpid());
        return msg == WM_USER ? static_cast<LRESULT>(w * 2) : 0;
    });
    EXPECT_EQ(platform::SendMessage(worker.Id(), WM_USER, 21, 0), 42);
    EXPECT_TRUE(onWorker);

    // On the window's own thread a send is a plain call.
    int depth = 0;
    platform::CMessageWindow local;
    ASSERT_TRUE(local.Attach(nullptr, [&](UINT, WPARAM w, LPARAM) -> LRESULT {
        ++depth;
        return static_cast<LRESULT>(w + 1);
    }));
    EXPECT_EQ(platform::SendMessage(local.Id(), WM_USER, 1, 0), 2);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(platform::MessageSenderPid(), 0);

    // WM_COPYDATA reaches another thread as a copy with its dwData.
    std::string seen;
    ULONG_PTR seenData = 0;
    WindowThread copier([&](UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg != WM_COPYDATA)
            return 0;
        auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l);
        seen.assign(static_cast<const char*>(copy->lpData), copy->cbData);
        seenData = copy->dwData;
        return 100;
    });
    std::string block(1128, 'x');
    block[0] = 'S';
    COPYDATASTRUCT copy{14, static_cast<DWORD>(block.size()), block.data()};
    EXPECT_EQ(platform::SendMessage(copier.Id(), WM_COPYDATA, static_cast<WPARAM>(local.Id()),
                                    reinterpret_cast<LPARAM>(&copy)),
              100);
    EXPECT_EQ(seen, block);
    EXPECT_EQ(seenData, 14u);
}

TEST(Messages, PostsArriveInOrderAndPostingToAGoneWindowIsHarmless) {
    std::atomic<int> inOrder{0};
    std::atomic<bool> gap{false};
    std::vector<std::thread::id> seenOn;
    WindowThread worker([&](UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_APP + 1) {
            if (static_cast<int>(w) == inOrder)
                ++inOrder;
            else
                gap = true;
        }
        return 0;
    });
    // From a plain thread that has no event loop of its own.
    std::thread poster([&] {
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(platform::PostMessage(worker.Id(), WM_APP + 1, static_cast<WPARAM>(i), 0));
    });
    poster.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inOrder == 2000 || gap; }, 10000));
    EXPECT_FALSE(gap);

    HWND gone;
    {
        platform::CMessageWindow window;
        ASSERT_TRUE(window.Attach(nullptr, [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; }));
        gone = window.Id();
        EXPECT_TRUE(platform::IsWindow(gone));
    }
    EXPECT_FALSE(platform::IsWindow(gone));
    EXPECT_FALSE(platform::PostMessage(gone, WM_APP, 0, 0));
    EXPECT_FALSE(platform::PostMessage(0, WM_APP, 0, 0));
    EXPECT_EQ(platform::SendMessage(gone, WM_APP, 0, 0), 0);
    DWORD_PTR result = 5;
    EXPECT_EQ(platform::SendMessageTimeout(gone, WM_APP, 0, 0, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(result, 5u);
    // WM_COPYDATA is synchronous only.
    EXPECT_FALSE(platform::PostMessage(worker.Id(), WM_COPYDATA, 0, 0));
}

TEST(Messages, WindowGoesWithItsOwnerObjectAndQueuedMessagesAreDropped) {
    int calls = 0;
    auto* owner = new QObject;
    platform::CMessageWindow window;
    ASSERT_TRUE(window.Attach(owner, [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; }));
    HWND id = window.Id();
    EXPECT_EQ(platform::WindowOf(owner), id);
    EXPECT_EQ(platform::WindowObject(id), owner);
    ASSERT_TRUE(platform::PostMessage(id, WM_USER, 0, 0));
    delete owner;
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(window.Id(), 0);
    EXPECT_FALSE(platform::IsWindow(id));

    // Attaching is for the owner's own thread.
    QObject elsewhere;
    QThread thread;
    elsewhere.moveToThread(&thread);
    platform::CMessageWindow other;
    EXPECT_FALSE(other.Attach(&elsewhere, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
}

TEST(Messages, SendMessageTimeoutGivesUpOnAStuckThreadAndDropsTheLateResult) {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    WindowThread worker([&](UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_USER + 1) {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return release; });
            return 77;
        }
        return static_cast<LRESULT>(w);
    });
    DWORD_PTR result = 0;
    auto start = steady_clock::now();
    EXPECT_EQ(platform::SendMessageTimeout(worker.Id(), WM_USER + 1, 0, 0, SMTO_NORMAL, 500, &result), 0);
    EXPECT_GE(ElapsedMs(start), 500);
    EXPECT_EQ(result, 0u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    // The next call gets its own answer, not the stuck one's.
    EXPECT_NE(platform::SendMessageTimeout(worker.Id(), WM_USER + 2, 9, 0, SMTO_NORMAL, 5000, &result), 0);
    EXPECT_EQ(result, 9u);
}

TEST(Messages, ThreadsThatSendToEachOtherServeEachOthersSends) {
    // Each window's procedure sends once to the other window while the other thread is itself
    // blocked in a send; both must finish. A handler may also run a nested event loop.
    std::atomic<HWND> first{0}, second{0};
    auto procedure = [](std::atomic<HWND>* other) {
        return [other](UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_USER + 1)
                return platform::SendMessage(*other, WM_USER + 2, 0, 0) + 1;
            if (msg == WM_USER + 2) {
                QEventLoop nested;
                QTimer::singleShot(20, &nested, &QEventLoop::quit);
                nested.exec();
                return 10;
            }
            return 0;
        };
    };
    WindowThread a(procedure(&second));
    WindowThread b(procedure(&first));
    first = a.Id();
    second = b.Id();
    // Each thread-owned window is asked, from a third thread, to send to the other at once.
    std::atomic<int> ready{0};
    auto ask = [&](HWND target) {
        ++ready;
        while (ready < 2) {
        }
        return platform::SendMessage(target, WM_USER + 1, 0, 0);
    };
    auto ra = std::async(std::launch::async, ask, a.Id());
    auto rb = std::async(std::launch::async, ask, b.Id());
    ASSERT_EQ(ra.wait_for(seconds(20)), std::future_status::ready);
    ASSERT_EQ(rb.wait_for(seconds(20)), std::future_status::ready);
    EXPECT_EQ(ra.get(), 11);
    EXPECT_EQ(rb.get(), 11);
}

TEST(Messages, RegisteredMessagesAreTheSameInEveryProcessOfTheRoot) {
    UINT job = platform::RegisterWindowMessage("Job Manager Timer");
    UINT exit = platform::RegisterWindowMessage("GRIDVUE_EXIT_TIMER");
    EXPECT_GE(job, 0xC000u);
    EXPECT_LE(job, 0xFFFFu);
    EXPECT_GE(exit, 0xC000u);
    EXPECT_NE(job, exit);
    EXPECT_EQ(platform::RegisterWindowMessage("JOB MANAGER timer"), job);
    EXPECT_EQ(platform::RegisterWindowMessage(""), 0u);
    EXPECT_EQ(platform::RegisterWindowMessage(std::string(256, 'a')), 0u);
    EXPECT_NE(platform::RegisterWindowMessage(std::string(255, 'a')), 0u);

    Peer peer;
    ASSERT_TRUE(peer.Start());
    peer.process.WriteLine("register job manager TIMER");
    EXPECT_EQ(peer.Expect("msg "), "msg " + std::to_string(job));
    // A name the other process registers first gets the same id here too.
    peer.process.WriteLine("register MOUSE____________EVENT");
    std::string theirs = peer.Expect("msg ");
    EXPECT_EQ(theirs, "msg " + std::to_string(platform::RegisterWindowMessage("MOUSE____________EVENT")));
    EXPECT_NE(theirs, "msg " + std::to_string(job));
    peer.process.WriteLine("quit");
}

TEST(Messages, AnotherProcessesWindowStaysAWindowWhileThisProcessIsOutOfDescriptors) {
    // A process whose descriptors a flood of connections used up cannot open another process's
    // status; its watch of a parent window must not take that for the parent's end.
    Peer peer;
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(platform::IsWindow(peer.window));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd; (fd = dup(2)) >= 0;)
        held.push_back(fd);
    const int error = errno;
    const BOOL alive = platform::IsWindow(peer.window);
    for (int fd : held)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_EQ(error, EMFILE);
    EXPECT_TRUE(alive);

    // Its end is still seen as one.
    peer.process.WriteLine("quit");
    ASSERT_TRUE(peer.process.Wait().has_value());
    EXPECT_FALSE(platform::IsWindow(peer.window));
}

TEST(Messages, PeersEndWellWhenTheirInputEndsAsTheyQuit) {
    // The end of its input reaches each peer as it quits: at once, or once its window has gone and
    // the program is ending.
    std::vector<Peer> peers(12);
    for (Peer& peer : peers)
        ASSERT_TRUE(peer.Start());
    for (std::size_t i = 0; i < peers.size(); ++i) {
        peers[i].process.WriteLine("quit");
        const auto until = steady_clock::now() + 30s;
        while (i % 2 && platform::IsWindow(peers[i].window) && steady_clock::now() < until)
            std::this_thread::yield();
        peers[i].process.CloseInput();
    }
    for (std::size_t i = 0; i < peers.size(); ++i)
        EXPECT_EQ(peers[i].process.Wait(), std::optional<int>(0)) << i;
}

TEST(Messages, CopyDataReachesAnotherProcessWithTheRealSender) {
    platform::CMessageWindow self;
    ASSERT_TRUE(self.Attach(nullptr, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
    Peer peer;
    ASSERT_TRUE(peer.Start());
    EXPECT_TRUE(platform::IsWindow(peer.window));
    EXPECT_EQ(platform::GetWindowProcessId(peer.window), peer.pid);
    // The native id a window's process records is what every process reads; only its owner sets it.
    EXPECT_EQ(platform::GetWindowNativeId(peer.window), 0u);
    peer.process.WriteLine("native 4194311");
    EXPECT_EQ(peer.Expect("native "), "native 1");
    EXPECT_EQ(platform::GetWindowNativeId(peer.window), 4194311u);
    EXPECT_FALSE(platform::SetWindowNativeId(peer.window, 7));
    EXPECT_EQ(platform::GetWindowNativeId(peer.window), 4194311u);

    std::string block(1128, '\0');
    unsigned long sum = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 7 + 3);
        sum += static_cast<unsigned char>(block[i]);
    }
    COPYDATASTRUCT copy{14, static_cast<DWORD>(block.size()), block.data()};
    LRESULT r = platform::SendMessage(peer.window, WM_COPYDATA, static_cast<WPARAM>(self.Id()),
                                      reinterpret_cast<LPARAM>(&copy));
    EXPECT_EQ(r, winpeer::kCopyDataResult);
    EXPECT_EQ(peer.Expect("copydata "), "copydata 14 1128 " + std::to_string(sum) + " " +
                                            std::to_string(getpid()) + " " + std::to_string(self.Id()));
    // Plain sends carry their parameters both ways.
    EXPECT_EQ(platform::SendMessage(peer.window, winpeer::kEcho, 41, 0), 42);
    // Too large a block is refused before anything is sent.
    std::string big(platform::kMaxCopyData + 1, 'b');
    COPYDATASTRUCT large{1, static_cast<DWORD>(big.size()), big.data()};
    EXPECT_EQ(platform::SendMessage(peer.window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&large)), 0);
    peer.process.WriteLine("quit");
}

TEST(Messages, TwoProcessesSendingToEachOtherAtOnceBothComplete) {
    platform::CMessageWindow self;
    int served = 0;
    HWND peerWindow = 0;
    ASSERT_TRUE(self.Attach(nullptr, [&](UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == winpeer::kPing)
            return 42;
        if (msg == winpeer::kSendBack) {
            ++served;
            return platform::SendMessage(static_cast<HWND>(l), winpeer::kPing, 0, 0) + 1;
        }
        return 0;
    }));
    Peer peer;
    ASSERT_TRUE(peer.Start());
    peerWindow = peer.window;
    for (int round = 0; round < 5; ++round) {
        // The peer sends to us while we send to it: each handler sends back once.
        peer.process.WriteLine("send " + std::to_string(self.Id()) + " " +
                               std::to_string(winpeer::kSendBack) + " 0 " + std::to_string(peerWindow));
        EXPECT_EQ(platform::SendMessage(peerWindow, winpeer::kSendBack, 0, self.Id()), 43);
        // Its send may still wait for our thread: serve it.
        std::string result;
        auto done = std::async(std::launch::async, [&] { return peer.Expect("result "); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.wait_for(0s) == std::future_status::ready; }, 10000));
        EXPECT_EQ(done.get(), "result 43");
    }
    EXPECT_EQ(served, 5);
    peer.process.WriteLine("quit");
}

TEST(Messages, SendMessageTimeoutToAStuckProcessReturnsInTimeAndDropsTheLateResult) {
    Peer peer;
    ASSERT_TRUE(peer.Start());
    DWORD_PTR result = 0;
    auto start = steady_clock::now();
    LRESULT ok =
        platform::SendMessageTimeout(peer.window, winpeer::kStuck, 1500, 0, SMTO_NORMAL, 500, &result);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(result, 0u);
    EXPECT_GE(ElapsedMs(start), 500);
    // After the stuck handler ends, the next send gets its own result, not the late 77.
    EXPECT_EQ(platform::SendMessage(peer.window, winpeer::kEcho, 5, 0), 6);
    EXPECT_EQ(peer.Expect("late"), "late done");
    EXPECT_EQ(platform::SendMessage(peer.window, winpeer::kEcho, 8, 0), 9);
    peer.process.WriteLine("quit");
}

TEST(Messages, PostsToAnotherProcessKeepTheirOrder) {
    Peer peer;
    ASSERT_TRUE(peer.Start());
    constexpr int kPosts = 5000;
    for (int i = 0; i < kPosts; ++i)
        ASSERT_TRUE(platform::PostMessage(peer.window, winpeer::kSequence, static_cast<WPARAM>(i), 0));
    LRESULT count = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            count = platform::SendMessage(peer.window, winpeer::kCount, 0, 0);
            return count == kPosts || count < 0;
        },
        20000));
    EXPECT_EQ(count, kPosts);
    peer.process.WriteLine("quit");
}

TEST(Messages, WindowsOfAKilledProcessAreGoneAtOnce) {
    Peer peer;
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(platform::IsWindow(peer.window));
    // A send that waits when the process dies ends with 0.
    auto pending = std::async(std::launch::async,
                              [&] { return platform::SendMessage(peer.window, winpeer::kStuck, 10000, 0); });
    std::this_thread::sleep_for(100ms); // let the send reach the peer first
    peer.process.Kill(SIGKILL);         // not reaped: the process stays a zombie meanwhile
    // Gone as soon as the kernel has ended it, not when someone collects it.
    auto start = steady_clock::now();
    while (platform::IsWindow(peer.window) && ElapsedMs(start) < 20000)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(platform::IsWindow(peer.window));
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(pending.get(), 0);
    // The main thread may be a zombie while the kernel still ends the others with the sockets open:
    // a post can reach the socket until then.
    start = steady_clock::now();
    while (platform::PostMessage(peer.window, WM_USER, 0, 0) && ElapsedMs(start) < 20000)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(platform::PostMessage(peer.window, WM_USER, 0, 0));
    EXPECT_EQ(platform::GetWindowProcessId(peer.window), 0);
    EXPECT_EQ(platform::GetWindowNativeId(peer.window), 0u);
    EXPECT_EQ(platform::SendMessage(peer.window, winpeer::kEcho, 1, 0), 0);
}

namespace {

// A frame as it goes over the wire, written by hand so that it can be wrong.
struct RawFrame {
    std::uint32_t kind = 2;
    std::uint32_t flags = 0;
    std::uint64_t call = 0;
    std::int32_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint64_t dwData = 0;
    std::uint32_t cbData = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(RawFrame) == platform::Internal::kFrameHeaderBytes);

std::string Packet(const RawFrame& f, std::size_t extra = 0) {
    std::string p(sizeof f + extra, 'A');
    std::memcpy(p.data(), &f, sizeof f);
    return p;
}

// A connection of our own to the endpoint of the thread that owns window.
int ConnectRaw(HWND window) {
    auto owner = platform::Internal::WindowTable::Get()->Owner(window);
    if (!owner)
        return -1;
    std::string path = platform::Internal::WindowsDir() + "/" + std::to_string(owner->process.pid) + "-" +
                       std::to_string(owner->process.start) + "-" + std::to_string(owner->tid);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        s = -1;
    }
    return s;
}

// The next packet on s, waiting 10 s at most; "" at the end of the connection or on time-out.
std::string ReadPacket(int s) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1)
        return "";
    std::string buffer(platform::Internal::kMaxFrameBytes, '\0');
    ssize_t n = recv(s, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buffer;
}

} // namespace

TEST(Messages, HostileFramesAreDroppedAndTheReceiverServesTheNextGoodOne) {
    Peer peer;
    ASSERT_TRUE(peer.Start());
    int s = ConnectRaw(peer.window);
    ASSERT_GE(s, 0);
    RawFrame echo;
    echo.hwnd = peer.window;
    echo.message = winpeer::kEcho;
    struct Case {
        const char* what;
        std::string packet;
    };
    auto with = [&](auto change, std::size_t extra = 0) {
        RawFrame f = echo;
        change(f);
        return Packet(f, extra);
    };
    const std::int64_t wild = 0x4141414141414141; // a pointer of the sender's, meaningless here
    std::vector<Case> cases = {
        {"WM_COPYDATA without its bytes",
         with([&](RawFrame& f) { f.message = WM_COPYDATA, f.lParam = wild; })},
        {"WM_COPYDATA flagged but with a pointer",
         with([&](RawFrame& f) { f.message = WM_COPYDATA, f.flags = 1, f.lParam = wild; })},
        {"posted WM_COPYDATA",
         with([&](RawFrame& f) { f.kind = 1, f.message = WM_COPYDATA, f.lParam = wild; })},
        {"header cut short", Packet(echo).substr(0, 40)},
        {"more bytes than it says", with([](RawFrame& f) { f.cbData = 10; }, 20)},
        {"bytes on a plain send", with([](RawFrame& f) { f.flags = 1, f.cbData = 4; }, 4)},
        {"larger than any frame",
         with([](RawFrame& f) { f.message = WM_COPYDATA, f.flags = 1, f.cbData = 70000; }, 70000)},
        {"unknown kind", with([](RawFrame& f) { f.kind = 9; })},
        {"reserved field set", with([](RawFrame& f) { f.reserved = 7; })},
        {"window 0", with([](RawFrame& f) { f.hwnd = 0; })},
        {"a reply nobody asked for", with([](RawFrame& f) { f.kind = 3, f.hwnd = 0, f.message = 0; })},
        {"empty packet", ""},
    };
    std::uint64_t call = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(send(s, c.packet.data(), c.packet.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.packet.size()));
        // Nothing answers the bad frame: the next packet is the answer to the good one after it.
        RawFrame good = echo;
        good.call = ++call;
        good.wParam = call;
        std::string packet = Packet(good);
        ASSERT_EQ(send(s, packet.data(), packet.size(), MSG_NOSIGNAL), static_cast<ssize_t>(packet.size()));
        std::string reply = ReadPacket(s);
        ASSERT_EQ(reply.size(), sizeof(RawFrame)) << "the receiver went";
        RawFrame r;
        std::memcpy(&r, reply.data(), sizeof r);
        EXPECT_EQ(r.kind, 3u);
        EXPECT_EQ(r.call, call);
        EXPECT_EQ(r.lParam, static_cast<std::int64_t>(call + 1));
    }
    close(s);
    EXPECT_EQ(platform::SendMessage(peer.window, winpeer::kEcho, 1, 0), 2);
    peer.process.WriteLine("quit");
}
