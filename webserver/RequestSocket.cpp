#include "webserver/RequestSocket.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "platform/Net.h"
#include "webserver/HttpHandlers.h"
#include "webserver/HttpStrings.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/HttpText.h"
#include "webserver/PHPBridge.h"
#include "webserver/PHPThread.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace {

// Live connections by id; the server's thread only.
std::map<std::uint64_t, CRequestSocket*>& Live() {
    static std::map<std::uint64_t, CRequestSocket*> live;
    return live;
}

std::uint64_t g_nextId = 1;

// Live connections by peer address; the server's thread only.
std::map<std::string, int>& PerAddress() {
    static std::map<std::string, int> counts;
    return counts;
}

// The web root without trailing separators ("/" stays "/").
std::string RootOfWeb(std::string text) {
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// How often the connection looks at its time-outs, in real time; the time-outs themselves are
// measured on the installed clock.
constexpr int kTickMs = 200;

} // namespace

CRequestSocket::CRequestSocket(std::shared_ptr<const HttpSvrShared> doc) : m_doc(std::move(doc)) {}

CRequestSocket::~CRequestSocket() {
    Live().erase(m_id);
    Uncount();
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

BOOL CRequestSocket::Accept(int descriptor) {
    if (descriptor < 0 || !platform::SocketSetNonBlocking(descriptor))
        return FALSE;
    const std::string peer = platform::SocketPeerAddress(descriptor);
    int& held = PerAddress()[peer];
    if (held >= kMaxPerAddress)
        return FALSE;
    ++held;
    m_counted = true;
    m_fd = descriptor;
    m_peer = peer;
    m_id = g_nextId++;
    Live()[m_id] = this;
    m_acceptedAt = TheClock().MonotonicMs();
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &CRequestSocket::OnReceive);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &CRequestSocket::OnSend);
    m_ticker = new QTimer(this);
    connect(m_ticker, &QTimer::timeout, this, &CRequestSocket::OnTick);
    m_ticker->start(kTickMs);
    return TRUE;
}

void CRequestSocket::OnReceive() {
    thread_local std::vector<BYTE> block(kReadBlock); // the connections of a thread take turns
    while (m_fd >= 0 && !m_released) {
        long n = platform::SocketReceive(m_fd, block.data(), block.size());
        if (n == platform::kSocketWouldBlock)
            return;
        if (n == platform::kSocketFailed || n == 0) {
            // The peer stopped sending. With a request still coming there is nothing to answer;
            // otherwise the reply (or the page's) still goes out to a half-closed peer.
            m_peerEnded = true;
            if (m_closing || m_state != kComplete) {
                Release();
                return;
            }
            StopReading();
            return;
        }
        if (m_closing || m_state == kComplete)
            continue; // drained: after a complete request, or while closing
        Consume(block.data(), static_cast<int>(n));
    }
}

void CRequestSocket::Consume(const BYTE* data, int count) {
    if (m_state == kComplete)
        return; // a request is served once; what follows it is dropped
    if (!m_request)
        m_request = std::make_unique<CRequest>();
    int index = 0;
    bool headEnded = false;
    if (m_state == kRequestLine || m_state == kHeaderLines) {
        while (index < count) {
            std::string line;
            int from = index;
            BOOL whole = GetLine(data, count, line, index);
            m_headBytes += index - from;
            if (m_headBytes > kMaxHead || static_cast<int>(m_partial.size()) > kMaxLine ||
                static_cast<int>(line.size()) > kMaxLine) {
                RefuseRequest();
                return;
            }
            if (!whole)
                break;
            if (line.empty()) {
                m_state = kBody;
                headEnded = true;
                break;
            }
            ParseRequest(line);
        }
    }
    if (headEnded) {
        if (HasBody()) {
            if (m_request->m_contentLength > kMaxBody) {
                RefuseRequest();
                return;
            }
            m_headEndedAt = TheClock().MonotonicMs();
            if (index < count)
                m_request->m_body.Append(data + index, count - index);
        } else {
            m_state = kComplete;
        }
    } else if (m_state == kBody) {
        // Bytes beyond the announced length stay in the body, up to the body's limit.
        int room = static_cast<int>(kMaxBody) - m_request->m_body.GetLength();
        m_request->m_body.Append(data, count < room ? count : room);
    }
    if (m_state == kBody && m_request->m_body.GetLength() >= m_request->m_contentLength)
        m_state = kComplete;
    if (m_state != kComplete)
        return;
    m_routing = true;
    const BOOL started = ProcessRequest();
    m_routing = false;
    // A page that runs sends its reply when it ends (OnScriptDone), which may already have been.
    if (!started || m_scriptEnded)
        StartSending();
}

void CRequestSocket::RefuseRequest() {
    m_state = kComplete;
    m_reply.Reset();
    SendError(HttpString::kBadRequest);
    StartSending();
}

BOOL CRequestSocket::GetLine(const BYTE* data, int count, std::string& line, int& index) {
    line = m_partial;
    while (index < count) {
        char c = static_cast<char>(data[index++]);
        if (c == '\n') {
            m_partial.clear();
            return TRUE;
        }
        if (c != '\r')
            line += c;
    }
    m_partial = line;
    return FALSE;
}

void CRequestSocket::ParseRequest(const std::string& line) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    auto trimLeft = [&](std::string s) {
        std::size_t i = 0;
        while (i < s.size() && isSpace(s[i]))
            ++i;
        return s.substr(i);
    };
    if (m_state == kRequestLine) {
        std::size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            m_request->m_method = line.substr(0, blank);
            std::string rest = trimLeft(line.substr(blank + 1));
            std::string url;
            std::size_t next = rest.find(' ');
            if (next == std::string::npos) {
                url = rest;
                while (!url.empty() && isSpace(url.back()))
                    url.pop_back();
            } else {
                url = rest.substr(0, next);
                m_request->m_version = trimLeft(rest.substr(next + 1));
            }
            std::string query;
            if (std::size_t mark = url.find('?'); mark != std::string::npos) {
                query = url.substr(mark + 1);
                url.erase(mark);
            }
            m_request->m_query = query;
            UrlDecode(url, FALSE, m_request->m_url);
            // A page is recognised on the decoded URL and in any case, so that no spelling of a
            // page's name ("%2Ephp3", ".PHP3") gets its source served as a file.
            std::string target = m_request->m_url + (query.empty() ? "" : "?" + query);
            for (char& c : target)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            if (target.find(".php") != std::string::npos)
                m_request->m_kind = CRequest::kPage;
        }
        m_state = kHeaderLines;
        return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    std::string name = line.substr(0, colon);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    m_request->m_headers[name] = trimLeft(line.substr(colon + 1));
}

BOOL CRequestSocket::HasBody() {
    std::string value = m_request->GetHeaderValue("Content-Length");
    if (value.empty())
        return FALSE;
    // Leading blanks, an optional sign, digits up to the first other character; saturating.
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    std::int64_t length = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        length = length > (INT64_MAX - 9) / 10 ? INT64_MAX : length * 10 + (value[i] - '0');
    if (negative && length > 0)
        return FALSE;
    m_request->m_contentLength = length;
    return TRUE;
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
    m_sent = 0;
    m_lastSendAt = TheClock().MonotonicMs();
    OnSend();
}

void CRequestSocket::OnSend() {
    if (m_fd < 0 || m_released || m_closing || !m_sending)
        return;
    while (true) {
        if (m_sent < m_reply.GetLength()) {
            long n = platform::SocketSend(m_fd, m_reply.GetData() + m_sent,
                                          static_cast<std::size_t>(m_reply.GetLength() - m_sent));
            if (n == platform::kSocketWouldBlock) {
                EnableWrite(true);
                return;
            }
            if (n < 0) {
                Release(); // the peer is gone
                return;
            }
            m_sent += static_cast<int>(n);
            m_lastSendAt = TheClock().MonotonicMs();
            continue;
        }
        // The buffer is out: the next block of a page's output or of an attached file, else the end.
        m_reply.Reset();
        m_sent = 0;
        if (m_outputSent < m_output.size()) {
            const std::size_t n = std::min<std::size_t>(kFileBlock, m_output.size() - m_outputSent);
            m_reply.Append(m_output.data() + m_outputSent, static_cast<int>(n));
            m_outputSent += n;
            continue;
        }
        if (m_file.isOpen()) {
            if (m_reply.GetCapacity() < kFileBlock)
                m_reply.Grow(kFileBlock);
            qint64 n = m_file.read(reinterpret_cast<char*>(m_reply.GetData()), kFileBlock);
            if (n > 0) {
                m_reply.SetLength(static_cast<int>(n));
                continue;
            }
            m_file.close();
        }
        EndConnection();
        return;
    }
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
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(on);
}

void CRequestSocket::StopReading() {
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
}

void CRequestSocket::EndConnection() {
    // Lingering close: no more output, then read and drop what the peer still sends until it
    // closes or the drain time is up, so the system never resets a reply still in flight.
    m_sending = false;
    m_closing = true;
    EnableWrite(false);
    if (m_file.isOpen())
        m_file.close();
    if (!platform::SocketShutdownWrite(m_fd)) {
        Release();
        return;
    }
    m_drainUntil = TheClock().MonotonicMs() + kDrainMs;
    if (m_readNotifier && m_readNotifier->isEnabled())
        OnReceive();
    else
        Release(); // the peer already ended its side
}

void CRequestSocket::OnTick() {
    if (m_released || m_scriptRunning)
        return;
    const std::int64_t now = TheClock().MonotonicMs();
    if (m_closing) {
        if (now >= m_drainUntil)
            Release();
    } else if (m_sending) {
        if (now - m_lastSendAt >= kSendTimeoutMs)
            Release();
    } else if (m_state == kBody) {
        if (now - m_headEndedAt >= kBodyTimeoutMs)
            EndConnection();
    } else if (m_state != kComplete) {
        if (now - m_acceptedAt >= kHeadTimeoutMs)
            EndConnection();
    }
}

void CRequestSocket::Release() {
    if (m_released)
        return;
    m_released = true;
    Live().erase(m_id);
    Uncount();
    if (m_ticker)
        m_ticker->stop();
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_file.isOpen())
        m_file.close();
    if (m_fd >= 0) {
        platform::CloseSocket(m_fd);
        m_fd = -1;
    }
    deleteLater();
}

void CRequestSocket::Uncount() {
    if (!m_counted)
        return;
    m_counted = false;
    auto it = PerAddress().find(m_peer);
    if (it != PerAddress().end() && --it->second <= 0)
        PerAddress().erase(it);
}

void CRequestSocket::HandleImageRequest(const std::string& request, std::string& reply) {
    m_doc->handlers->HandleImageRequest(*this, request, reply);
}

void CRequestSocket::HandleControlRequest(const std::string& request, std::string& reply) {
    m_doc->handlers->HandleControlRequest(*this, request, reply);
}

BOOL CRequestSocket::StartScript() {
    if (m_request->m_kind == CRequest::kLibrary) {
        SendError(HttpString::kNotImplemented);
        return FALSE;
    }
    m_scriptRunning = true;
    m_scriptEnded = false;
    const BOOL started = m_doc->handlers->StartScript(*this);
    if (!started)
        m_scriptRunning = false;
    return started;
}

BOOL CRequestSocket::RunPHP() {
    CRequest& request = *m_request;
    // A zero byte would cut the page's environment short: such a request is refused unrun.
    for (const std::string* text : {&request.m_method, &request.m_query, &request.m_pathInfo})
        if (text->find('\0') != std::string::npos) {
            SendError(HttpString::kBadRequest);
            return FALSE;
        }
    CPHPBridge& bridge = ThePHPBridge();
    auto run = std::make_shared<CPHPRun>();
    run->program = bridge.FindProgram();
    if (run->program.empty()) {
        // Looked for again on the next page request.
        request.m_scriptOutput = "Cannot load php4ts.dll.";
        BeginResponse(HttpString::kServerError);
        AddHeader("Content-type", "text/html");
        AddNumberHeader("Content-length", static_cast<std::int64_t>(request.m_scriptOutput.size()));
        Append("\r\n");
        Append(request.m_scriptOutput);
        return FALSE;
    }
    // The run's temporary file in the web root's "temp" folder, gone from the folder at once.
    const std::string pattern = RootOfWeb(m_doc->root) + "/temp/CGIXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int temp = mkostemp(name.data(), O_CLOEXEC);
    if (temp < 0) {
        SendError(HttpString::kServerError);
        return FALSE;
    }
    unlink(name.data());
    static std::uint64_t serial = 0;
    run->serial = ++serial;
    run->socketId = m_id;
    run->method = request.m_method;
    run->clientAddress = request.m_clientAddress;
    run->pathInfo = request.m_pathInfo;
    run->fullPath = request.m_fullPath;
    run->query = request.m_query;
    run->headers = request.m_headers;
    // The whole body, zero bytes too: it goes to the page's standard input, not into its environment.
    if (request.m_body.GetLength() > 0)
        run->body.assign(reinterpret_cast<const char*>(request.m_body.GetData()),
                         static_cast<std::size_t>(request.m_body.GetLength()));
    run->ownerPeer = request.m_ownerPeer;
    run->phpPort = m_doc->handlers->GetPHPSocketPortText();
    std::string lowerPath = request.m_fullPath;
    for (char& c : lowerPath)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    run->nonceWanted = lowerPath.find("index.php3") != std::string::npos ||
                       lowerPath.find("login.php3") != std::string::npos;
    if (run->nonceWanted) // issued here, on the server's thread, where the handlers live
        run->nonce = m_doc->handlers->IssueLoginNonce(TrimBlanks(request.m_clientAddress));
    run->tempFile = temp;
    run->timeoutMs = bridge.RunTimeoutMs();
    run->relay = m_doc->relay;
    if (!bridge.Begin(run)) {
        close(temp);
        SendError(HttpString::kServerError);
        return FALSE;
    }
    return TRUE;
}

void CRequestSocket::SendScriptOutput() {
    BeginResponse(HttpString::kOk);
    AddHeader("Content-type", "text/html");
    AddNumberHeader("Content-length", static_cast<std::int64_t>(m_request->m_scriptOutput.size()));
    Append("\r\n");
    // The output follows the head block by block: the largest output a page may give and its head
    // do not both fit the reply buffer.
    m_output = std::move(m_request->m_scriptOutput);
    m_outputSent = 0;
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
    if (!run || run->killed) {
        socket->Release();
        return;
    }
    if (run->failed) {
        socket->SendError(HttpString::kServerError);
    } else {
        socket->m_request->m_scriptOutput = run->output;
        socket->SendScriptOutput();
    }
    socket->OnScriptDone();
}
