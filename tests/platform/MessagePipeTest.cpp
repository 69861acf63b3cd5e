/*
 * Exercises CMessagePipe, a named pipe whose calls return Windows error codes. Create sets up a
 * server end, Connect joins a client, WaitForClient accepts it, and Write and Read then move whole
 * messages of 1 to 4104 bytes. The Probe helper process plays the other side for the cross-process
 * cases: the sender's pid, a server name that stays busy while its owner lives, and a peer that
 * ignores the size limit. Waits end on a CPollEvent's descriptor or on time. RemoveAbandonedPipes
 * clears only the leftover files of dead servers, and every name must map to a file directly
 * inside DataRoot()/run/pipes.
 */
#include "platform/MessagePipe.h"
#include "platform/PollEvent.h"

#include "tests/platform/ProbeSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

using platform::CMessagePipe;
using platform::CPollEvent;
using namespace corvanta::test;

namespace {

// Backslashes, braces, spaces and commas in one name, used in this process and in Probe commands
// alike.
const std::string kPipe =
    "\\\\.\\pipe\\TiltraxServicePipe{7D092729-8CA4-44bd-BE27-8CEDF1278522}_Lumivue: cam1,4242,4343";

// What shmprobe sends: SIZE bytes of a pattern.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + i % 23);
    return bytes;
}

// A connected pair inside this process.
void Connect(CMessagePipe& server, CMessagePipe& client, const std::string& name) {
    // The order matters: Create must exist before Connect (which waits up to 1000 ms), and the
    // server then accepts within 5000 ms.
    ASSERT_EQ(server.Create(name), ERROR_SUCCESS) << name;
    ASSERT_EQ(client.Connect(name, 1000), ERROR_SUCCESS) << name;
    ASSERT_EQ(server.WaitForClient(5000), ERROR_SUCCESS) << name;
}

} // namespace

TEST(MessagePipe, AWholeMessageFromAnotherProcessAndTheSendersPid) {
    CMessagePipe server;
    ASSERT_EQ(server.Create(kPipe), ERROR_SUCCESS);
    Probe service;
    // 4104 is the largest size Write accepts, as the next test shows. One server serves both
    // rounds, with Disconnect between them.
    for (std::size_t size : {std::size_t{4104}, std::size_t{10}}) {
        service.Send("pipe-send " + std::to_string(size) + " " + kPipe);
        ASSERT_EQ(server.WaitForClient(10000), ERROR_SUCCESS);
        EXPECT_EQ(server.PeerPid(), service.Pid());
        std::string message;
        ASSERT_EQ(server.Read(message, 10000), ERROR_SUCCESS);
        EXPECT_EQ(message.size(), size);
        EXPECT_EQ(message, Pattern(size));
        ASSERT_EQ(server.Write(message), ERROR_SUCCESS);
        // The probe checks the echoed bytes against its own pattern and reports the size and
        // whether they matched.
        EXPECT_EQ(service.Answer(), "reply " + std::to_string(size) + " intact=1");
        // Once the probe has closed its end, Read reports ERROR_BROKEN_PIPE; Disconnect then frees
        // the server for the next client.
        EXPECT_EQ(server.Read(message, 10000), ERROR_BROKEN_PIPE);
        server.Disconnect();
    }
}

TEST(MessagePipe, OneWriteIsOneReadAndNoMessageIsCut) {
    CMessagePipe server, client;
    Connect(server, client, "notify");
    // Both ends live in this process, so each end sees the same pid and uid.
    EXPECT_EQ(client.PeerPid(), server.PeerPid()); // both ends are this process
    EXPECT_EQ(client.PeerUid(), server.PeerUid());
    EXPECT_TRUE(server.PeerIsSameUser());
    EXPECT_TRUE(client.PeerIsSameUser());
    // All three writes happen before any read, so each Read must return exactly one message for
    // the boundaries to hold.
    for (std::size_t size : {1, 10, 4104})
        ASSERT_EQ(client.Write(Pattern(size)), ERROR_SUCCESS);
    // Writing 4105 bytes (one past the limit) or an empty message is refused. Neither reaches the
    // server, since only three messages arrive.
    EXPECT_EQ(client.Write(std::string(4105, 'x')), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(client.Write(""), ERROR_INVALID_PARAMETER);
    std::string message;
    for (std::size_t size : {1, 10, 4104}) {
        ASSERT_EQ(server.Read(message, 1000), ERROR_SUCCESS);
        EXPECT_EQ(message, Pattern(size));
    }
    // With nothing queued, Read gives up after 50 ms.
    EXPECT_EQ(server.Read(message, 50), ERROR_SEM_TIMEOUT);
    ASSERT_EQ(server.Write("answer"), ERROR_SUCCESS);
    ASSERT_EQ(client.Read(message, 1000), ERROR_SUCCESS);
    EXPECT_EQ(message, "answer");
    client.Close();
    EXPECT_EQ(server.Read(message, 1000), ERROR_BROKEN_PIPE);
    server.Disconnect();

    // A peer that ignores the limit: its message is refused whole, the next one still comes.
    Probe rogue;
    rogue.Send("pipe-raw 5000 notify");
    ASSERT_EQ(server.WaitForClient(10000), ERROR_SUCCESS);
    // The 5000-byte message is discarded whole, with message left empty. The following Read still
    // gets "after" intact, so the oversized bytes did not spill into it.
    EXPECT_EQ(server.Read(message, 10000), ERROR_MORE_DATA);
    EXPECT_TRUE(message.empty());
    ASSERT_EQ(server.Read(message, 10000), ERROR_SUCCESS);
    EXPECT_EQ(message, "after");
    EXPECT_EQ(rogue.Answer(), "sent");
}

TEST(MessagePipe, WaitsEndOnTheStopEventOrOnTime) {
    CMessagePipe server;
    ASSERT_EQ(server.Create("stoppable"), ERROR_SUCCESS);
    CPollEvent stop;
    // The event stays set until Reset, so the wait aborts whether Set runs before or during it.
    std::thread stopper([&] { stop.Set(); });
    EXPECT_EQ(server.WaitForClient(INFINITE, stop.Fd()), ERROR_OPERATION_ABORTED);
    stopper.join();
    // Without Reset, the timed wait below would abort at once instead of timing out.
    stop.Reset();
    EXPECT_FALSE(stop.IsSet());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.WaitForClient(100, stop.Fd()), ERROR_SEM_TIMEOUT);
    EXPECT_GE(Since(start), std::chrono::milliseconds(100));

    CMessagePipe client;
    ASSERT_EQ(client.Connect("stoppable"), ERROR_SUCCESS);
    ASSERT_EQ(server.WaitForClient(1000), ERROR_SUCCESS);
    // A second wait while a client is connected returns at once with ERROR_PIPE_CONNECTED.
    EXPECT_EQ(server.WaitForClient(1000), ERROR_PIPE_CONNECTED);
    std::string message;
    std::thread reader(
        [&] { EXPECT_EQ(server.Read(message, INFINITE, stop.Fd()), ERROR_OPERATION_ABORTED); });
    stop.Set();
    reader.join();
}

TEST(MessagePipe, OneLiveServerPerNameAndADeadOnesPipeIsTakenOver) {
    CMessagePipe client;
    EXPECT_EQ(client.Connect("nobody", 100), ERROR_FILE_NOT_FOUND);
    Probe crashing;
    ASSERT_EQ(crashing.Ask("pipe-create " + kPipe), "ok");
    CMessagePipe server;
    // The name is held by the probe while it lives, so a second server is refused.
    EXPECT_EQ(server.Create(kPipe), ERROR_PIPE_BUSY);
    crashing.Kill();
    // The killed server's files remain, yet a client finds no server under the name, and Create
    // below takes the name over.
    EXPECT_EQ(client.Connect(kPipe, 100), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(server.Create(kPipe), ERROR_SUCCESS);
    ASSERT_EQ(client.Connect(kPipe, 1000), ERROR_SUCCESS);
    server.Close();
    client.Close();
    EXPECT_EQ(client.Connect(kPipe, 100), ERROR_FILE_NOT_FOUND);
}

// A server killed before it could close leaves its socket and lock file; they go at the next
// clearing, and nothing else does: not the pipes of live servers (another process's, this
// process's own), nor files that are no pipes' locks.
TEST(MessagePipe, PipesOfDeadServersAreRemovedAndOnlyThey) {
    // Three servers: one whose process is killed, one in a live probe, and one in this process.
    const std::string dead = kPipe, live = kPipe + "0", own = "own";
    Probe crashing, running;
    ASSERT_EQ(crashing.Ask("pipe-create " + dead), "ok");
    ASSERT_EQ(running.Ask("pipe-create " + live), "ok");
    CMessagePipe server;
    ASSERT_EQ(server.Create(own), ERROR_SUCCESS);
    const std::string folder = DataRoot() + "/run/pipes";
    // A plain file, and a symlink to it that ends in .lock; neither is a pipe's lock, so both must
    // survive the clearing.
    std::ofstream(folder + "/notes") << "kept";
    std::filesystem::create_symlink(folder + "/notes", folder + "/link.lock");
    auto files = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    const auto before = files();
    crashing.Kill();
    EXPECT_EQ(files(), before); // nothing took the dead server's name over

    // One dead server is counted, and exactly its two files go.
    EXPECT_EQ(platform::RemoveAbandonedPipes(), 1);
    const auto after = files();
    EXPECT_EQ(after.size(), before.size() - 2);
    for (const auto& file : after)
        EXPECT_TRUE(before.count(file)) << file;
    EXPECT_TRUE(after.count("notes"));
    EXPECT_TRUE(after.count("link.lock"));
    CMessagePipe client;
    EXPECT_EQ(client.Connect(dead, 100), ERROR_FILE_NOT_FOUND);
    for (const std::string& name : {live, own}) {
        EXPECT_EQ(client.Connect(name, 1000), ERROR_SUCCESS) << name;
        client.Close();
    }
    // A second clearing finds nothing left.
    EXPECT_EQ(platform::RemoveAbandonedPipes(), 0);
    // The dead server's name serves again.
    CMessagePipe again;
    EXPECT_EQ(again.Create(dead), ERROR_SUCCESS);
}

TEST(MessagePipe, NamesAreCaseSensitiveAndStayInTheirFolder) {
    // The list holds path-like names, names that differ only in case, and two 300-character names
    // that differ in their last character. Each must be its own pipe, which the numbered messages
    // check.
    const std::vector<std::string> names = {kPipe,
                                            "../../escape",
                                            "..",
                                            "a/b",
                                            "Pipe",
                                            "pipe",
                                            std::string(300, 'p'),
                                            std::string(300, 'p') + "q"};
    auto before = FilesUnder(DataRoot());
    // All the pipes stay open together, so two names that mapped to one file would collide.
    std::vector<CMessagePipe> servers(names.size()), clients(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        Connect(servers[i], clients[i], names[i]);
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(clients[i].Write(std::to_string(i)), ERROR_SUCCESS);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string message;
        ASSERT_EQ(servers[i].Read(message, 1000), ERROR_SUCCESS);
        EXPECT_EQ(message, std::to_string(i)) << names[i];
    }
    for (const auto& path : FilesUnder(DataRoot())) {
        if (before.count(path))
            continue;
        std::filesystem::path p(path);
        // Paths are relative to DataRoot(): the only new entries allowed are run, run/pipes and
        // files directly inside run/pipes.
        EXPECT_TRUE(path == "run" || path == "run/pipes" || p.parent_path() == "run/pipes") << path;
    }
    EXPECT_FALSE(std::filesystem::exists(DataRoot() + "/escape"));
}
