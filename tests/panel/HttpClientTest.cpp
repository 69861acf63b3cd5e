// The panel's HTTP client and camera host protocol against the scripted camera host.

#include "panel/Http_Client.h"
#include "panel/Talk2Vrel.h"
#include "tests/fixtures/camhost-fake/CamHostFake.h"

#include <gtest/gtest.h>

#include "platform/Net.h"

#include <QString>
#include <QSysInfo>

#include <cstring>
#include <future>
#include <thread>

using corvanta::test::CamHostFake;

namespace {

// The raw bytes of the next request the fake logs (with "set raw on").
std::string NextRaw(CamHostFake& host) {
    for (std::string line = host.NextLog(); !line.empty(); line = host.NextLog()) {
        if (line.rfind("raw ", 0) == 0) {
            std::string bytes;
            for (std::size_t i = 4; i + 1 < line.size(); i += 2)
                bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
            return bytes;
        }
    }
    return {};
}

std::string Reply(std::size_t size, bool withHead) {
    std::string reply = withHead ? "HTTP/1.0 200 OK\r\n\r\n" : "";
    for (std::size_t i = reply.size(); i < size; ++i)
        reply += static_cast<char>('a' + i % 26);
    return reply;
}

} // namespace

TEST(HttpClient, RequestTextsAreSentAsFormatted) {
    CamHostFake host;
    ASSERT_TRUE(host.Command("set raw on"));
    CHttp_Client client;
    int error = -1;
    EXPECT_GT(client.Get("127.0.0.1", host.Port(), "/x", &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(NextRaw(host), "GET //x HTTP/1.0\r\n\r\n");

    EXPECT_GT(client.Post("127.0.0.1", host.Port(), "/p", "", &error), 0);
    EXPECT_EQ(NextRaw(host), "POST /p HTTP/1.0\r\nUser-Agent: Quoview/1.0\r\n"
                             "Accept: www/source; text/html; image/gif; */*\r\n"
                             "Content-type:application/x-www-form-urlencoded\r\n"
                             "Content-length: 0\r\n\r\n\r\n");
    EXPECT_GT(client.Post("127.0.0.1", host.Port(), "/p", "a=1&b=2", &error), 0);
    const std::string raw = NextRaw(host);
    EXPECT_NE(raw.find("Content-length: 7\r\n\r\na=1&b=2\r\n"), std::string::npos) << raw;
}

// Replies of the sizes around the buffer's growth, sent in pieces: every byte kept in order and a zero
// after the last, also when a reply fills a grown buffer exactly.
TEST(HttpClient, RepliesAreKeptWholeWithTheirZero) {
    struct Case {
        std::size_t size;
        const char* pieces;
        int capacity; // 0: not checked
    };
    const Case cases[] = {
        {4096, "1024,1024,1024,1024", 4096},
        {5000, "1024,1024,1024,1024,904", 10000},
        {10000, "1024,1024,1024,1024,904,5000", 10000},
        {300000, "", 0},
    };
    CamHostFake host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string reply = Reply(c.size, true);
        ASSERT_TRUE(host.Command("clear"));
        ASSERT_TRUE(host.Command("script / raw " + CamHostFake::Hex(reply) + " " + c.pieces));
        CHttp_Client client;
        int error = -1;
        ASSERT_EQ(client.Get("127.0.0.1", host.Port(), "r", &error), static_cast<int>(c.size));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(std::string(client.GetReply(), c.size), reply);
        EXPECT_EQ(client.GetReply()[c.size], '\0');
        // The pieces arrive as sent unless the machine is too loaded to read between them.
        if (c.capacity && client.GetCapacity() != c.capacity)
            GTEST_LOG_(INFO) << "pieces merged in transit; capacity " << client.GetCapacity();
        EXPECT_GE(client.GetCapacity(), static_cast<int>(c.size));
    }
}

// The buffer is not cleared between requests: a shorter reply after a longer one still ends at its
// own zero, as text too, and a request that fails while receiving leaves no text behind.
TEST(HttpClient, ALaterShorterReplyEndsAtItsOwnZero) {
    CamHostFake host;
    CHttp_Client client;
    int error = -1;
    for (const std::size_t size : {300000, 5000, 30}) {
        SCOPED_TRACE(size);
        const std::string reply = Reply(size, true);
        ASSERT_TRUE(host.Command("clear"));
        ASSERT_TRUE(host.Command("script / raw " + CamHostFake::Hex(reply)));
        ASSERT_EQ(client.Get("127.0.0.1", host.Port(), "r", &error), static_cast<int>(size));
        EXPECT_EQ(std::string(client.GetReply()), reply);
    }
    ASSERT_TRUE(host.Command("clear"));
    ASSERT_TRUE(host.Command("script / reset"));
    EXPECT_EQ(client.Get("127.0.0.1", host.Port(), "x", &error), 0);
    EXPECT_STREQ(client.GetReply(), "");
}

TEST(HttpClient, GetBodySplitsAtTheFirstEmptyLine) {
    struct Case {
        std::string reply;
        std::string header;
        std::string body;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody\r\n\r\nmore", "HTTP/1.0 200 OK\r\nA: b", "body\r\n\r\nmore"},
        {"no empty line\r\n", "no empty line\r\n", "no empty line\r\n"},
        {"HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.0 200 OK", ""},
    };
    for (const Case& c : cases) {
        std::string reply = c.reply;
        int length = -1;
        const char* body = CHttp_Client::GetBody(reply.data(), static_cast<int>(reply.size()), &length);
        EXPECT_EQ(std::string(body, static_cast<std::size_t>(length)), c.body);
        EXPECT_EQ(std::string(reply.c_str()), c.header);
    }
}

TEST(HttpClient, FailuresGiveZeroAndTheirCode) {
    CamHostFake host;
    CHttp_Client client;
    int error = -1;
    EXPECT_EQ(client.Get("no-such-host.invalid", 80, "x", &error), 0);
    EXPECT_EQ(error, CHttp_Client::kErrorLookup);

    // A port nobody listens on: bind one, then let it go.
    int closedPort = 0;
    {
        CamHostFake other;
        closedPort = other.Port();
    }
    EXPECT_EQ(client.Get("127.0.0.1", closedPort, "x", &error), 0);
    EXPECT_EQ(error, CHttp_Client::kErrorConnect);

    // Ports beyond 16 bits would wrap onto the fake's own port; none is dialled.
    for (int port : {65536 + host.Port(), 0, -1}) {
        EXPECT_EQ(client.Get("127.0.0.1", port, "x", &error), 0);
        EXPECT_EQ(error, CHttp_Client::kErrorConnect);
    }
    EXPECT_TRUE(host.Requests().empty());

    // Past 1 MiB the reply is dropped.
    ASSERT_TRUE(host.Command("script / oversize"));
    EXPECT_EQ(client.Get("127.0.0.1", host.Port(), "x", &error), 0);
    EXPECT_EQ(error, CHttp_Client::kErrorTooLong);

    // A reset while receiving: no reply, no code recorded.
    ASSERT_TRUE(host.Command("clear"));
    ASSERT_TRUE(host.Command("script / reset"));
    EXPECT_EQ(client.Get("127.0.0.1", host.Port(), "x", &error), 0);
    EXPECT_EQ(error, 0);
}

// A host that closes before the body its head announced is whole gave no reply, with a code of its
// own: nothing half is passed on as a whole one. Without a length, or with all of it, the close ends
// the reply as ever.
TEST(HttpClient, AReplyShortOfItsAnnouncedLengthIsNone) {
    struct Case {
        const char* name;
        std::string head;
        std::size_t bodySize;
        bool whole;
    };
    const Case cases[] = {
        {"half of a frame", "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 24714\r\n\r\n",
         12357, false},
        {"one byte short", "HTTP/1.0 200 OK\r\ncontent-length:   10\r\nServer: x\r\n\r\n", 9, false},
        {"nothing of it", "HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\n", 0, false},
        {"all of it", "HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\n", 10, true},
        {"more than it", "HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\n", 12, true},
        {"no length", "HTTP/1.0 200 OK\r\n\r\n", 9, true},
        // The name in the body is no header.
        {"a length in the body", "HTTP/1.0 200 OK\r\n\r\nContent-Length: 99\r\n\r\n", 9, true},
    };
    CamHostFake host;
    CHttp_Client client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = c.head + std::string(c.bodySize, 'b');
        ASSERT_TRUE(host.Command("clear"));
        ASSERT_TRUE(host.Command("script / raw " + CamHostFake::Hex(reply)));
        int error = -1;
        const int length = client.Get("127.0.0.1", host.Port(), "r", &error);
        EXPECT_EQ(length, c.whole ? static_cast<int>(reply.size()) : 0);
        EXPECT_EQ(error, c.whole ? 0 : static_cast<int>(CHttp_Client::kErrorCutShort));
        if (c.whole)
            EXPECT_EQ(std::string(client.GetReply(), reply.size()), reply);
    }
}

// An owner going away stops a request at once, to a silent host or one whose reply has begun: a
// reply cut short is no reply. The host sees the panel close, and later requests fail at once.
TEST(HttpClient, StopEndsARequestAndAReplyCutShortIsNone) {
    struct Case {
        const char* script;
        const char* delivered; // the host's log once the part of the reply is with the client
    };
    const Case cases[] = {{"script / silent", nullptr}, {"script / partial 20", "sent 20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CamHostFake host;
        ASSERT_TRUE(host.Command(c.script));
        CHttp_Client client;
        auto result = std::async(std::launch::async, [&] {
            int error = -1;
            return client.Get("127.0.0.1", host.Port(), "x", &error);
        });
        EXPECT_EQ(host.NextLog(), "GET /x");
        if (c.delivered)
            EXPECT_EQ(host.NextLog(), c.delivered);
        client.Stop();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(9)), std::future_status::ready);
        EXPECT_EQ(result.get(), 0);
        EXPECT_EQ(host.NextLog(), "closed by client");
        int error = 0;
        EXPECT_EQ(client.Get("127.0.0.1", host.Port(), "x", &error), 0);
        EXPECT_TRUE(host.Requests().empty());
    }
}

TEST(HttpClient, GetReplyValueStopsAtItsEndsAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* text;
        const char* key;
        std::size_t size;
        int found;
        const char* value; // expected buffer afterwards ("keep" stays as it was)
    };
    const Case cases[] = {
        {"a=12-3&b=4", "a=", 16, 1, "12"},     {"a=12-3&b=4", "b=", 16, 1, "4"},
        {"a=12-3&b=4", "c=", 16, 0, "keep"},   {"x=\"q\"", "x=", 16, 1, ""},
        {"k=abcdefg&", "k=", 8, 1, "abcdefg"}, {"k=abcdefgh&", "k=", 8, 0, "keep"},
        {"pre k=v", "k=", 4, 1, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.key);
        char value[32] = "keep";
        EXPECT_EQ(GetReplyValue(c.text, c.key, value, c.size), c.found);
        EXPECT_STREQ(value, c.value);
    }
}

TEST(HttpClient, IsLocalAddressBySubstring) {
    EXPECT_TRUE(IsLocalAddress("127.0.0.1"));
    EXPECT_TRUE(IsLocalAddress("http://127.0.0.5"));
    EXPECT_FALSE(IsLocalAddress("203.0.113.77"));
    // This machine's own address, cut short, still names it (when its name resolves at all).
    std::vector<std::uint32_t> addresses;
    const bool named = platform::ResolveIPv4(QSysInfo::machineHostName().toStdString(), 10000).has_value();
    if (named && platform::GetIpAddrTable(addresses) && !addresses.empty()) {
        const std::string own = platform::DottedIPv4(addresses.front());
        EXPECT_TRUE(IsLocalAddress(own.substr(0, own.size() - 1)));
    }
}
