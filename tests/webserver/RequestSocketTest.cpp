// Request intake without a network: the bytes of each read go straight to the connection.

#include "webserver/RequestSocket.h"
#include "tests/fixtures/httpsvr/ScriptedHandlers.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/HttpText.h"
#include "webserver/ServerBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a request socket over a shared server document whose handlers are the scripted recorder,
// so each handler call is logged instead of served. Members initialize in declaration order:
// handlers first, then doc, then socket.
struct Intake {
    std::shared_ptr<CScriptedHandlers> handlers = std::make_shared<CScriptedHandlers>();
    // The lambda reads `handlers` through `this`. This works only because `handlers` is declared
    // above `doc` and is already built when the lambda runs.
    std::shared_ptr<HttpSvrShared> doc = [this] {
        auto d = std::make_shared<HttpSvrShared>();
        d->root = "/nonexistent-root";
        d->hostName = "cam";
        d->port = 9000;
        d->handlers = handlers;
        return d;
    }();
    // Must stay declared after `doc`, because it is constructed from the document pointer.
    CRequestSocket socket{doc};

    // Hands the whole string to the socket as a single read, the way one network read would
    // arrive.
    void Feed(const std::string& bytes) {
        socket.Consume(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    // Copies the socket's pending reply bytes into a string, so a test can check what would be
    // sent back.
    std::string Reply() {
        const CBuffer& reply = socket.GetReplyBuffer();
        return std::string(reinterpret_cast<const char*>(reply.GetData()),
                           static_cast<std::size_t>(reply.GetLength()));
    }
};

// Feeds one request in three different read patterns. Each pattern must give exactly one handler
// call and the same parsed record.
TEST(RequestSocket, RequestSplitAcrossReadsGivesTheSameRecordAndRoutesOnce) {
    const std::string request = "GET /x.skeyracontrol?WhereIsTheFunctions=parent HTTP/1.1\r\n"
                                "Host: cam\r\nX-Long:   value: with colon\r\n\r\n";
    // The second split cuts after byte 20 (the end of "GET /x.skeyracontrol") and again after byte
    // 61, inside the header lines. The third split cuts between the CR and the LF of the request
    // line.
    for (std::vector<std::string> reads : std::vector<std::vector<std::string>>{
             {request},
             {request.substr(0, 20), request.substr(20, 41), request.substr(61)}, // split inside lines
             {request.substr(0, request.find('\r') + 1), request.substr(request.find('\r') + 1)}, // CR | LF
         }) {
        Intake in;
        for (const auto& read : reads)
            in.Feed(read);
        // Streaming the read count into the message identifies which split pattern failed.
        ASSERT_EQ(in.handlers->Calls().size(), 1u) << reads.size();
        // The .skeyracontrol URL routes to the control handler. The recorded call carries that
        // handler's name and the raw query string.
        EXPECT_EQ(in.handlers->Calls()[0], "HandleControlRequest\t\tWhereIsTheFunctions=parent");
        const CRequest& r = *in.socket.GetRequest();
        EXPECT_EQ(r.m_method, "GET");
        EXPECT_EQ(r.m_url, "/x.skeyracontrol");
        EXPECT_EQ(r.m_version, "HTTP/1.1");
        // Lookup ignores case on both sides. Only the first colon separates name from value, so
        // "X-Long:   value: with colon" yields "value: with colon" with its leading spaces
        // dropped.
        EXPECT_EQ(r.GetHeaderValue("HOST"), "cam");
        EXPECT_EQ(r.GetHeaderValue("x-long"), "value: with colon");
        // More bytes after a complete request do not start it again.
        in.Feed("GET /y.skeyracontrol HTTP/1.1\r\n\r\n");
        // Still one call: once the socket has a complete request, the second request line is not
        // parsed or routed.
        EXPECT_EQ(in.handlers->Calls().size(), 1u);
    }
}

// Each request line is followed by an empty line, so the request completes at once. The test then
// checks the split into method, URL, query and version, plus the request kind.
TEST(RequestSocket, RequestLineForms) {
    struct Case {
        std::string line, method, url, query, version;
        int kind;
    };
    // From these rows: the URL is percent-decoded but the query is not ("x=%41" stays). A '+'
    // stays literal in the URL. Extra spaces between fields are skipped. A missing version is
    // empty. A .php3 name is a page in any letter case, including after decoding %2E. A query
    // containing "page.php" also gives kPage. A line with no space leaves every field empty and
    // the kind kFile.
    for (const Case& c : std::vector<Case>{
             {"GET /a%41%42+c.txt HTTP/1.0", "GET", "/aAB+c.txt", "", "HTTP/1.0", CRequest::kFile},
             {"GET /a.txt", "GET", "/a.txt", "", "", CRequest::kFile},
             {"GET   /a.txt?x=%41&y  HTTP/1.0", "GET", "/a.txt", "x=%41&y", "HTTP/1.0", CRequest::kFile},
             {"GET /login%2Ephp3 HTTP/1.0", "GET", "/login.php3", "", "HTTP/1.0", CRequest::kPage},
             {"GET /LOGIN.PHP3 HTTP/1.0", "GET", "/LOGIN.PHP3", "", "HTTP/1.0", CRequest::kPage},
             {"GET /a.txt?page.php HTTP/1.0", "GET", "/a.txt", "page.php", "HTTP/1.0", CRequest::kPage},
             {"NOBLANK", "", "", "", "", CRequest::kFile},
         }) {
        Intake in;
        in.Feed(c.line + "\r\n\r\n");
        const CRequest& r = *in.socket.GetRequest();
        EXPECT_EQ(r.m_method, c.method) << c.line;
        EXPECT_EQ(r.m_url, c.url) << c.line;
        EXPECT_EQ(r.m_query, c.query) << c.line;
        EXPECT_EQ(r.m_version, c.version) << c.line;
        EXPECT_EQ(r.m_kind, c.kind) << c.line;
    }
}

// Bytes after the empty line count toward Content-Length. The handler runs only once that many
// bytes have arrived, and it receives the whole body.
TEST(RequestSocket, BodyCompletesAtItsAnnouncedLength) {
    {
        Intake in;
        // Only 4 of the 10 announced bytes have arrived, so the state stays kBody and no handler
        // has run.
        in.Feed("POST /cam.skeyraimage HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd");
        EXPECT_EQ(in.socket.GetParseState(), CRequestSocket::kBody);
        EXPECT_TRUE(in.handlers->Calls().empty());
        // 4 + 6 = 10 reaches the announced length, so the request completes and routes once with
        // "abcdefghij".
        in.Feed("efghij");
        EXPECT_EQ(in.socket.GetParseState(), CRequestSocket::kComplete);
        ASSERT_EQ(in.handlers->Calls().size(), 1u);
        EXPECT_EQ(in.handlers->Calls()[0], "HandleImageRequest\t\tabcdefghij");
    }
    {
        Intake in; // 12 bytes in one read are all kept
        in.Feed("POST /cam.skeyraimage HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcdefghijkl");
        // The two bytes beyond the announced 10 are not cut off, so the body length is 12.
        EXPECT_EQ(in.socket.GetRequest()->m_body.GetLength(), 12);
    }
    // Zero, negative and unparsable lengths are each stored as 0. The request then completes at
    // the empty line without waiting for a body.
    for (const char* length : {"0", "-5", "junk"}) {
        Intake in; // no body: complete at the empty line
        in.Feed(std::string("GET /x.skeyracontrol HTTP/1.0\r\nContent-Length: ") + length + "\r\n\r\n");
        EXPECT_EQ(in.socket.GetParseState(), CRequestSocket::kComplete) << length;
        EXPECT_EQ(in.socket.GetRequest()->m_contentLength, 0) << length;
        EXPECT_EQ(in.handlers->Calls().size(), 1u) << length;
    }
}

// Three inputs that exceed the bounds: a request line over 9000 bytes, a header block of one
// 8000-byte value plus twenty ~4000-byte headers, and an announced body of 8388609 bytes. Each is
// answered with 400 and never reaches a handler.
TEST(RequestSocket, OversizedInputIsRefusedWith400) {
    for (const std::string& request : {
             "GET /" + std::string(9000, 'a') + " HTTP/1.0\r\n\r\n",
             "GET / HTTP/1.0\r\n" + std::string(70, 'h') + ": " + std::string(8000, 'v') + "\r\n" +
                 [] {
                     std::string many;
                     for (int i = 0; i < 20; ++i)
                         many.append("H")
                             .append(std::to_string(i))
                             .append(": ")
                             .append(4000, 'v')
                             .append("\r\n");
                     return many;
                 }() +
                 "\r\n",
             std::string("POST /a.php3 HTTP/1.0\r\nContent-Length: 8388609\r\n\r\n"),
         }) {
        Intake in;
        in.Feed(request);
        // `rfind` with position 0 matches only at the start, so this checks that the reply begins
        // with that status line.
        EXPECT_EQ(in.Reply().rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << request.substr(0, 40);
        EXPECT_TRUE(in.handlers->Calls().empty());
    }
    // Together with the 8388609 case above, this places the body bound exactly: 8388608 bytes are
    // accepted and routed once.
    Intake in; // the largest body is taken
    in.Feed("POST /cam.skeyraimage HTTP/1.0\r\nContent-Length: 8388608\r\n\r\n");
    in.Feed(std::string(8388608, 'b'));
    EXPECT_EQ(in.handlers->Calls().size(), 1u);
}

// The key includes its '=' and is found as a plain substring. The value ends at '&', CR or NUL,
// and it is returned without percent-decoding.
TEST(RequestSocket, GetQueryValue) {
    struct Case {
        std::string key, source, value;
    };
    for (const Case& c : std::vector<Case>{
             {"userID=", "userID=ab&session=7", "ab"},
             {"userID=", "session=7", ""},
             {"userID=", "myuserID=x&userID=y", "x"}, // first occurrence, anywhere
             {"a=", "a=1\r\nb=2", "1"},
             {"a=", std::string("a=1\0b", 5), "1"},
             {"a=", "a=%41", "%41"},
         }) {
        // Starting from "stale" shows that the output is always overwritten: a missing key gives
        // an empty string, not the old value.
        std::string value = "stale";
        CRequestSocket::GetQueryValue(c.key, c.source, value);
        EXPECT_EQ(value, c.value) << c.source;
    }
    std::string value;
    CRequestSocket::GetQueryValue("userID=", "userID=" + std::string(20000, 'x'), value);
    // A 20000-character value comes back cut to 10239 characters.
    EXPECT_EQ(value.size(), 10239u);
}

// The `plus` flag alone decides whether '+' becomes a space. "%%" becomes "%". Escapes missing
// their two digits are kept as written. "%00" yields a real NUL byte inside the string.
TEST(RequestSocket, UrlDecode) {
    struct Case {
        std::string in, out;
        BOOL plus;
    };
    for (const Case& c : std::vector<Case>{
             {"%41%42", "AB", FALSE},
             {"%%", "%", FALSE},
             {"a+b", "a+b", FALSE},
             {"a+b", "a b", TRUE},
             {"%2e", "N", FALSE}, // lower-case digits follow the table's rule
             {"%2E", ".", FALSE},
             {"x%4", "x%4", FALSE},
             {"x%", "x%", FALSE},
             {"%00", std::string(1, '\0'), FALSE},
         }) {
        std::string out;
        UrlDecode(c.in, c.plus, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// The three date forms HTTP accepts (RFC 1123, RFC 850, asctime) all parse to the same instant.
// Formatting writes the first form.
TEST(RequestSocket, HttpDatesInTheirThreeForms) {
    std::time_t expected = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT
    for (const char* text :
         {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
        std::time_t t = 0;
        ASSERT_TRUE(CRequestSocket::ParseHttpDate(text, t)) << text;
        EXPECT_EQ(t, expected) << text;
    }
    std::string formatted;
    FormatHttpDate(&expected, formatted);
    EXPECT_EQ(formatted, "Sun, 06 Nov 1994 08:49:37 GMT");
    std::time_t t = 0;
    // Empty, truncated, non-date, year 0000 and an out-of-range minute are all rejected.
    for (const char* bad :
         {"", "Sun, 06 Nov", "garbage", "Sun, 06 Nov 0000 08:49:37 GMT", "Sun, 06 Nov 1994 08:99:37"})
        EXPECT_FALSE(CRequestSocket::ParseHttpDate(bad, t)) << bad;
}

TEST(ServerBounds, RoomStaysBelowEveryDescriptorLimit) {
    // Whatever the limit, the servers together hold at most what is left after 64 descriptors for
    // the rest of the camera (all of a limit of 64 or less: the servers get nothing then). From a
    // limit of 104, where that leaves room for them, each server keeps its floor; from 128 the HTTP
    // connections get at least an eighth of the limit.
    std::vector<long long> limits = {65536, 1LL << 20, 1LL << 40};
    // Every limit from 32 to 4096 is checked, plus three far larger ones.
    for (long long limit = 32; limit <= 4096; ++limit)
        limits.push_back(limit);
    for (const long long limit : limits) {
        const ServerBounds bounds = BoundsForDescriptorLimit(limit);
        // An HTTP connection that sends a file holds two descriptors: its socket and the file.
        const long long taken = 2LL * bounds.httpConnections + bounds.commandConnections +
                                static_cast<long long>(bounds.pageRuns) * kPageRunDescriptors;
        // A huge limit counts as the kernel's ceiling.
        const long long usable = std::min(limit, 1LL << 20);
        // At limit 32, usable is 32 and the reserve is min(64, 32) = 32, so the servers must take
        // 0 descriptors. At 1024, 2·384 + 64 + the page runs, plus 64 reserved, must fit in 1024.
        EXPECT_LE(taken + std::min(64LL, usable), usable) << limit;
        EXPECT_GE(std::min({bounds.httpConnections, bounds.commandConnections, bounds.pageRuns}), 0) << limit;
        // A page reaches the camera through the command socket: a connection there for each run.
        EXPECT_GE(bounds.commandConnections, bounds.pageRuns) << limit;
        // Below 104 only the total and the run/command ordering hold in general. The table below
        // pins the exact values.
        if (limit < 104)
            continue;
        EXPECT_GE(bounds.httpConnections, 8) << limit;
        EXPECT_GE(bounds.commandConnections, 8) << limit;
        EXPECT_GE(bounds.pageRuns, 2) << limit;
        // At 1024 an eighth is 128, and the 384 HTTP connections exceed it.
        if (limit >= 128)
            EXPECT_GE(bounds.httpConnections, usable / 8) << limit;
    }
    // Below 104 the servers share what the rest leaves in turn: HTTP connections, then page runs
    // with a command connection kept for each, then the command socket.
    struct Row {
        long long limit;
        int http, command, runs;
    };
    // At 67, three descriptors are left: one HTTP connection takes 2 and one command connection
    // takes 1. At 80, sixteen are left, giving 8 HTTP connections × 2. At 104, forty are left: 16
    // for HTTP, 8 for command connections, and the rest for two page runs.
    for (const Row& row : std::vector<Row>{{64, 0, 0, 0},
                                           {67, 1, 1, 0},
                                           {80, 8, 0, 0},
                                           {81, 8, 1, 0},
                                           {88, 8, 8, 0},
                                           {89, 8, 1, 1},
                                           {96, 8, 8, 1},
                                           {98, 8, 2, 2},
                                           {103, 8, 7, 2},
                                           {104, 8, 8, 2}}) {
        const ServerBounds bounds = BoundsForDescriptorLimit(row.limit);
        EXPECT_EQ(bounds.httpConnections, row.http) << row.limit;
        EXPECT_EQ(bounds.commandConnections, row.command) << row.limit;
        EXPECT_EQ(bounds.pageRuns, row.runs) << row.limit;
    }
    // The common default limit of 1024.
    const ServerBounds common = BoundsForDescriptorLimit(1024);
    EXPECT_EQ(common.httpConnections, 384);
    EXPECT_EQ(common.commandConnections, 64);
    EXPECT_EQ(common.pageRuns, 8);
}

} // namespace
