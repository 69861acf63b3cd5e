#pragma once
// CPHPRequestSocket: one connection of the command socket, one request.
//
// Request: any prefix, 0x01, a two-letter code, one skipped character, then fields each ended by
// 0x01 (without any 0x01 the code is the first two characters and the fields start at the fourth).
// What one burst of reads brings is the whole request: the server does not wait for more, and what
// comes after it is read and dropped. A request of more than 1 MiB is closed unanswered.
// Reply: one line, "Succ=TRUE" with "&key=value" pairs and "\n", or "Succ=FALSE\n" (some codes
// answer other words), sent once. The connection then stays open until the peer closes it; a peer
// that ended its side after sending gets the reply and the connection ends when it is out.
//
// Bounds: a connection on which nothing moves (no byte comes, none of the reply goes) for
// kIdleTimeoutMs of the installed clock is closed, whoever its peer is, unless its handler answers
// later (that answer has a bound of its own). One whose peer is gone (reset) is closed at once.
// All connections together are at most MaxConnections() (ServerBounds.h, below the descriptor
// limit); a further one is closed at once.
//
// A request whose text begins with an HTTP request line (a browser's, sent for some page) is closed
// unanswered. A connection from a page run whose request was refused the console (CRefusedRuns) is
// never the console.
//
// The code is compared with the 78 entries of the dispatch order, each naming its handler (CmdXX);
// "LN", "GG" and "GV" are answered here, every other code by the handlers' OnCommand. The object deletes
// itself when its connection ends.

#include "platform/TcpPeer.h"
#include "platform/WinTypes.h"
#include "webserver/ConnectionPoll.h"
#include "webserver/PHPCommandHandlers.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct PHPSocketShared;

class CPHPRequestSocket : public QObject, private CConnectionPoll::IConnection {
    Q_OBJECT
public:
    static constexpr int kReceiveBuffer = 1024; // at most 1023 bytes a read, then a zero
    static constexpr std::size_t kMaxRequest = 1024 * 1024;
    static constexpr int kComparisons = 78;
    static constexpr std::int64_t kIdleTimeoutMs = 30000; // as the HTTP server's head

    explicit CPHPRequestSocket(std::shared_ptr<const PHPSocketShared> doc);
    ~CPHPRequestSocket() override;
    CPHPRequestSocket(const CPHPRequestSocket&) = delete;
    CPHPRequestSocket& operator=(const CPHPRequestSocket&) = delete;

    // Takes the accepted connection (non-blocking) of the peer at that address: FALSE (the
    // descriptor left to the caller, nothing sent) when the peer is not a socket of the camera's own
    // user, or when as many connections as the bound allows are open. Otherwise starts reading.
    BOOL Accept(int descriptor, const std::string& peer);

    // The connection text: the request's fields while a handler parses them, then the reply.
    std::string& GetText() { return m_text; }
    // Takes the next field: the text up to the next 0x01, which is dropped. A field that no 0x01
    // follows reads as empty (FALSE) and the text is left as it is.
    BOOL GetField(std::string& field);
    // The next field, or the rest of the text when no 0x01 follows (the last field of a code may
    // come without it), which leaves the text empty.
    std::string GetLastField();

    // The peer's address as the socket reports it ("127.0.0.1").
    const std::string& GetPeerAddress() const { return m_peer; }
    const platform::TcpPeerOwner& GetPeerOwner() const { return m_owner; }
    // Whether "console" is the console on this connection (the handlers' verdict).
    BOOL IsConsoleChannel() const { return m_consoleChannel; }

    // Takes the bytes of one read into the request, as text (up to a zero byte among them). FALSE
    // when the request has passed 1 MiB: the connection is then to be closed unanswered.
    BOOL Receive(const char* data, std::size_t count);

    // Takes the code off a received request text and runs the first entry of the dispatch order
    // that matches; the text then holds the reply (unless the handler deferred it).
    void Dispatch();

    // A handler whose answer comes later (after a dialog) calls Defer while it runs, and Answer once
    // it knows the reply. The connection may end meanwhile and delete itself: keep it in a QPointer.
    // Answer on a connection that has ended does nothing.
    void Defer() { m_deferred = true; }
    void Answer(const std::string& reply);
    bool IsDeferred() const { return m_deferred; }

    // How many connections are alive (accepted and not yet ended).
    static int LiveCount();
    // The bound of all connections at once; the command socket sets it from the descriptor limit
    // when it starts listening.
    static int MaxConnections();
    static void SetMaxConnections(int bound);

    // The handlers of this folder's codes.
    void CmdLN();
    void CmdGG();
    void CmdGV();

    // The handlers of the codes the camera answers: each hands the request, as the dispatch matched
    // it, to the handlers' OnCommand, which reads its fields and leaves the reply (or defers it).
    // Settings: the settings reply, one key, restore, the viewers' frame rate and time-out, the time-stamp
    // suffix, and three accepted codes that always fail.
    void CmdP012();
    void CmdMP();
    void CmdCP();
    void Cmdgf();
    void Cmdsf();
    void CmdSU();
    void CmdGO();
    void CmdSO();
    void CmdGM();
    // The head: click moves, tracking and the guard tour, home, limits, field of view, lights, nudge,
    // speed and zoom.
    void CmdMH();
    void CmdM1();
    void CmdMh();
    void CmdTR();
    void CmdTO();
    void CmdGt();
    void CmdSt();
    void Cmdgt();
    void Cmdst();
    void CmdGP();
    void CmdSP();
    void CmdGH();
    void CmdSH();
    void CmdGF();
    void CmdSF();
    void CmdGT();
    void CmdST();
    void CmdFL();
    void CmdGL();
    void CmdSL();
    void CmdGN();
    void CmdSN();
    void CmdGS();
    void CmdSS();
    void CmdGJ();
    void CmdSJ();
    void CmdZG();
    void CmdZS();
    // Administration: system and network information, the panel's and the logon's start, the capture size,
    // settings pages.
    void CmdBG();
    void CmdGU();
    void CmdPI();
    void Cmdpi();
    void CmdGD();
    void CmdSD();
    void Cmdsd();
    void CmdGd();
    void CmdSd();
    void CmdSr();
    void CmdGZ();
    void CmdSZ();
    void CmdCC();
    void CmdCD();
    void CmdNF();
    // People: user lists and talk flags, the remote request, the message board, voice calls ("CS" and
    // "CE" share one handler, as do "CI" and "CT").
    void CmdGu();
    void CmdGa();
    void CmdSa();
    void CmdRR();
    void CmdWM();
    void CmdRM();
    void CmdLV();
    void CmdCSCE();
    void CmdCICT();
    // Pictures and the archive: the page's live image, the board's snapshots, the capture settings, the
    // archive query.
    void CmdOI();
    void CmdTM();
    void CmdGA();
    void CmdSA();
    void CmdgA();
    void CmdsA();
    void CmdGI();
    // FTP publishing.
    void CmdGi();
    void CmdSi();

private:
    void OnReady(bool readable, bool writable, bool hungUp) override;
    // The idle time-out.
    void OnTick() override;
    // What the thread's poll watches the descriptor for.
    void OnReceive();
    void OnSend();
    void OnClose();
    void Release();
    // Hands the request matched last to the handlers.
    void Other();
    // Takes the console from a connection made by a page run that CRefusedRuns holds, once.
    void CheckRefusedRun();

    std::shared_ptr<const PHPSocketShared> m_doc;
    int m_fd = -1;
    std::string m_peer;
    platform::TcpPeerOwner m_owner;
    BOOL m_consoleChannel = FALSE;
    std::string m_text;
    PHPCommand m_command; // the request as the dispatch matched it
    std::size_t m_sent = 0;
    std::int64_t m_lastMovedAt = 0;  // the installed clock's time of the accept or of the last byte moved
    CConnectionPoll::CWatch m_watch; // in the thread's poll
    bool m_answered = false;         // the request was read and its reply made
    bool m_deferred = false;         // the handler answers later
    bool m_sending = false;
    bool m_peerEnded = false;
    bool m_released = false;
};
