/*
 * Serves the command socket, one request per accepted connection of the camera's own user. Bytes
 * accumulate in m_text until the first drain of the socket ends. Dispatch then strips the code so
 * handlers can take fields off the front with GetField, and the handler's reply replaces m_text
 * and goes out through OnSend, resuming on writability. Live holds every accepted connection for
 * the connection bound. Release closes the descriptor and defers deletion to the thread's poll,
 * and a deferred reply arrives later through Answer.
 */
#include "webserver/PHPRequestSocket.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "common/SkeyraLog.h"
#include "platform/Net.h"
#include "webserver/ConnectionPoll.h"
#include "webserver/ConsoleRule.h"
#include "webserver/HttpText.h"
#include "webserver/LoginNonceTable.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPSocketDoc.h"
#include "webserver/RefusedRuns.h"
#include "webserver/ServerBounds.h"

#include <array>
#include <cstring>
#include <set>

namespace {

struct DispatchEntry {
    const char* code;
    bool anyCase;
    void (CPHPRequestSocket::*handler)();
};

// The dispatch order: the first entry that matches runs. "~" codes in the order of the protocol
// match in any case; the others exactly. "GG" stands twice; the first always matches.
constexpr std::array<DispatchEntry, CPHPRequestSocket::kComparisons> kDispatch = {{
    {"P0", true, &CPHPRequestSocket::CmdP012}, {"P1", true, &CPHPRequestSocket::CmdP012},
    {"P2", true, &CPHPRequestSocket::CmdP012}, {"GH", true, &CPHPRequestSocket::CmdGH},
    {"SH", true, &CPHPRequestSocket::CmdSH},   {"GF", false, &CPHPRequestSocket::CmdGF},
    {"FL", false, &CPHPRequestSocket::CmdFL},  {"SF", false, &CPHPRequestSocket::CmdSF},
    {"gf", false, &CPHPRequestSocket::Cmdgf},  {"sf", false, &CPHPRequestSocket::Cmdsf},
    {"GD", false, &CPHPRequestSocket::CmdGD},  {"SD", false, &CPHPRequestSocket::CmdSD},
    {"Gd", false, &CPHPRequestSocket::CmdGd},  {"Sd", false, &CPHPRequestSocket::CmdSd},
    {"sd", false, &CPHPRequestSocket::Cmdsd},  {"Sr", false, &CPHPRequestSocket::CmdSr},
    {"GL", true, &CPHPRequestSocket::CmdGL},   {"SL", true, &CPHPRequestSocket::CmdSL},
    {"GN", true, &CPHPRequestSocket::CmdGN},   {"SN", true, &CPHPRequestSocket::CmdSN},
    {"GS", true, &CPHPRequestSocket::CmdGS},   {"SS", true, &CPHPRequestSocket::CmdSS},
    {"GJ", true, &CPHPRequestSocket::CmdGJ},   {"SJ", true, &CPHPRequestSocket::CmdSJ},
    {"Gt", false, &CPHPRequestSocket::CmdGt},  {"St", false, &CPHPRequestSocket::CmdSt},
    {"gt", false, &CPHPRequestSocket::Cmdgt},  {"st", false, &CPHPRequestSocket::Cmdst},
    {"GT", false, &CPHPRequestSocket::CmdGT},  {"ST", false, &CPHPRequestSocket::CmdST},
    {"BG", false, &CPHPRequestSocket::CmdBG},  {"GP", false, &CPHPRequestSocket::CmdGP},
    {"SP", false, &CPHPRequestSocket::CmdSP},  {"MP", true, &CPHPRequestSocket::CmdMP},
    {"CC", true, &CPHPRequestSocket::CmdCC},   {"CD", true, &CPHPRequestSocket::CmdCD},
    {"CP", true, &CPHPRequestSocket::CmdCP},   {"SO", true, &CPHPRequestSocket::CmdSO},
    {"GO", true, &CPHPRequestSocket::CmdGO},   {"GU", false, &CPHPRequestSocket::CmdGU},
    {"PI", false, &CPHPRequestSocket::CmdPI},  {"pi", false, &CPHPRequestSocket::Cmdpi},
    {"Gu", false, &CPHPRequestSocket::CmdGu},  {"LN", true, &CPHPRequestSocket::CmdLN},
    {"MH", false, &CPHPRequestSocket::CmdMH},  {"Mh", false, &CPHPRequestSocket::CmdMh},
    {"M1", false, &CPHPRequestSocket::CmdM1},  {"RR", true, &CPHPRequestSocket::CmdRR},
    {"GA", false, &CPHPRequestSocket::CmdGA},  {"SA", false, &CPHPRequestSocket::CmdSA},
    {"gA", false, &CPHPRequestSocket::CmdgA},  {"sA", false, &CPHPRequestSocket::CmdsA},
    {"Ga", false, &CPHPRequestSocket::CmdGa},  {"Sa", false, &CPHPRequestSocket::CmdSa},
    {"GZ", true, &CPHPRequestSocket::CmdGZ},   {"SZ", true, &CPHPRequestSocket::CmdSZ},
    {"GI", false, &CPHPRequestSocket::CmdGI},  {"Gi", false, &CPHPRequestSocket::CmdGi},
    {"NF", false, &CPHPRequestSocket::CmdNF},  {"TO", false, &CPHPRequestSocket::CmdTO},
    {"Si", false, &CPHPRequestSocket::CmdSi},  {"WM", true, &CPHPRequestSocket::CmdWM},
    {"RM", true, &CPHPRequestSocket::CmdRM},   {"LV", true, &CPHPRequestSocket::CmdLV},
    {"GG", true, &CPHPRequestSocket::CmdGG},   {"TR", true, &CPHPRequestSocket::CmdTR},
    {"GG", true, &CPHPRequestSocket::CmdGG},   {"ZG", true, &CPHPRequestSocket::CmdZG},
    {"ZS", true, &CPHPRequestSocket::CmdZS},   {"GM", true, &CPHPRequestSocket::CmdGM},
    {"TM", true, &CPHPRequestSocket::CmdTM},   {"CS", true, &CPHPRequestSocket::CmdCSCE},
    {"CE", true, &CPHPRequestSocket::CmdCSCE}, {"CI", true, &CPHPRequestSocket::CmdCICT},
    {"CT", true, &CPHPRequestSocket::CmdCICT}, {"SU", true, &CPHPRequestSocket::CmdSU},
    {"GV", true, &CPHPRequestSocket::CmdGV},   {"OI", true, &CPHPRequestSocket::CmdOI},
}};

// Lowers ASCII only, independent of the locale, so only A to Z change.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A code matches only when it has exactly two characters, so a truncated request matches nothing
// and is answered "Succ=FALSE\n". Dispatch takes the first match, so an entry made any-case ahead
// of an exact one with the same letters would swallow it (for example "GD" ahead of "Gd").
bool Matches(const std::string& code, const DispatchEntry& entry) {
    if (code.size() != 2)
        return false;
    if (!entry.anyCase)
        return code[0] == entry.code[0] && code[1] == entry.code[1];
    return Lower(code[0]) == Lower(entry.code[0]) && Lower(code[1]) == Lower(entry.code[1]);
}

// Indexed by a successful PHPLogin result, 0 to 4.
const char* const kGroupWords[] = {"admin", "track", "remotecontrol", "video", "guest"};

// Live connections; the server's thread only.
std::set<CPHPRequestSocket*>& Live() {
    // Filled by Accept and emptied by Release and the destructor; its size is what Accept compares
    // with g_maxConnections.
    static std::set<CPHPRequestSocket*> live;
    return live;
}

// Taken from the server bounds when the statics are set up. SetMaxConnections replaces it, and the
// new value applies only to later Accept calls.
int g_maxConnections = CurrentServerBounds().commandConnections;

} // namespace

CPHPRequestSocket::CPHPRequestSocket(std::shared_ptr<const PHPSocketShared> doc) : m_doc(std::move(doc)) {}

// Covers a socket deleted without Release, as when Accept refused it. After Release, m_fd is -1,
// so the descriptor is not closed twice, and erasing a socket that was never in Live does nothing.
CPHPRequestSocket::~CPHPRequestSocket() {
    m_watch.Stop();
    if (m_fd >= 0)
        platform::CloseSocket(m_fd);
    Live().erase(this);
}

int CPHPRequestSocket::LiveCount() {
    return static_cast<int>(Live().size());
}

int CPHPRequestSocket::MaxConnections() {
    return g_maxConnections;
}

void CPHPRequestSocket::SetMaxConnections(int bound) {
    g_maxConnections = bound;
}

// A deferred connection waits for its Answer however long it is idle. Any other connection is
// released kIdleTimeoutMs after its last received or sent bytes, which also ends a peer that
// connects and never sends.
void CPHPRequestSocket::OnTick() {
    if (!m_deferred && TheClock().MonotonicMs() - m_lastMovedAt >= kIdleTimeoutMs)
        Release();
}

// Reading comes before writing, so a request completed in this event starts its reply at once. The
// hang-up is handled last, after the event's reading and writing. Release only defers the
// deletion, so the members stay in place for the checks that follow it.
void CPHPRequestSocket::OnReady(bool readable, bool writable, bool hungUp) {
    if (readable && m_watch.Reading())
        OnReceive();
    if (writable && m_watch.Writing())
        OnSend();
    if (hungUp)
        Release(); // the peer is gone: nobody reads a reply, also one its handler gives later
}

// On FALSE the caller closes the descriptor and deletes this socket; nothing is in Live by then.
// The console verdict comes from the handlers for the peer's owner, and CheckRefusedRun can only
// lower it.
BOOL CPHPRequestSocket::Accept(int descriptor, const std::string& peer) {
    if (descriptor < 0 || LiveCount() >= g_maxConnections)
        return FALSE;
    // Every local user shares 127.0.0.1: only a socket of the camera's own user is served.
    const std::optional<platform::TcpPeerOwner> owner = platform::FindTcpPeerOfThisUser(descriptor);
    if (!owner)
        return FALSE;
    if (!m_watch.Start(descriptor, *this))
        return FALSE;
    m_owner = *owner;
    m_consoleChannel = m_doc->handlers->IsConsoleChannel(m_owner) ? TRUE : FALSE;
    m_fd = descriptor;
    Live().insert(this);
    m_lastMovedAt = TheClock().MonotonicMs();
    m_peer = peer;
    CheckRefusedRun();
    return TRUE;
}

// Drains the socket until it would block. A zero-byte read or a failure marks the peer's end, and
// a request past kMaxRequest releases the connection. The request is answered after the first
// drain, so it must have arrived whole by then; later bytes only refresh the idle clock.
void CPHPRequestSocket::OnReceive() {
    char buffer[kReceiveBuffer - 1]; // the zero the protocol puts after each read is implied
    while (m_fd >= 0 && !m_released) {
        const long n = platform::SocketReceive(m_fd, buffer, kReceiveBuffer - 1);
        if (n == platform::kSocketWouldBlock)
            break;
        if (n == 0 || n == platform::kSocketFailed) {
            m_peerEnded = true;
            break;
        }
        m_lastMovedAt = TheClock().MonotonicMs();
        if (m_answered)
            continue; // one request per connection: later bytes are dropped
        if (!Receive(buffer, static_cast<std::size_t>(n))) {
            Release();
            return;
        }
    }
    if (m_released)
        return;
    if (m_peerEnded)
        m_watch.Set(false, m_watch.Writing()); // the end of data stays readable
    if (!m_answered) {
        // What has arrived by now is the whole request. A browser's request, sent for whatever page,
        // is never a command: the connection ends without a word.
        if (BeginsWithHttpRequestLine(m_text)) {
            // Only the request line goes to the log, cut at the first CR or LF.
            LogConsoleRefusal(m_peer, "HTTP request line: " + m_text.substr(0, m_text.find_first_of("\r\n")));
            Release();
            return;
        }
        // Asked again now that the request is here: a page run registers its process as soon as it
        // has started, which may be after the connection was accepted.
        CheckRefusedRun();
        // Set before Dispatch, so bytes that arrive while a deferred reply waits are dropped
        // instead of starting a second request.
        m_answered = true;
        Dispatch();
        // A deferred handler leaves nothing to send now; Answer starts the send later.
        if (m_deferred)
            return;
        // OnSend turns on the write watch itself if the socket cannot take the whole reply now.
        m_sending = true;
        m_sent = 0;
        OnSend();
        return;
    }
    // Reached only when the request was answered before this call: the peer's end closes the
    // connection now, unless a reply is still going out.
    if (m_peerEnded)
        OnClose();
}

// Bytes from a zero onwards are dropped from this chunk only, so the chunk "AB", zero, "CD" adds
// "AB" and a later chunk is appended whole. FALSE once the accumulated text passes kMaxRequest.
BOOL CPHPRequestSocket::Receive(const char* data, std::size_t count) {
    const void* zero = std::memchr(data, '\0', count);
    m_text.append(data, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : count);
    return m_text.size() <= kMaxRequest ? TRUE : FALSE;
}

// The code is the two characters after the first 0x01, or the first two when there is no 0x01, and
// the fields start one byte past the code. For "x", 0x01, "LN", 0x01, "a", 0x01, "b": start is 1,
// p is 2, the code is "LN" and m_text becomes "a", 0x01, "b". A text shorter than p+3 leaves no
// fields.
void CPHPRequestSocket::Dispatch() {
    const std::size_t start = m_text.find('\x01');
    const std::size_t p = start == std::string::npos ? 0 : start + 1; // the code's position
    const std::string code = m_text.substr(p < m_text.size() ? p : m_text.size(), 2);
    m_text = p + 3 <= m_text.size() ? m_text.substr(p + 3) : std::string();
    for (std::size_t i = 0; i < kDispatch.size(); ++i) {
        if (!Matches(code, kDispatch[i]))
            continue;
        // comparison counts rows from 1 in table order, so a handler can tell which row matched,
        // including one matched in another letter case.
        m_command = PHPCommand{code, kDispatch[i].code, static_cast<int>(i) + 1};
        (this->*kDispatch[i].handler)();
        return;
    }
    m_text = "Succ=FALSE\n";
}

// Only ever lowers the verdict. It looks up the refused runs by the inode of the connecting
// socket.
void CPHPRequestSocket::CheckRefusedRun() {
    if (m_consoleChannel && TheRefusedRuns().HoldsSocket(m_owner.inode)) {
        m_consoleChannel = FALSE;
        LogConsoleRefusal(m_peer, "page run of a request refused the console");
    }
}

// m_command was filled by Dispatch just before the handler ran.
void CPHPRequestSocket::Other() {
    m_doc->handlers->OnCommand(m_command, *this);
}

// Takes the text up to the next 0x01 and removes it together with that 0x01. Without a 0x01 the
// field is cleared and the text stays whole.
BOOL CPHPRequestSocket::GetField(std::string& field) {
    const std::size_t end = m_text.find('\x01');
    if (end == std::string::npos) {
        field.clear();
        return FALSE;
    }
    field = m_text.substr(0, end);
    m_text.erase(0, end + 1);
    return TRUE;
}

// The last field need not end with 0x01. After GetField takes "a" from "a", 0x01, "b",
// GetLastField returns "b" and empties the text.
std::string CPHPRequestSocket::GetLastField() {
    std::string field;
    if (!GetField(field)) {
        field = m_text;
        m_text.clear();
    }
    return field;
}

// The handlers of the camera's codes, in the order of the header: each one hands the request on.
void CPHPRequestSocket::CmdP012() {
    Other();
}

void CPHPRequestSocket::CmdMP() {
    Other();
}

void CPHPRequestSocket::CmdCP() {
    Other();
}

void CPHPRequestSocket::Cmdgf() {
    Other();
}

void CPHPRequestSocket::Cmdsf() {
    Other();
}

void CPHPRequestSocket::CmdSU() {
    Other();
}

void CPHPRequestSocket::CmdGO() {
    Other();
}

void CPHPRequestSocket::CmdSO() {
    Other();
}

void CPHPRequestSocket::CmdGM() {
    Other();
}

void CPHPRequestSocket::CmdMH() {
    Other();
}

void CPHPRequestSocket::CmdM1() {
    Other();
}

void CPHPRequestSocket::CmdMh() {
    Other();
}

void CPHPRequestSocket::CmdTR() {
    Other();
}

void CPHPRequestSocket::CmdTO() {
    Other();
}

void CPHPRequestSocket::CmdGt() {
    Other();
}

void CPHPRequestSocket::CmdSt() {
    Other();
}

void CPHPRequestSocket::Cmdgt() {
    Other();
}

void CPHPRequestSocket::Cmdst() {
    Other();
}

void CPHPRequestSocket::CmdGP() {
    Other();
}

void CPHPRequestSocket::CmdSP() {
    Other();
}

void CPHPRequestSocket::CmdGH() {
    Other();
}

void CPHPRequestSocket::CmdSH() {
    Other();
}

void CPHPRequestSocket::CmdGF() {
    Other();
}

void CPHPRequestSocket::CmdSF() {
    Other();
}

void CPHPRequestSocket::CmdGT() {
    Other();
}

void CPHPRequestSocket::CmdST() {
    Other();
}

void CPHPRequestSocket::CmdFL() {
    Other();
}

void CPHPRequestSocket::CmdGL() {
    Other();
}

void CPHPRequestSocket::CmdSL() {
    Other();
}

void CPHPRequestSocket::CmdGN() {
    Other();
}

void CPHPRequestSocket::CmdSN() {
    Other();
}

void CPHPRequestSocket::CmdGS() {
    Other();
}

void CPHPRequestSocket::CmdSS() {
    Other();
}

void CPHPRequestSocket::CmdGJ() {
    Other();
}

void CPHPRequestSocket::CmdSJ() {
    Other();
}

void CPHPRequestSocket::CmdZG() {
    Other();
}

void CPHPRequestSocket::CmdZS() {
    Other();
}

void CPHPRequestSocket::CmdBG() {
    Other();
}

void CPHPRequestSocket::CmdGU() {
    Other();
}

void CPHPRequestSocket::CmdPI() {
    Other();
}

void CPHPRequestSocket::Cmdpi() {
    Other();
}

void CPHPRequestSocket::CmdGD() {
    Other();
}

void CPHPRequestSocket::CmdSD() {
    Other();
}

void CPHPRequestSocket::Cmdsd() {
    Other();
}

void CPHPRequestSocket::CmdGd() {
    Other();
}

void CPHPRequestSocket::CmdSd() {
    Other();
}

void CPHPRequestSocket::CmdSr() {
    Other();
}

void CPHPRequestSocket::CmdGZ() {
    Other();
}

void CPHPRequestSocket::CmdSZ() {
    Other();
}

void CPHPRequestSocket::CmdCC() {
    Other();
}

void CPHPRequestSocket::CmdCD() {
    Other();
}

void CPHPRequestSocket::CmdNF() {
    Other();
}

void CPHPRequestSocket::CmdGu() {
    Other();
}

void CPHPRequestSocket::CmdGa() {
    Other();
}

void CPHPRequestSocket::CmdSa() {
    Other();
}

void CPHPRequestSocket::CmdRR() {
    Other();
}

void CPHPRequestSocket::CmdWM() {
    Other();
}

void CPHPRequestSocket::CmdRM() {
    Other();
}

void CPHPRequestSocket::CmdLV() {
    Other();
}

void CPHPRequestSocket::CmdCSCE() {
    Other();
}

void CPHPRequestSocket::CmdCICT() {
    Other();
}

void CPHPRequestSocket::CmdOI() {
    Other();
}

void CPHPRequestSocket::CmdTM() {
    Other();
}

void CPHPRequestSocket::CmdGA() {
    Other();
}

void CPHPRequestSocket::CmdSA() {
    Other();
}

void CPHPRequestSocket::CmdgA() {
    Other();
}

void CPHPRequestSocket::CmdsA() {
    Other();
}

void CPHPRequestSocket::CmdGI() {
    Other();
}

void CPHPRequestSocket::CmdGi() {
    Other();
}

void CPHPRequestSocket::CmdSi() {
    Other();
}

// A missing field reads as empty and leaves the text unconsumed, so every later field is empty too
// and the group takes the whole remainder.
void CPHPRequestSocket::CmdLN() {
    std::string address, user, password, group;
    GetField(address);
    GetField(user);
    GetField(password);
    address = TrimBlanks(address);
    user = TrimBlanks(user);
    // The requested group is the rest of the text unless a 0x01 ends it; what follows that 0x01 may
    // ask for no log line.
    bool log = true;
    // For "h", 0x01, "u", 0x01, "p", 0x01, "g", 0x01, "nolog": the address is "h", the user "u",
    // the password "p" and the group "g", and "nolog" in the remainder turns the log line off.
    if (!GetField(group)) {
        group = m_text;
    } else if (m_text.find("nolog") != std::string::npos) {
        log = false;
    }
    std::string session, consoleSize;
    const int result =
        m_doc->handlers->PHPLogin(user, password, address, group, m_consoleChannel, session, consoleSize);
    // Only 0 to 4 index kGroupWords. -5 answers ErrFull, and every other result, including the
    // default -2, answers ErrPass.
    const bool succeeded = result >= 0 && result <= 4;
    if (succeeded)
        m_text = "&userID=" + user + "&session=" + session + "&Succ=TRUE&Group=" + kGroupWords[result] + "&" +
                 consoleSize + "\n";
    else if (result == -5)
        m_text = "Succ=ErrFull\n";
    else
        m_text = "Succ=ErrPass\n";
    if (!log)
        return;
    CSkeyraLog line;
    // The log gets the granted group's word on success, and otherwise the requested group escaped
    // like the user and address.
    line.WriteLine(CSkeyraLog::TimeText(HttpNow()) + "\tuserID=" + CSkeyraLog::Escape(user) +
                   "\tIP=" + CSkeyraLog::Escape(address) +
                   "\tGroup=" + (succeeded ? std::string(kGroupWords[result]) : CSkeyraLog::Escape(group)) +
                   (succeeded ? "\tSUCC" : "\tFAIL"));
}

void CPHPRequestSocket::CmdGG() {
    std::string user, address, group;
    GetField(user);
    GetField(address);
    user = TrimBlanks(user);
    address = TrimBlanks(address);
    // Any non-zero result, such as -1 without a session, answers the video group instead of an
    // error.
    if (m_doc->handlers->PHPGetGroup(user, address, m_consoleChannel, group) == 0)
        m_text = "Group=" + group + "\n";
    else
        m_text = "Group=video\n";
}

void CPHPRequestSocket::CmdGV() {
    // Fields, if any, are ignored.
    const std::int64_t nonce = TheLoginNonceTable().Issue(m_peer);
    if (nonce < 0) {
        m_text = "Succ=FALSE\n"; // no random bytes: no nonce
        return;
    }
    // The reply carries the nonce as text and the nonce table's lifetime.
    m_text = "Succ=TRUE&lumivue_md5var=" + CLoginNonceTable::NonceText(nonce) +
             "&md5timeout=" + std::to_string(CLoginNonceTable::kLifetime) + "\n";
}

// Gives a reply that a handler deferred. It is ignored when nothing is deferred or the connection
// is released or closed, so an answer that comes after a hang-up goes nowhere.
void CPHPRequestSocket::Answer(const std::string& reply) {
    if (!m_deferred || m_released || m_fd < 0)
        return;
    m_deferred = false;
    m_text = reply;
    m_sending = true;
    m_sent = 0;
    OnSend();
}

// Sends from m_sent on, so a reply interrupted by a full socket resumes where it stopped; each
// accepted chunk refreshes the idle clock.
void CPHPRequestSocket::OnSend() {
    if (m_fd < 0 || m_released || !m_sending)
        return;
    while (m_sent < m_text.size()) {
        const long n = platform::SocketSend(m_fd, m_text.data() + m_sent, m_text.size() - m_sent);
        if (n == platform::kSocketWouldBlock) {
            // OnReady calls back here once the socket can take more.
            m_watch.Set(m_watch.Reading(), true);
            return;
        }
        if (n < 0) {
            Release(); // the reply is lost; the connection ends
            return;
        }
        m_sent += static_cast<std::size_t>(n);
        m_lastMovedAt = TheClock().MonotonicMs();
    }
    m_sending = false;
    // Write interest is dropped once the reply is out; otherwise a writable socket would keep
    // waking the poll.
    m_watch.Set(m_watch.Reading(), false);
    // A peer that already ended its side is closed right after the last byte.
    if (m_peerEnded)
        OnClose();
}

void CPHPRequestSocket::OnClose() {
    if (m_sending)
        return; // the reply still goes out to a peer that ended its side; then the end
    Release();
}

// Repeated calls do nothing. m_fd becomes -1 so the destructor does not close it again. Deletion
// goes through the poll because Release runs inside this object's own callbacks, whose callers
// still read members after it returns.
void CPHPRequestSocket::Release() {
    if (m_released)
        return;
    m_released = true;
    m_watch.Stop();
    if (m_fd >= 0) {
        platform::CloseSocket(m_fd);
        m_fd = -1;
    }
    Live().erase(this);
    CConnectionPoll::ForThisThread().DeleteLater(this);
}
