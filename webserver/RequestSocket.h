#pragma once
// CRequestSocket: one HTTP connection. It reads exactly one request into a CRequest
// (CRequestReader), routes it (CRequestRouter), sends the reply (CReplyWriter): the reply buffer
// followed by a page's output or the rest of an attached file, and ends with a lingering close
// (no keep-alive). It deletes itself when it ends; one still open when the program ends goes with
// the application (CListenSocket::OnAccept).
//
// Limits that keep a connection from holding the server: a line of 8 KiB, a head of 64 KiB and a
// body of 8,388,608 bytes (beyond: 400); measured on the installed clock, the head must be complete
// 30 s after the accept and the body 30 s after the head (a peer that trickles its bytes is cut off
// as one that sends none), and a reply must make progress every 30 s, except while a page runs:
// a send, or the peer taking some of what the system holds of it (its send queue, also after the
// last send), so a slow reader is served to the end while a peer that stops reading is reset then
// instead of keeping the reply queued (a steady reader slower than about 3.5 KB/s with the system's
// receive buffer is cut too: the system reopens a closed receive window only once much of it is
// free, 64 to 96 KB on loopback, so its queue stands still for 30 s). A peer that is gone (reset)
// ends its connection whatever it waits for. One peer address holds at most kMaxPerAddress
// connections at once: a further one is closed unread, so no single client can use up the process's
// descriptors. All addresses together hold at most MaxConnections() (ServerBounds.h, below the
// descriptor limit, with room for each connection's socket and reply file): at that bound a
// connection of an address that holds fewer by two or more than another takes the place of the
// oldest takeable connection of the address that holds the most, and any other is closed unread,
// so no number of addresses keeps a lighter client out for long. Takeable are exactly: a
// connection whose request is still coming (nothing asked of the server yet); and a reply, also
// one in its lingering close, that has been sent for kMinJudgedMs or more and whose peer
// acknowledged less than kMinAckedRate bytes a second over the last kReaderWindowMs (90 to 95 s:
// from the last note, one every kAckSampleMs, at or before then; over all of its sending while that
// is shorter); it is reset. Never one that awaits a page or a live image. What a peer acknowledged
// runs behind what its reader took by up to most of its receive buffer: the system reopens a closed
// receive window only once much of it is free, so the count moves in steps (60 to 130 KB with the
// system's buffer; a reader whose steps come more than 30 s apart meets the send time-out). A
// reader that takes kMinReaderRate or more still had at least 1.4 KB a second acknowledged over
// every such window measured (behind an MSS of 1448 and on loopback, with the system's receive
// buffer and smaller ones), so it is never taken. One that takes 16 KB every 20 s with a buffer
// small enough that each take is acknowledged gives way once the window has passed what its buffer
// took at first (with a larger one the send time-out ends it); one that stops gives way once what
// its peer acknowledged is less than kMinAckedRate for each second of its reply (from kMinJudgedMs
// on), before the send time-out only when that was less than about 30 KB.
// Bytes after a complete request are read and dropped. A peer that stops sending (half-close)
// after its request still gets the reply, unless its page has not started by then: a half-close
// cannot be told from a close, so that page is dropped unrun (also when the end came with the
// request and is seen just before the page would start) and the connection ends, as for a peer
// that reset.

#include "common/Buffer.h"
#include "platform/WinTypes.h"
#include "webserver/ConnectionPoll.h"
#include "webserver/ReplyWriter.h"
#include "webserver/Request.h"
#include "webserver/RequestReader.h"
#include "webserver/RequestRouter.h"

#include <QObject>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct HttpSvrShared;

// The connection itself: the descriptor, its read and write readiness and the time-outs' ticks
// (both from the thread's CConnectionPoll), the page run and the end. What it reads goes to its
// CRequestReader, a complete request to its CRequestRouter, and the reply out through its
// CReplyWriter.
class CRequestSocket : public QObject, private CConnectionPoll::IConnection {
    Q_OBJECT
public:
    enum ParseState {
        kRequestLine = CRequestReader::kRequestLine,
        kHeaderLines = CRequestReader::kHeaderLines,
        kBody = CRequestReader::kBody,
        kComplete = CRequestReader::kComplete,
    };

    static constexpr int kReadBlock = 64 * 1024;
    static constexpr int kFileBlock = CReplyWriter::kFileBlock;
    static constexpr int kMaxLine = CRequestReader::kMaxLine;
    static constexpr int kMaxHead = CRequestReader::kMaxHead;
    static constexpr std::int64_t kMaxBody = CRequestReader::kMaxBody;
    static constexpr std::int64_t kHeadTimeoutMs = CRequestReader::kHeadTimeoutMs;
    static constexpr std::int64_t kBodyTimeoutMs = CRequestReader::kBodyTimeoutMs;
    static constexpr int kMaxPerAddress = 32;
    static constexpr std::int64_t kSendTimeoutMs = 30000; // as the head's and the body's
    // At the bound, what a reply's peer acknowledged is judged over this window (see above)...
    static constexpr std::int64_t kReaderWindowMs = 90000;
    // ...so that a reader that takes this many bytes a second or more is never taken...
    static constexpr std::int64_t kMinReaderRate = 2048;
    // ...against this rate: what a peer acknowledged runs behind what its reader took...
    static constexpr std::int64_t kMinAckedRate = kMinReaderRate / 2;
    // ...once it has been sent for this long.
    static constexpr std::int64_t kMinJudgedMs = 10000;
    // How often what a reply's peer acknowledged is noted while it is sent.
    static constexpr std::int64_t kAckSampleMs = 5000;
    static constexpr std::int64_t kDrainMs = 2000;
    // Frames are sent whole: up to what the reply buffer takes besides its head.
    static constexpr int kMaxFrameBytes = 8388608 - 65536;
    static constexpr int kMaxQueryValue = 10239;

    explicit CRequestSocket(std::shared_ptr<const HttpSvrShared> doc);
    ~CRequestSocket() override;
    CRequestSocket(const CRequestSocket&) = delete;
    CRequestSocket& operator=(const CRequestSocket&) = delete;

    // Takes the accepted connection (non-blocking) of the peer at that address and starts reading.
    // FALSE (the descriptor left to the caller) when it cannot be served, or when its peer address
    // already holds kMaxPerAddress connections.
    BOOL Accept(int descriptor, const std::string& peer);

    // Connections are known by id: a page run that ends after its connection went finds none.
    std::uint64_t GetId() const { return m_id; }
    static CRequestSocket* FromId(std::uint64_t id);
    // How many connections are alive (accepted and not yet ended).
    static int LiveCount();
    // The bound of all connections at once; the servers set it from the descriptor limit when they
    // start listening.
    static int MaxConnections();
    static void SetMaxConnections(int bound);

    CRequest* GetRequest() { return &m_request; }
    CBuffer& GetReplyBuffer() { return m_writer.GetReplyBuffer(); }
    const HttpSvrShared& GetDoc() const { return *m_doc; }
    int GetParseState() const { return m_reader.GetParseState(); }

    // The reply comes later (a page run, a live image the camera encodes on a thread of its own):
    // no time-outs meanwhile, OnScriptDone sends it.
    void AwaitReply() {
        m_scriptRunning = true;
        m_scriptEnded = false;
    }
    // The end of a page run (or of a reply awaited): the reply buffer holds it, and it is sent now.
    void OnScriptDone();
    CRequestRouter& Router() { return m_router; }
    // Whether the peer has ended its side (it may still read the reply).
    bool PeerEnded() const { return m_peerEnded; }
    // The same, asked of the socket now: also an end that came behind bytes not read yet.
    bool PeerEndedNow() const;

    // Takes the bytes of one read (CRequestReader); a complete request is routed once and its reply
    // sent, a refused one answered 400.
    void Consume(const BYTE* data, int count);
    // FALSE when the reply is complete in the reply buffer; TRUE when a page run completes it.
    BOOL ProcessRequest();
    // Closes the socket and deletes the connection (later, on the event loop).
    void Release();
    // The value after the first occurrence of key in source, up to "&", CR, LF, a zero byte or the
    // end, at most 10239 characters; empty when the key is absent.
    static void GetQueryValue(const std::string& key, const std::string& source, std::string& value);
    static BOOL ParseHttpDate(const std::string& text, std::time_t& time) {
        return CReplyWriter::ParseHttpDate(text, time);
    }

    // A page: "dll" answers 501; everything else runs as a page (RunPHP), which the camera's
    // handlers may take over.
    BOOL StartScript();
    // Starts the page's run through php-cgi; FALSE with the reply written when it cannot start.
    BOOL RunPHP() { return m_router.RunPHP(); }
    // CGIDONE on the server's thread: the run of that serial ended for the connection of that id.
    // An id that names no live connection is ignored; a run that the bridge no longer knows (its
    // shutdown ended it) closes its connection unanswered.
    static void OnScriptEnded(std::uint64_t serial, std::uint64_t socketId);

private:
    void OnReady(bool readable, bool writable, bool hungUp) override;
    void OnTick() override;
    void OnReceive();
    void OnSend();
    void RefuseRequest();
    void StartSending();
    void EndConnection();
    // Ends a connection whose peer stopped reading: with a reset, so that the system keeps nothing
    // of the reply for it.
    void Cut();
    // Whether the connection may be closed for a newcomer: its request is still coming (nothing
    // asked of the server yet), or its reply delivers too little (SlowReader); never while a page
    // or a live image is awaited for it.
    bool Takeable(std::int64_t now) const;
    // Whether the reply, sent for kMinJudgedMs or more, had less than kMinAckedRate bytes a second
    // acknowledged by its peer over the last kReaderWindowMs (or all of its sending, while that is
    // shorter). The kernel is asked only once the span is long enough.
    bool SlowReader(std::int64_t now) const;
    // Notes what the peer has acknowledged, at most every kAckSampleMs (always when forced).
    void NoteAcked(std::int64_t now, bool force = false);
    // Closes the oldest takeable connection of the address that holds the most, when the
    // newcomer's address (holding held) holds fewer by two or more.
    static bool MakeRoomFor(int held);
    // Whether what the system holds of the reply changed since the last look.
    bool ReplyMoved();
    void StopReading();
    void EnableWrite(bool on);
    void Uncount();

    std::shared_ptr<const HttpSvrShared> m_doc;
    CRequest m_request;
    CRequestReader m_reader{m_request};
    CReplyWriter m_writer{m_request};
    CRequestRouter m_router{*this, m_request, m_writer, m_doc};

    std::uint64_t m_id = 0;
    int m_fd = -1;
    std::string m_peer;
    CConnectionPoll::CWatch m_watch; // in the thread's poll
    std::int64_t m_lastMovedAt = 0;  // the last time a byte of the reply moved
    long m_unsent = -1;              // what the system held of the reply at the last look
    // What the peer had acknowledged when, oldest first, from the start of the reply: the last note
    // at or before the window's start, and those after it.
    struct AckNote {
        std::int64_t at = 0;
        long long acked = 0;
    };
    std::vector<AckNote> m_acked; // one every kAckSampleMs over the window, about 20
    std::int64_t m_drainUntil = 0;
    bool m_scriptRunning = false;
    bool m_awaitsPage = false; // what it awaits is a page run (in the page bridge)
    bool m_sending = false;
    bool m_closing = false;
    bool m_released = false;
    bool m_counted = false; // counted among its peer address's connections
    bool m_peerEnded = false;
    bool m_routing = false;     // inside ProcessRequest
    bool m_scriptEnded = false; // the page ended while routing
};
