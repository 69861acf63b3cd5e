#include "webserver/PHPRequestSocket.h"

#include "common/Helpers.h"
#include "common/SkeyraLog.h"
#include "platform/Net.h"
#include "webserver/ConsoleRule.h"
#include "webserver/HttpText.h"
#include "webserver/LoginNonceTable.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPSocketDoc.h"
#include "webserver/RefusedRuns.h"

#include <QSocketNotifier>

#include <array>
#include <cstring>

namespace {

enum class Handler { Other, LN, GG, GV };

struct DispatchEntry {
    const char* code;
    bool anyCase;
    Handler handler;
};

// The dispatch order: the first entry that matches runs. "~" codes in the order of the protocol
// match in any case; the others exactly. "GG" stands twice; the first always matches.
constexpr std::array<DispatchEntry, CPHPRequestSocket::kComparisons> kDispatch = {{
    {"P0", true, Handler::Other},  {"P1", true, Handler::Other},  {"P2", true, Handler::Other},
    {"GH", true, Handler::Other},  {"SH", true, Handler::Other},  {"GF", false, Handler::Other},
    {"FL", false, Handler::Other}, {"SF", false, Handler::Other}, {"gf", false, Handler::Other},
    {"sf", false, Handler::Other}, {"GD", false, Handler::Other}, {"SD", false, Handler::Other},
    {"Gd", false, Handler::Other}, {"Sd", false, Handler::Other}, {"sd", false, Handler::Other},
    {"Sr", false, Handler::Other}, {"GL", true, Handler::Other},  {"SL", true, Handler::Other},
    {"GN", true, Handler::Other},  {"SN", true, Handler::Other},  {"GS", true, Handler::Other},
    {"SS", true, Handler::Other},  {"GJ", true, Handler::Other},  {"SJ", true, Handler::Other},
    {"Gt", false, Handler::Other}, {"St", false, Handler::Other}, {"gt", false, Handler::Other},
    {"st", false, Handler::Other}, {"GT", false, Handler::Other}, {"ST", false, Handler::Other},
    {"BG", false, Handler::Other}, {"GP", false, Handler::Other}, {"SP", false, Handler::Other},
    {"MP", true, Handler::Other},  {"CC", true, Handler::Other},  {"CD", true, Handler::Other},
    {"CP", true, Handler::Other},  {"SO", true, Handler::Other},  {"GO", true, Handler::Other},
    {"GU", false, Handler::Other}, {"PI", false, Handler::Other}, {"pi", false, Handler::Other},
    {"Gu", false, Handler::Other}, {"LN", true, Handler::LN},     {"MH", false, Handler::Other},
    {"Mh", false, Handler::Other}, {"M1", false, Handler::Other}, {"RR", true, Handler::Other},
    {"GA", false, Handler::Other}, {"SA", false, Handler::Other}, {"gA", false, Handler::Other},
    {"sA", false, Handler::Other}, {"Ga", false, Handler::Other}, {"Sa", false, Handler::Other},
    {"GZ", true, Handler::Other},  {"SZ", true, Handler::Other},  {"GI", false, Handler::Other},
    {"Gi", false, Handler::Other}, {"NF", false, Handler::Other}, {"TO", false, Handler::Other},
    {"Si", false, Handler::Other}, {"WM", true, Handler::Other},  {"RM", true, Handler::Other},
    {"LV", true, Handler::Other},  {"GG", true, Handler::GG},     {"TR", true, Handler::Other},
    {"GG", true, Handler::GG},     {"ZG", true, Handler::Other},  {"ZS", true, Handler::Other},
    {"GM", true, Handler::Other},  {"TM", true, Handler::Other},  {"CS", true, Handler::Other},
    {"CE", true, Handler::Other},  {"CI", true, Handler::Other},  {"CT", true, Handler::Other},
    {"SU", true, Handler::Other},  {"GV", true, Handler::GV},     {"OI", true, Handler::Other},
}};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Matches(const std::string& code, const DispatchEntry& entry) {
    if (code.size() != 2)
        return false;
    if (!entry.anyCase)
        return code[0] == entry.code[0] && code[1] == entry.code[1];
    return Lower(code[0]) == Lower(entry.code[0]) && Lower(code[1]) == Lower(entry.code[1]);
}

const char* const kGroupWords[] = {"admin", "track", "remotecontrol", "video", "guest"};

// Live connections; the server's thread only.
int g_live = 0;

} // namespace

CPHPRequestSocket::CPHPRequestSocket(std::shared_ptr<const PHPSocketShared> doc) : m_doc(std::move(doc)) {}

CPHPRequestSocket::~CPHPRequestSocket() {
    if (m_fd >= 0) {
        platform::CloseSocket(m_fd);
        --g_live;
    }
}

int CPHPRequestSocket::LiveCount() {
    return g_live;
}

BOOL CPHPRequestSocket::Accept(int descriptor) {
    if (descriptor < 0)
        return FALSE;
    // Every local user shares 127.0.0.1: only a socket of the camera's own user is served.
    const std::optional<platform::TcpPeerOwner> owner = platform::FindTcpPeerOfThisUser(descriptor);
    if (!owner || !platform::SocketSetNonBlocking(descriptor))
        return FALSE;
    m_owner = *owner;
    m_consoleChannel = m_doc->handlers->IsConsoleChannel(m_owner) ? TRUE : FALSE;
    m_fd = descriptor;
    ++g_live;
    m_peer = platform::SocketPeerAddress(descriptor);
    CheckRefusedRun();
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &CPHPRequestSocket::OnReceive);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &CPHPRequestSocket::OnSend);
    return TRUE;
}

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
        m_readNotifier->setEnabled(false); // the end of data stays readable
    if (!m_answered) {
        // What has arrived by now is the whole request. A browser's request, sent for whatever page,
        // is never a command: the connection ends without a word.
        if (BeginsWithHttpRequestLine(m_text)) {
            LogConsoleRefusal(m_peer, "HTTP request line: " + m_text.substr(0, m_text.find_first_of("\r\n")));
            Release();
            return;
        }
        // Asked again now that the request is here: a page run registers its process as soon as it
        // has started, which may be after the connection was accepted.
        CheckRefusedRun();
        m_answered = true;
        Dispatch();
        if (m_deferred)
            return;
        m_sending = true;
        m_sent = 0;
        OnSend();
        return;
    }
    if (m_peerEnded)
        OnClose();
}

BOOL CPHPRequestSocket::Receive(const char* data, std::size_t count) {
    const void* zero = std::memchr(data, '\0', count);
    m_text.append(data, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : count);
    return m_text.size() <= kMaxRequest ? TRUE : FALSE;
}

void CPHPRequestSocket::Dispatch() {
    const std::size_t start = m_text.find('\x01');
    const std::size_t p = start == std::string::npos ? 0 : start + 1; // the code's position
    const std::string code = m_text.substr(p < m_text.size() ? p : m_text.size(), 2);
    m_text = p + 3 <= m_text.size() ? m_text.substr(p + 3) : std::string();
    for (std::size_t i = 0; i < kDispatch.size(); ++i) {
        if (!Matches(code, kDispatch[i]))
            continue;
        switch (kDispatch[i].handler) {
        case Handler::LN:
            CmdLN();
            return;
        case Handler::GG:
            CmdGG();
            return;
        case Handler::GV:
            CmdGV();
            return;
        case Handler::Other:
            Other(PHPCommand{code, kDispatch[i].code, static_cast<int>(i) + 1});
            return;
        }
    }
    m_text = "Succ=FALSE\n";
}

void CPHPRequestSocket::CheckRefusedRun() {
    if (m_consoleChannel && TheRefusedRuns().HoldsSocket(m_owner.inode)) {
        m_consoleChannel = FALSE;
        LogConsoleRefusal(m_peer, "page run of a request refused the console");
    }
}

void CPHPRequestSocket::Other(const PHPCommand& command) {
    m_doc->handlers->OnCommand(command, *this);
}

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

std::string CPHPRequestSocket::GetLastField() {
    std::string field;
    if (!GetField(field)) {
        field = m_text;
        m_text.clear();
    }
    return field;
}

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
    if (!GetField(group)) {
        group = m_text;
    } else if (m_text.find("nolog") != std::string::npos) {
        log = false;
    }
    std::string session, consoleSize;
    const int result =
        m_doc->handlers->PHPLogin(user, password, address, group, m_consoleChannel, session, consoleSize);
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
    m_text = "Succ=TRUE&lumivue_md5var=" + CLoginNonceTable::NonceText(nonce) +
             "&md5timeout=" + std::to_string(CLoginNonceTable::kLifetime) + "\n";
}

void CPHPRequestSocket::Answer(const std::string& reply) {
    if (!m_deferred || m_released || m_fd < 0)
        return;
    m_deferred = false;
    m_text = reply;
    m_sending = true;
    m_sent = 0;
    OnSend();
}

void CPHPRequestSocket::OnSend() {
    if (m_fd < 0 || m_released || !m_sending)
        return;
    while (m_sent < m_text.size()) {
        const long n = platform::SocketSend(m_fd, m_text.data() + m_sent, m_text.size() - m_sent);
        if (n == platform::kSocketWouldBlock) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        if (n < 0) {
            Release(); // the reply is lost; the connection ends
            return;
        }
        m_sent += static_cast<std::size_t>(n);
    }
    m_sending = false;
    m_writeNotifier->setEnabled(false);
    if (m_peerEnded)
        OnClose();
}

void CPHPRequestSocket::OnClose() {
    if (m_sending)
        return; // the reply still goes out to a peer that ended its side; then the end
    Release();
}

void CPHPRequestSocket::Release() {
    if (m_released)
        return;
    m_released = true;
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_fd >= 0) {
        platform::CloseSocket(m_fd);
        m_fd = -1;
        --g_live;
    }
    deleteLater();
}
