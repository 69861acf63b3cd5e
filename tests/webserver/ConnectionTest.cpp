// Connections over loopback: bounded input, time-outs on the simulated clock, page runs, downloads
// that outlive their server, and replies that arrive whole before the lingering close.

#include "tests/webserver/WebServerTestSupport.h"

#include "webserver/ConnectionPoll.h"
#include "webserver/RequestSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace webtest;

class Connection : public ServerTest {
protected:
    // Runs the client on a thread of its own while the loop serves; bounded by the client's own
    // socket time-outs and by SpinUntil's bound.
    template <typename F> auto WithClient(F client) {
        auto future = std::async(std::launch::async, client);
        EXPECT_TRUE(SpinUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, 120s));
        return future.get();
    }
    // The body of /a.txt as a client of an address of its own gets it (empty when it was closed
    // unread).
    std::string NewcomerBody() {
        return SplitReply(WithClient([this] {
                   RawClient client(m_port, 0, "127.0.0.200");
                   std::string out;
                   client.Send("GET /a.txt HTTP/1.0\r\n\r\n");
                   client.ReadAll(out);
                   return out;
               }))
            .body;
    }
};

TEST_F(Connection, OversizedRequestsGetA400ThatArrivesWhole) {
    for (const std::string& request : {
             "GET /" + std::string(100 * 1024, 'a') + " HTTP/1.0\r\n\r\n",
             "POST /page.php3 HTTP/1.0\r\nContent-Length: 20000000\r\n\r\n" + std::string(20000000, 'b'),
         }) {
        auto [whole, reply] = WithClient([this, &request] {
            RawClient client(m_port);
            std::string out;
            bool sent = client.Send(request);
            bool whole = sent && client.ReadAll(out);
            return std::make_pair(whole, out);
        });
        EXPECT_TRUE(whole) << "the connection was reset";
        EXPECT_EQ(SplitReply(reply).Status(), "HTTP/1.1 400 Bad Request");
        EXPECT_TRUE(m_handlers->Calls().empty());
    }
}

// Advances the clock one second at a time until done() holds (the server looks at its time-outs a
// few times a second); returns the simulated time it took, or -1 after 300 steps.
std::int64_t AdvanceUntil(CSimulatedClock& clock, const std::function<bool()>& done) {
    for (std::int64_t advanced = 0; advanced <= 300000; advanced += 1000) {
        if (SpinUntil(done, 400ms))
            return advanced;
        clock.Advance(1000);
    }
    return -1;
}

TEST_F(Connection, StalledRequestsCloseOnTheClock) {
    struct Case {
        std::string sent;     // what the client sends before it stalls
        std::int64_t limitMs; // simulated time after which the server closes
    };
    for (const Case& c : std::vector<Case>{
             {"", CRequestSocket::kHeadTimeoutMs},
             {"GET /a.txt HTTP/1.0\r\nHost: x", CRequestSocket::kHeadTimeoutMs},
             {"POST /a.php3 HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd", CRequestSocket::kBodyTimeoutMs},
         }) {
        std::atomic<bool> connected{false};
        auto future = std::async(std::launch::async, [&] {
            RawClient client(m_port);
            client.Send(c.sent);
            connected = true;
            std::string out;
            bool ended = client.ReadAll(out); // until the server closes
            return std::make_pair(ended, out);
        });
        ASSERT_TRUE(SpinUntil([&] { return connected && CRequestSocket::LiveCount() == 1; }));
        SpinFor(300ms); // the server takes what was sent
        m_clock.Advance(c.limitMs - 1000);
        SpinFor(600ms);
        EXPECT_EQ(future.wait_for(0s), std::future_status::timeout) << "closed early: " << c.sent;
        const std::int64_t more =
            AdvanceUntil(m_clock, [&] { return future.wait_for(0s) == std::future_status::ready; });
        ASSERT_GE(more, 1000) << c.sent;
        auto [ended, out] = future.get();
        EXPECT_TRUE(ended) << c.sent;
        EXPECT_EQ(out, "") << c.sent;
        EXPECT_GE(AdvanceUntil(m_clock, [] { return CRequestSocket::LiveCount() == 0; }), 0);
    }
}

TEST_F(Connection, ABodyThatTricklesIsCutOffWithinItsTimeOut) {
    // A byte every 5 s never pauses long enough for a pause rule; the whole body would take 200 s.
    RawClient client(m_port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send("POST /a.php3 HTTP/1.0\r\nContent-Length: 40\r\n\r\n"));
    ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 1; }));
    std::int64_t advanced = 0;
    for (int i = 0; i < 40 && CRequestSocket::LiveCount() == 1; ++i) {
        ASSERT_TRUE(client.Send("b"));
        SpinFor(300ms); // the server takes the byte
        m_clock.Advance(5000);
        advanced += 5000;
        SpinUntil([] { return CRequestSocket::LiveCount() == 0; }, 600ms);
    }
    EXPECT_EQ(CRequestSocket::LiveCount(), 0) << "still open after " << advanced << " ms";
    EXPECT_GE(advanced, CRequestSocket::kBodyTimeoutMs);
    std::string out;
    EXPECT_TRUE(client.ReadAll(out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(m_handlers->Calls().empty());
}

TEST_F(Connection, OneAddressHoldsABoundedNumberOfConnections) {
    WriteFile(Path("/a.txt"), "hello");
    auto fetch = [this](const std::string& from) {
        return WithClient([this, from] {
            RawClient client(m_port, 0, from);
            std::string out;
            client.Send("GET /a.txt HTTP/1.0\r\n\r\n");
            client.ReadAll(out);
            return out;
        });
    };
    // Idle connections of one address, each accepted before the next connects.
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < CRequestSocket::kMaxPerAddress; ++i) {
        held.push_back(std::make_unique<RawClient>(m_port));
        ASSERT_TRUE(held.back()->Connected());
        ASSERT_TRUE(SpinUntil([&] { return CRequestSocket::LiveCount() == i + 1; })) << i;
    }
    // One more of that address is closed unread; another address is served as ever.
    EXPECT_EQ(fetch("127.0.0.1"), "");
    EXPECT_EQ(CRequestSocket::LiveCount(), CRequestSocket::kMaxPerAddress);
    EXPECT_EQ(SplitReply(fetch("127.0.0.2")).body, "hello");
    // A connection that ends makes room again.
    held.pop_back();
    ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == CRequestSocket::kMaxPerAddress - 1; }));
    EXPECT_EQ(SplitReply(fetch("127.0.0.1")).body, "hello");
}

TEST_F(Connection, AReaderThatStopsIsCutAfterASendStall) {
    // 10 MB stall in the server's own buffer; 1 MB all goes to the system's send queue at once
    // (loopback buffers take megabytes), where it stalls just the same.
    for (const std::size_t size : {std::size_t(10) * 1024 * 1024, std::size_t(1024) * 1024}) {
        WriteFile(Path("/big.bin"), std::string(size, 'z'));
        std::promise<void> stalled;
        std::shared_future<void> go = stalled.get_future().share();
        auto future = std::async(std::launch::async, [&] {
            RawClient client(m_port, 16 * 1024);
            client.Send("GET /big.bin HTTP/1.0\r\n\r\n");
            go.wait(); // reads nothing until the server gave up
            std::string out;
            const bool ended = client.ReadAll(out);
            return std::make_pair(ended, out.size());
        });
        ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 1; }));
        SpinFor(500ms); // the buffers fill and sending stalls
        m_clock.Advance(CRequestSocket::kSendTimeoutMs - 1000);
        SpinFor(600ms);
        EXPECT_EQ(CRequestSocket::LiveCount(), 1) << size;
        EXPECT_GE(AdvanceUntil(m_clock, [] { return CRequestSocket::LiveCount() == 0; }), 1000) << size;
        stalled.set_value();
        ASSERT_TRUE(SpinUntil([&] { return future.wait_for(0s) == std::future_status::ready; }));
        auto [ended, got] = future.get();
        EXPECT_FALSE(ended && got == size) << "the whole reply still came: " << size;
    }
}

TEST_F(Connection, ASlowButLiveReaderIsNotCutAndOneThatThenStopsIs) {
    // A reader far slower than the system's queue drains: the socket is not writable again for
    // minutes while the reader takes a little of it every few seconds.
    const std::size_t size = std::size_t(16) * 1024 * 1024;
    WriteFile(Path("/big.bin"), std::string(size, 'z'));
    RawClient client(m_port, 16 * 1024);
    ASSERT_TRUE(client.Send("GET /big.bin HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 1; }));
    SpinFor(500ms); // the buffers fill and sending stalls
    std::size_t got = 0;
    for (std::int64_t advanced = 0; advanced < 3 * CRequestSocket::kSendTimeoutMs; advanced += 2000) {
        m_clock.Advance(2000);
        const std::size_t read = client.Read(16 * 1024).size();
        ASSERT_EQ(read, 16u * 1024) << "cut after " << advanced << " ms and " << got << " bytes";
        got += read;
        SpinFor(250ms); // the server looks at its queue
    }
    EXPECT_EQ(CRequestSocket::LiveCount(), 1);
    // A reader that stops is still cut, once nothing moved for the time-out.
    m_clock.Advance(CRequestSocket::kSendTimeoutMs - 1000);
    SpinFor(600ms);
    EXPECT_EQ(CRequestSocket::LiveCount(), 1) << "cut early";
    EXPECT_GE(AdvanceUntil(m_clock, [] { return CRequestSocket::LiveCount() == 0; }), 1000);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// What the server handed to the system on its connections of port that the clients of this process
// have not read yet: the server's send queues and the clients' receive queues.
std::int64_t HandedAndUnread(int port) {
    std::int64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            local.sin_family != AF_INET ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        int queued = 0;
        if (ntohs(local.sin_port) == port && ioctl(fd, SIOCOUTQ, &queued) == 0)
            total += queued;
        else if (ntohs(peer.sin_port) == port && ioctl(fd, SIOCINQ, &queued) == 0)
            total += queued;
    }
    return total;
}

TEST_F(Connection, AReaderThatStopsIsHandedABoundedPartOfAFileAndTheWholeOnceItReads) {
    const std::string bytes = RandomBytes(std::size_t(16) * 1024 * 1024, 5);
    WriteFile(Path("/big.bin"), bytes);
    RawClient client(m_port, 64 * 1024);
    ASSERT_TRUE(client.Send("GET /big.bin HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 1; }));
    // The server fills what the system takes for the connection, then waits for the reader.
    std::int64_t handed = -1;
    for (int looks = 0; looks < 50; ++looks) {
        SpinFor(300ms);
        const std::int64_t now = HandedAndUnread(m_port);
        if (now > 0 && now == handed)
            break;
        handed = now;
    }
    // The bounded unsent queue and the reader's window; an unbounded queue takes megabytes.
    EXPECT_GT(handed, 0);
    EXPECT_LE(handed, 1024 * 1024);
    EXPECT_EQ(CRequestSocket::LiveCount(), 1);
    const std::string out = WithClient([&] {
        std::string got;
        client.ReadAll(got);
        return got;
    });
    const Reply reply = SplitReply(out);
    EXPECT_EQ(reply.Header("Content-length"), std::to_string(bytes.size()));
    EXPECT_TRUE(reply.body == bytes) << reply.body.size();
}

TEST_F(Connection, ADownloadWhoseFileChangesOrWhosePeerGoesEnds) {
    const std::size_t size = std::size_t(4) * 1024 * 1024;
    const std::string bytes = RandomBytes(size, 9);
    WriteFile(Path("/a.txt"), "hello");
    enum class Change { Shrinks, Grows, PeerResets };
    for (const Change change : {Change::Shrinks, Change::Grows, Change::PeerResets}) {
        SCOPED_TRACE(static_cast<int>(change));
        WriteFile(Path("/big.bin"), bytes);
        auto client = std::make_unique<RawClient>(m_port, 16 * 1024);
        ASSERT_TRUE(client->Send("GET /big.bin HTTP/1.0\r\n\r\n"));
        ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 1; }));
        SpinFor(500ms); // the buffers fill and sending stalls, early in the file
        std::string expected = bytes;
        if (change == Change::Shrinks) {
            ASSERT_EQ(truncate(Path("/big.bin").c_str(), static_cast<off_t>(size / 4)), 0);
            expected.resize(size / 4); // the reply ends where the file does
        } else if (change == Change::Grows) {
            std::ofstream(Path("/big.bin"), std::ios::binary | std::ios::app) << std::string(size / 4, 'g');
        } else {
            client->Reset();
        }
        if (change != Change::PeerResets) {
            const std::string out = WithClient([&] {
                std::string got;
                client->ReadAll(got);
                return got;
            });
            const Reply reply = SplitReply(out);
            EXPECT_EQ(reply.Header("Content-length"), std::to_string(size));
            EXPECT_TRUE(reply.body == expected) << reply.body.size(); // never past the announced length
        }
        client.reset(); // the server's lingering close ends with the peer's
        EXPECT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 0; }));
    }
    EXPECT_EQ(SplitReply(Fetch("/a.txt")).body, "hello");
}

TEST_F(Connection, ANewcomerAtTheBoundTakesAnIdleConnectionNeverADownload) {
    const std::size_t size = std::size_t(10) * 1024 * 1024;
    WriteFile(Path("/big.bin"), std::string(size, 'd'));
    WriteFile(Path("/a.txt"), "hello");
    LoweredDescriptorLimit limit(128);
    ASSERT_TRUE(limit.Ok());
    ASSERT_TRUE(m_doc->StartListening()); // the bounds of the limit now
    const int bound = CRequestSocket::MaxConnections();
    // The busiest address's oldest connection is a download the system's buffers cannot hold; the
    // bound is then filled with idle connections, that address's first.
    std::promise<void> served;
    std::shared_future<void> newcomerServed = served.get_future().share();
    auto download = std::async(std::launch::async, [&] {
        RawClient client(m_port, 16 * 1024, "127.0.0.2");
        client.Send("GET /big.bin HTTP/1.0\r\n\r\n");
        std::string out = client.Read(65536);
        newcomerServed.wait(); // reads on only once the newcomer was served
        client.ReadAll(out);
        return out;
    });
    ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 1; }));
    const int first = std::min(bound - 1, CRequestSocket::kMaxPerAddress - 1);
    FloodProcess idleFirst(m_port, {"127.0.0.2"}, first);
    ASSERT_TRUE(idleFirst.WaitConnected());
    FloodProcess idleRest(m_port, {"127.0.0.3"}, bound - 1 - first);
    ASSERT_TRUE(idleRest.WaitConnected());
    ASSERT_TRUE(SpinUntil([&] { return CRequestSocket::LiveCount() == bound; }));
    // A client of another address takes an idle connection's place.
    EXPECT_EQ(NewcomerBody(), "hello");
    served.set_value();
    ASSERT_TRUE(SpinUntil([&] { return download.wait_for(0s) == std::future_status::ready; }, 120s));
    const Reply whole = SplitReply(download.get());
    EXPECT_EQ(whole.Status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(whole.body.size(), size) << "the download was cut";
}

TEST_F(Connection, AtTheBoundReadersThatStopOrTrickleMakeRoomForNewcomersNeverALiveOne) {
    const std::size_t size = std::size_t(16) * 1024 * 1024;
    WriteFile(Path("/big.bin"), std::string(size, 'd'));
    WriteFile(Path("/a.txt"), "hello");
    WriteFile(Path("/page.php3"), "<?php ?>");
    m_handlers->Set("page", "hold");
    LoweredDescriptorLimit limit(128);
    ASSERT_TRUE(limit.Ok());
    ASSERT_TRUE(m_doc->StartListening()); // the bounds of the limit now
    const int bound = CRequestSocket::MaxConnections();
    // Readers of the busiest address, oldest first. What the live ones' peers acknowledge moves in
    // steps of a reopened receive window (the system reopens it only once much of it is free: 64 to
    // 96 KiB with the system's buffer), up to 25 s apart, so over a window it can be well below what
    // they read. (Slower readers with such a buffer meet the send time-out: their window stays closed
    // for 30 s.) Then one that takes 16 KB every 20 s and one that stops, both with small buffers,
    // whose peers' counts show it.
    const struct {
        const char* what;
        std::size_t chunk;    // what it takes at a time...
        std::int64_t everyMs; // ...this often (0: never)
        int receiveBuffer;    // 0: the system's
        int maxSegment;       // 0: loopback's own
        bool live;            // never to be taken
    } kinds[] = {
        {"4 KB/s", 8 * 1024, 2000, 0, 0, true},
        {"4 KB/s, a 64 KB buffer", 8 * 1024, 2000, 64 * 1024, 0, true},
        {"3.5 KB/s behind an MSS of 1448", 7 * 1024, 2000, 0, 1448, true},
        {"3.5 KB/s, a 64 KB buffer, behind an MSS of 1448", 7 * 1024, 2000, 64 * 1024, 1448, true},
        {"2 KB/s, a 16 KB buffer", 4 * 1024, 2000, 16 * 1024, 0, true},
        {"16 KB every 20 s", 16 * 1024, 20000, 4 * 1024, 0, false},
        {"stopped", 0, 0, 4 * 1024, 0, false},
    };
    const int readerCount = static_cast<int>(std::size(kinds));
    // The rest of the bound: pages that never end, which are never taken (asked for first: the
    // process that holds them then holds no descriptor of the readers' connections).
    FloodProcess pages(m_port, {"127.0.0.2"}, bound - readerCount, "GET /page.php3 HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(pages.WaitConnected());
    ASSERT_TRUE(
        SpinUntil([&] { return static_cast<int>(m_handlers->HeldPages().size()) == bound - readerCount; }));
    std::vector<std::unique_ptr<RawClient>> readers;
    for (const auto& kind : kinds) {
        readers.push_back(
            std::make_unique<RawClient>(m_port, kind.receiveBuffer, "127.0.0.2", kind.maxSegment));
        ASSERT_TRUE(readers.back()->Send("GET /big.bin HTTP/1.0\r\n\r\n"));
        const int count = bound - readerCount + static_cast<int>(readers.size());
        ASSERT_TRUE(SpinUntil([count] { return CRequestSocket::LiveCount() == count; }));
    }
    // A newcomer every 2 s for two of the windows a reply is judged over, the bound filled again
    // with a page before each: none is served before a reply could be judged, and then one for each
    // reader that is not live, which gives way.
    std::vector<std::unique_ptr<RawClient>> refills;
    std::vector<std::string> received(readers.size());
    int served = 0;
    for (std::int64_t at = 2000; at <= 2 * CRequestSocket::kReaderWindowMs; at += 2000) {
        m_clock.Advance(2000);
        for (std::size_t i = 0; i < readers.size(); ++i)
            if (kinds[i].everyMs > 0 && (at - 2000) % kinds[i].everyMs == 0)
                received[i] += readers[i]->Read(kinds[i].chunk);
        SpinFor(250ms); // the server looks at its queues
        if (CRequestSocket::LiveCount() < bound) {
            refills.push_back(std::make_unique<RawClient>(m_port, 0, "127.0.0.2"));
            ASSERT_TRUE(refills.back()->Send("GET /page.php3 HTTP/1.0\r\n\r\n"));
            ASSERT_TRUE(SpinUntil([&] { return CRequestSocket::LiveCount() == bound; }));
        }
        const std::string body = NewcomerBody();
        if (at < CRequestSocket::kMinJudgedMs)
            EXPECT_EQ(body, "") << "served at " << at << " ms";
        served += body == "hello";
    }
    int live = 0;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        SCOPED_TRACE(kinds[i].what);
        received[i] += WithClient([&] {
            std::string out;
            readers[i]->ReadAll(out);
            return out;
        });
        const Reply reply = SplitReply(received[i]);
        if (kinds[i].live) {
            ++live;
            EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK");
            EXPECT_EQ(reply.body.size(), size) << "a live reader was cut";
        } else {
            EXPECT_LT(reply.body.size(), size) << "it was not taken";
        }
    }
    EXPECT_EQ(served, readerCount - live);
    m_handlers->FinishPages("done");
}

TEST_F(Connection, AFloodFromManyAddressesLeavesRoomForAnotherClient) {
    WriteFile(Path("/a.txt"), "hello");
    // Descriptors for fewer connections than the flood holds: 5 addresses of 32 connections each.
    LoweredDescriptorLimit limit(128);
    ASSERT_TRUE(limit.Ok());
    ASSERT_TRUE(m_doc->StartListening()); // the bounds of the limit now
    const std::vector<std::string> flood = FloodAddresses(5);
    FloodProcess holders(m_port, flood, CRequestSocket::kMaxPerAddress);
    ASSERT_TRUE(holders.WaitConnected());
    // While the flood holds its connections, a client of another address gets its reply.
    std::string body;
    for (auto until = std::chrono::steady_clock::now() + 60s;
         body != "hello" && std::chrono::steady_clock::now() < until;)
        body = NewcomerBody();
    EXPECT_EQ(body, "hello");
}

TEST_F(Connection, AcceptingGoesOnAfterTheDescriptorsRanOut) {
    WriteFile(Path("/a.txt"), "hello");
    EXPECT_EQ(SplitReply(Fetch("/a.txt")).body, "hello"); // the server has served before
    ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 0; }));
    SpinFor(100ms); // its descriptor is closed
    LoweredDescriptorLimit limit(256);
    ASSERT_TRUE(limit.Ok());
    // The connection waits in the listen queue while this process has no descriptor left.
    RawClient client(m_port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send("GET /a.txt HTTP/1.0\r\n\r\n"));
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    SpinFor(500ms); // the server's accept fails
    for (int fd : taken)
        close(fd);
    const std::string out = WithClient([&] {
        std::string got;
        client.ReadAll(got);
        return got;
    });
    EXPECT_EQ(SplitReply(out).body, "hello");
}

TEST_F(Connection, PeerThatEndsItsSideWhileAPageRunsStillGetsTheReply) {
    m_handlers->Set("page", "hold");
    WriteFile(Path("/page.php3"), "<?php ?>");
    std::promise<void> pageDone;
    std::shared_future<void> done = pageDone.get_future().share();
    std::atomic<bool> shut{false};
    auto future = std::async(std::launch::async, [&] {
        RawClient client(m_port);
        client.Send("GET /page.php3 HTTP/1.0\r\n\r\n");
        client.ShutdownWrite();
        shut = true;
        std::string out;
        bool whole = client.ReadAll(out);
        return std::make_pair(whole, out);
    });
    ASSERT_TRUE(SpinUntil([&] { return shut && m_handlers->HeldPages().size() == 1; }));
    const std::uint64_t id = m_handlers->HeldPages()[0];
    ASSERT_TRUE(
        SpinUntil([&] { return CRequestSocket::FromId(id) && CRequestSocket::FromId(id)->PeerEnded(); }));
    m_clock.Advance(5 * CRequestSocket::kSendTimeoutMs); // no time-out while a page runs
    SpinFor(500ms);
    ASSERT_NE(CRequestSocket::FromId(id), nullptr);
    EXPECT_EQ(m_handlers->FinishPages("late page"), 1);
    ASSERT_TRUE(SpinUntil([&] { return future.wait_for(0s) == std::future_status::ready; }));
    auto [whole, out] = future.get();
    EXPECT_TRUE(whole);
    EXPECT_EQ(SplitReply(out).body, "late page");
    (void)done;
}

TEST_F(Connection, APeerThatResetsEndsItsConnectionWhileItsPageRuns) {
    m_handlers->Set("page", "hold");
    WriteFile(Path("/page.php3"), "<?php ?>");
    for (const bool halfClosedFirst : {false, true}) {
        SCOPED_TRACE(halfClosedFirst ? "half-closed, then reset" : "reset");
        RawClient client(m_port);
        ASSERT_TRUE(client.Send("GET /page.php3 HTTP/1.0\r\n\r\n"));
        if (halfClosedFirst)
            client.ShutdownWrite();
        ASSERT_TRUE(SpinUntil([&] { return m_handlers->HeldPages().size() == 1; }));
        const std::uint64_t id = m_handlers->HeldPages()[0];
        if (halfClosedFirst) // the server reads the end first: then it watches nothing while it waits
            ASSERT_TRUE(SpinUntil(
                [&] { return CRequestSocket::FromId(id) && CRequestSocket::FromId(id)->PeerEnded(); }));
        client.Reset();
        // Nobody can read the page's reply: the connection ends without waiting for the page.
        EXPECT_TRUE(SpinUntil([&] { return CRequestSocket::FromId(id) == nullptr; }));
        EXPECT_EQ(m_handlers->FinishPages("late page"), 1); // a late end finds nothing
    }
}

namespace {

// Counts what the poll tells it; watches nothing once started.
class CCountingConnection : public CConnectionPoll::IConnection {
public:
    void OnReady(bool, bool, bool hungUp) override {
        ++calls;
        hangUps += hungUp;
    }
    void OnTick() override {}
    int calls = 0;
    int hangUps = 0;
};

} // namespace

TEST(ConnectionPoll, AHangUpIsToldOnceWhateverTheDescriptorIsWatchedFor) {
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "watched for reading" : "watched for nothing");
        int pair[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
        CCountingConnection connection;
        {
            CConnectionPoll::CWatch watch;
            ASSERT_TRUE(watch.Start(pair[0], connection));
            watch.Set(reading, false);
            close(pair[1]); // the peer goes
            ASSERT_TRUE(SpinUntil([&] { return connection.hangUps > 0; }));
            // The connection ignores it and goes on: the poll does not tell it again and again.
            SpinFor(500ms);
            EXPECT_EQ(connection.calls, 1);
        }
        close(pair[0]);
    }
}

TEST_F(Connection, AServerThatHadNoDescriptorForItsFirstConnectionServesTheNext) {
    WriteFile(Path("/a.txt"), "hello");
    // A connection refused at the bound makes nothing of the thread's poll; it runs the accepting
    // code once, so that the sanitizers' checks of it (which need descriptors of their own) are
    // done before this process runs out.
    const int bound = CRequestSocket::MaxConnections();
    CRequestSocket::SetMaxConnections(0);
    EXPECT_EQ(WithClient([this] {
                  RawClient client(m_port);
                  std::string out;
                  client.ReadAll(out);
                  return out;
              }),
              "");
    CRequestSocket::SetMaxConnections(bound);
    LoweredDescriptorLimit limit(256);
    ASSERT_TRUE(limit.Ok());
    // The first connection this thread serves waits in the listen queue while one descriptor is
    // left: its accept takes it, and nothing remains to watch the connection with. (A plain
    // socket looked at from this thread: nothing else runs while no descriptor is free.)
    const int first = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(first, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(m_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(first, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    ASSERT_FALSE(taken.empty());
    close(taken.back());
    taken.pop_back();
    const bool closed = SpinUntil([first] {
        char byte = 0;
        const ssize_t n = recv(first, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    });
    for (int fd : taken)
        close(fd);
    close(first);
    EXPECT_TRUE(closed) << "the first connection was neither served nor closed";
    // Descriptors are free again: the next connection is served.
    EXPECT_EQ(SplitReply(Fetch("/a.txt")).body, "hello");
}

TEST_F(Connection, PageThatEndsWithinItsStartIsSent) {
    m_handlers->Set("page", "now");
    m_handlers->Set("page.output", "at once");
    WriteFile(Path("/page.php3"), "<?php ?>");
    EXPECT_EQ(SplitReply(Fetch("/page.php3")).body, "at once");
}

TEST_F(Connection, DownloadOutlivesStopListeningAndTheDocument) {
    std::string bytes(10 * 1024 * 1024, '\0');
    std::mt19937 random(11);
    for (char& c : bytes)
        c = static_cast<char>(random());
    WriteFile(Path("/big.bin"), bytes);
    std::promise<void> serverGone;
    std::shared_future<void> gone = serverGone.get_future().share();
    std::atomic<bool> started{false};
    auto future = std::async(std::launch::async, [&] {
        RawClient client(m_port);
        client.Send("GET /big.bin HTTP/1.0\r\n\r\n");
        std::string out = client.Read(65536);
        started = true;
        gone.wait();
        client.ReadAll(out);
        return out;
    });
    ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
    m_doc->StopListening();
    m_doc.reset();
    serverGone.set_value();
    ASSERT_TRUE(SpinUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, 120s));
    const Reply reply = SplitReply(future.get());
    EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(reply.body == bytes) << reply.body.size();
}

TEST_F(Connection, ClientAddressIsDottedIPv4) {
    m_handlers->Set("nonce", "1");
    Fetch("/applet/applet/appletlogin.md5var.x");
    ASSERT_FALSE(m_handlers->Calls().empty());
    EXPECT_EQ(m_handlers->Calls().back(), "IssueLoginNonce\t127.0.0.1");
}

} // namespace
