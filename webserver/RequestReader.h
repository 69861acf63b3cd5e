#pragma once
// CRequestReader: reads the one request of a connection into its CRequest record, from the bytes of
// the connection's reads as they come: the request line and headers line by line (lines may be
// split anywhere between reads, carriage returns are dropped), then the body up to its
// "Content-Length". It holds no socket and no event loop, so it is tested and fuzzed on bytes alone.
//
// Limits that keep a peer from holding the server: a line of 8 KiB, a head of 64 KiB and a body of
// 8,388,608 bytes; beyond any of them the request is refused (the connection answers 400).
// Measured on the installed clock, the head must be complete 30 s after Start and the body 30 s
// after the head: a peer that trickles its bytes is cut off as one that sends none.

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

class CRequest;

class CRequestReader {
public:
    enum ParseState { kRequestLine = 0, kHeaderLines = 1, kBody = 2, kComplete = 4 };
    // What one read gave.
    enum class Read {
        More,     // the request is not complete yet
        Complete, // it has just become complete (once per request)
        Refused,  // a limit was passed: the request is complete and refused
        Dropped,  // bytes after a complete request: dropped unread
    };

    static constexpr int kMaxLine = 8 * 1024;
    static constexpr int kMaxHead = 64 * 1024;
    static constexpr std::int64_t kMaxBody = 8388608;
    static constexpr std::int64_t kHeadTimeoutMs = 30000;
    static constexpr std::int64_t kBodyTimeoutMs = 30000;

    explicit CRequestReader(CRequest& request) : m_request(request) {}
    CRequestReader(const CRequestReader&) = delete;
    CRequestReader& operator=(const CRequestReader&) = delete;

    // The time (installed clock, ms) from which the head's time-out runs: the accept.
    void Start(std::int64_t now) { m_startedAt = now; }
    // Takes the bytes of one read. Bytes beyond the announced length stay in the body, up to the
    // body's limit.
    Read Consume(const BYTE* data, int count);
    // Whether the head or the body has been coming for too long at now; never once complete.
    bool TimedOut(std::int64_t now) const;
    int GetParseState() const { return m_state; }

    // The next line from the bytes at index (advanced past its LF), joined with the part that
    // ended the previous read; FALSE when the bytes end first (the part is kept for the next read).
    BOOL GetLine(const BYTE* data, int count, std::string& line, int& index);
    // The request line (method, %-decoded URL, query, version, page recognition) in the
    // request-line state, else one header line (lower-case name, last one wins).
    void ParseRequest(const std::string& line);
    // Whether the headers announce a body: a "Content-Length" that is not negative (text that is no
    // number counts as 0), stored in the record, saturating.
    BOOL HasBody();

private:
    Read Refuse();

    CRequest& m_request;
    int m_state = kRequestLine;
    std::string m_partial; // the start of a line that the previous read ended in
    std::int64_t m_headBytes = 0;
    std::int64_t m_startedAt = 0;
    std::int64_t m_headEndedAt = 0;
};
