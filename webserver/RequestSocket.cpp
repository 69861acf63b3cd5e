#include "webserver/RequestSocket.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "platform/Net.h"
#include "webserver/ConnectionPoll.h"
#include "webserver/HttpHandlers.h"
#include "webserver/HttpStrings.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/HttpText.h"
#include "webserver/PHPBridge.h"
#include "webserver/PHPThread.h"
#include "webserver/ServerBounds.h"

#include <map>
#include <unistd.h>
#include <vector>

namespace {

// Live connections by id; the server's thread only.
std::map<std::uint64_t, CRequestSocket*>& Live() {
    static std::map<std::uint64_t, CRequestSocket*> live;
    return live;
}

std::uint64_t g_nextId = 1;
int g_maxConnections = CurrentServerBounds().httpConnections;

// Live connections by peer address; the server's thread only.
std::map<std::string, int>& PerAddress() {
    static std::map<std::string, int> counts;
    return counts;
}

} // namespace

CRequestSocket::CRequestSocket(std::shared_ptr<const HttpSvrShared> doc) : m_doc(std::move(doc)) {}

CRequestSocket::~CRequestSocket() {
    Live().erase(m_id);
    Uncount();
    m_watch.Stop();
    if (m_fd >= 0)
        platform::CloseSocket(m_fd);
}

CRequestSocket* CRequestSocket::FromId(std::uint64_t id) {
    auto it = Live().find(id);
    return it == Live().end() ? nullptr : it->second;
}

int CRequestSocket::LiveCount() {
    return static_cast<int>(Live().size());
}

int CRequestSocket::MaxConnections() {
    return g_maxConnections;
}

void CRequestSocket::SetMaxConnections(int bound) {
    g_maxConnections = bound;
}

bool CRequestSocket::Takeable(std::int64_t now) const {
    if (m_released || m_scriptRunning)
        return false;
    if (m_sending || m_closing)
        return SlowReader(now);
    // Nothing asked of the server yet: its request is still coming (or never started).
    return m_reader.GetParseState() != kComplete;
}

bool CRequestSocket::SlowReader(std::int64_t now) const {
    // What the peer acknowledged, not what left the queue: a reader that takes a few KB a second
    // empties its closed receive window for many seconds before the system reopens it, and the
    // queue stands still meanwhile.
    if (m_acked.empty())
        return false; // nothing tells what it delivered: it is not taken for it
    const AckNote* from = &m_acked.front();
    for (const AckNote& note : m_acked) {
        if (note.at > now - kReaderWindowMs)
            break;
        from = &note;
    }
    const std::int64_t span = now - from->at;
    // Too soon to judge: the kernel is not asked (a flood at the bound asks this of every candidate
    // at every accept).
    if (span < kMinJudgedMs)
        return false;
    const long long acked = platform::SocketBytesAcked(m_fd);
    return acked >= 0 && (acked - from->acked) * 1000 < kMinAckedRate * span;
}

void CRequestSocket::NoteAcked(std::int64_t now, bool force) {
    if (!force && !m_acked.empty() && now - m_acked.back().at < kAckSampleMs)
        return;
    const long long acked = platform::SocketBytesAcked(m_fd);
    if (acked < 0)
        return;
    m_acked.push_back({now, acked});
    // Of the notes before the window's start only the last is still needed.
    while (m_acked.size() >= 2 && m_acked[1].at <= now - kReaderWindowMs)
        m_acked.erase(m_acked.begin());
}

bool CRequestSocket::PeerEndedNow() const {
    return m_peerEnded || m_released || m_fd < 0 || platform::SocketPeerEnded(m_fd);
}

bool CRequestSocket::MakeRoomFor(int held) {
    // The takeable connection of the address that holds the most, oldest first among equals.
    CRequestSocket* taken = nullptr;
    int most = held + 1;
    const std::int64_t now = TheClock().MonotonicMs();
    for (const auto& [id, socket] : Live()) { // oldest first
        const auto counted = PerAddress().find(socket->m_peer);
        const int count = counted == PerAddress().end() ? 0 : counted->second;
        if (count <= most || !socket->Takeable(now))
            continue;
        most = count;
        taken = socket;
    }
    if (!taken)
        return false;
    // A stalled reply is reset, so the system keeps nothing of it for its peer.
    if (taken->m_sending || taken->m_closing)
        taken->Cut();
    else
        taken->Release();
    return true;
}

BOOL CRequestSocket::Accept(int descriptor, const std::string& peer) {
    if (descriptor < 0)
        return FALSE;
    const auto counted = PerAddress().find(peer);
    const int held = counted == PerAddress().end() ? 0 : counted->second;
    if (held >= kMaxPerAddress)
        return FALSE;
    if (LiveCount() >= g_maxConnections && !MakeRoomFor(held))
        return FALSE;
    if (!m_watch.Start(descriptor, *this))
        return FALSE;
    ++PerAddress()[peer];
    m_counted = true;
    m_fd = descriptor;
    m_peer = peer;
    m_id = g_nextId++;
    Live()[m_id] = this;
    m_reader.Start(TheClock().MonotonicMs());
    return TRUE;
}

void CRequestSocket::OnReady(bool readable, bool writable, bool hungUp) {
    if (readable && m_watch.Reading())
        OnReceive();
    if (writable && m_watch.Writing())
        OnSend();
    // The peer is gone (or, while closing, ended too): nobody reads a reply any more. What it sent
    // has been read above, so the close resets nothing still on its way to it.
    if (hungUp)
        Release();
}

void CRequestSocket::OnReceive() {
    thread_local std::vector<BYTE> block(kReadBlock); // the connections of a thread take turns
    while (m_fd >= 0 && !m_released) {
        long n = platform::SocketReceive(m_fd, block.data(), block.size());
        if (n == platform::kSocketWouldBlock)
            return;
        if (n == platform::kSocketFailed || n == 0) {
            // The peer stopped sending. With a request still coming there is nothing to answer, and
            // a page still waiting for its turn is dropped unrun (a half-close cannot be told from a
            // close); otherwise the reply (or a running page's) still goes out to a half-closed peer.
            m_peerEnded = true;
            if (m_closing || m_reader.GetParseState() != kComplete ||
                (m_scriptRunning && m_awaitsPage && ThePHPBridge().IsWaiting(m_id))) {
                Release();
                return;
            }
            StopReading();
            return;
        }
        if (m_closing || m_reader.GetParseState() == kComplete)
            continue; // drained: after a complete request, or while closing
        Consume(block.data(), static_cast<int>(n));
        if (m_reader.GetParseState() == kComplete)
            return; // what comes after it is drained when the poll tells of it
    }
}

void CRequestSocket::Consume(const BYTE* data, int count) {
    switch (m_reader.Consume(data, count)) {
    case CRequestReader::Read::Refused:
        RefuseRequest();
        return;
    case CRequestReader::Read::Complete:
        break;
    default:
        return;
    }
    m_routing = true;
    const BOOL started = ProcessRequest();
    m_routing = false;
    // A page that runs sends its reply when it ends (OnScriptDone), which may already have been.
    if (!started || m_scriptEnded)
        StartSending();
}

BOOL CRequestSocket::ProcessRequest() {
    return m_router.ProcessRequest(m_peer, m_fd);
}

void CRequestSocket::RefuseRequest() {
    m_writer.GetReplyBuffer().Reset();
    m_writer.SendError(HttpString::kBadRequest);
    StartSending();
}

void CRequestSocket::GetQueryValue(const std::string& key, const std::string& source, std::string& value) {
    value.clear();
    std::size_t at = source.find(key);
    if (at == std::string::npos)
        return;
    std::size_t from = at + key.size();
    std::size_t to = source.find_first_of(std::string("&\n\r\0", 4), from);
    if (to == std::string::npos)
        to = source.size();
    std::size_t length = to - from;
    value = source.substr(from, length < static_cast<std::size_t>(kMaxQueryValue) ? length : kMaxQueryValue);
}

void CRequestSocket::StartSending() {
    m_sending = true;
    m_writer.BeginSending();
    m_lastMovedAt = TheClock().MonotonicMs();
    m_unsent = -1;
    m_acked.clear();
    NoteAcked(m_lastMovedAt, true);
    OnSend();
}

void CRequestSocket::OnSend() {
    if (m_fd < 0 || m_released || m_closing || !m_sending)
        return;
    bool moved = false;
    const CReplyWriter::Sent sent = m_writer.Send(m_fd, moved);
    if (moved)
        m_lastMovedAt = TheClock().MonotonicMs();
    if (sent == CReplyWriter::Sent::Blocked)
        EnableWrite(true);
    else if (sent == CReplyWriter::Sent::Failed)
        Release(); // the peer is gone
    else
        EndConnection();
}

void CRequestSocket::OnScriptDone() {
    if (!m_scriptRunning || m_released)
        return;
    m_scriptRunning = false;
    if (m_routing)
        m_scriptEnded = true; // ended within StartScript: sent once routing returns
    else
        StartSending();
}

void CRequestSocket::EnableWrite(bool on) {
    m_watch.Set(m_watch.Reading(), on);
}

void CRequestSocket::StopReading() {
    m_watch.Set(false, m_watch.Writing());
}

void CRequestSocket::EndConnection() {
    // Lingering close: no more output, then read and drop what the peer still sends until it
    // closes or the drain time is up, so the system never resets a reply still in flight.
    m_sending = false;
    m_closing = true;
    EnableWrite(false);
    m_writer.CloseFile();
    if (!platform::SocketShutdownWrite(m_fd)) {
        Release();
        return;
    }
    m_drainUntil = TheClock().MonotonicMs() + kDrainMs;
    m_lastMovedAt = TheClock().MonotonicMs();
    m_unsent = -1;
    if (!m_watch.Reading())
        Release(); // the peer already ended its side
    // Otherwise the poll tells when the peer sends more or ends.
}

bool CRequestSocket::ReplyMoved() {
    // What the system holds of the reply changed since the last look: the peer took some of it
    // (or a send added to it). A slow reader takes the queue down long before the socket is
    // writable again (half of a queue of megabytes), so sends alone would not show it reading.
    const long unsent = platform::SocketUnsentBytes(m_fd);
    if (unsent == m_unsent)
        return false;
    m_unsent = unsent;
    return true;
}

void CRequestSocket::OnTick() {
    if (m_released)
        return;
    if (m_scriptRunning) {
        // A page that waits for its turn is answered busy once it waited too long, whether or not a
        // run ends meanwhile.
        if (m_awaitsPage)
            ThePHPBridge().TakeTurns();
        return;
    }
    const std::int64_t now = TheClock().MonotonicMs();
    if (m_sending || m_closing)
        NoteAcked(now);
    if (m_closing) {
        // What the system still holds of the reply must reach the peer: one that stopped reading is
        // reset once none of it moved for the send time-out, not left with the reply queued for it.
        if (ReplyMoved())
            m_lastMovedAt = now;
        if (m_unsent > 0) {
            if (now - m_lastMovedAt >= kSendTimeoutMs)
                Cut();
        } else if (now >= m_drainUntil) {
            Release();
        }
    } else if (m_sending) {
        // Cut only when neither a send nor the peer's reading moved anything for the time-out.
        if (ReplyMoved())
            m_lastMovedAt = now;
        if (now - m_lastMovedAt >= kSendTimeoutMs)
            Cut();
    } else if (m_reader.TimedOut(now)) {
        EndConnection();
    }
}

void CRequestSocket::Cut() {
    // A reset: the system drops what it still holds for a peer that does not read it.
    m_watch.Stop();
    platform::CloseSocketWithReset(m_fd);
    m_fd = -1;
    Release();
}

void CRequestSocket::Release() {
    if (m_released)
        return;
    m_released = true;
    // A page still waiting for its turn is not run for a connection that went; one that runs
    // already ends at its own limit.
    if (m_scriptRunning && m_awaitsPage)
        ThePHPBridge().Abandon(m_id);
    Live().erase(m_id);
    Uncount();
    m_writer.CloseFile();
    m_watch.Stop();
    if (m_fd >= 0) {
        platform::CloseSocket(m_fd);
        m_fd = -1;
    }
    CConnectionPoll::ForThisThread().DeleteLater(this);
}

void CRequestSocket::Uncount() {
    if (!m_counted)
        return;
    m_counted = false;
    auto it = PerAddress().find(m_peer);
    if (it != PerAddress().end() && --it->second <= 0)
        PerAddress().erase(it);
}

BOOL CRequestSocket::StartScript() {
    if (m_request.m_kind == CRequest::kLibrary) {
        m_writer.SendError(HttpString::kNotImplemented);
        return FALSE;
    }
    // A page may name anyone on the command socket: its run hands the verdict on.
    m_router.JudgeConsole();
    m_scriptRunning = true;
    m_scriptEnded = false;
    m_awaitsPage = true;
    const BOOL started = m_doc->handlers->StartScript(*this);
    if (!started)
        m_scriptRunning = false;
    return started;
}

void CRequestSocket::OnScriptEnded(std::uint64_t serial, std::uint64_t socketId) {
    const std::shared_ptr<CPHPRun> run = ThePHPBridge().Finish(serial);
    if (run && run->tempFile >= 0) {
        close(run->tempFile);
        run->tempFile = -1;
    }
    CRequestSocket* socket = FromId(socketId);
    if (!socket || !socket->m_scriptRunning)
        return;
    if (!run || run->killed || run->clientLeft) {
        socket->Release();
        return;
    }
    if (run->busy) {
        socket->m_writer.SendError(HttpString::kUnavailable);
    } else if (run->failed) {
        socket->m_writer.SendError(HttpString::kServerError);
    } else {
        socket->m_request.m_scriptOutput = run->output;
        socket->m_writer.SendScriptOutput();
    }
    socket->OnScriptDone();
}
