// What a complete request gets: the special routes of the camera's pages, applet and connection
// check, else a file or a page from the web root.

#include "webserver/RequestRouter.h"

#include "common/Helpers.h"
#include "common/SkeyraLog.h"
#include "platform/Net.h"
#include "platform/TcpPeer.h"
#include "webserver/ConnectionCheck.h"
#include "webserver/ConsoleRule.h"
#include "webserver/HttpHandlers.h"
#include "webserver/HttpStrings.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/HttpText.h"
#include "webserver/PHPBridge.h"
#include "webserver/PHPThread.h"
#include "webserver/ReplyWriter.h"
#include "webserver/RequestSocket.h"

#include <QLoggingCategory>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace {

// Same category as the reply helpers use: the qCDebug lines print nothing unless logging rules
// enable them.
Q_LOGGING_CATEGORY(lcResolve, "corvanta.webserver.resolve", QtWarningMsg)

namespace fs = std::filesystem;

// The web root as paths are compared with it: without a trailing separator ("/" stays "/").
std::string RootOf(const std::string& root) {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

// The part of a path below the root, starting with "/".
std::string BelowRoot(const std::string& path, const std::string& root) {
    if (root == "/")
        return path;
    return path.size() >= root.size() ? path.substr(root.size()) : std::string();
}

struct Attributes {
    bool exists = false;
    bool folder = false;
};

Attributes ReadAttributes(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return {};
    return {true, fs::is_directory(status)};
}

void GetQueryValue(const std::string& key, const std::string& source, std::string& value) {
    CRequestSocket::GetQueryValue(key, source, value);
}

// The applet's frame destinations and the reply counters are process-wide, used on the server's
// thread only: a paced applet request sends again what its stream's destination holds.
std::vector<BYTE> g_appletFrame30;
// Requests with version 3.0 use g_appletFrame30 and all others g_appletFrame; each vector is
// handed to the handlers to fill, and its first bytes are sent back.
std::vector<BYTE> g_appletFrame;
// There is one counter per method; each image reply puts the next number into its image URL's
// "count" query, so successive replies name different URLs.
int g_imageRepliesGet = 0;
int g_imageRepliesPost = 0;

bool EqualsNoCase(const std::string& a, const char* b) {
    // Both sides are lowered, so "get" and "Get" both equal "GET".
    return AsciiLower(a) == AsciiLower(b);
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// printf-style formatting into a string of any length.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // vsnprintf given no buffer only measures; the second call needs the copy made beforehand
    // because the first call consumed args. A length of 0, or a negative error, gives an empty
    // string.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        // One extra byte holds the terminator that vsnprintf writes; the terminator is left out of
        // the string.
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    return text;
}

// An hour folder of the archive: eight digits, "_", two digits.
bool IsHourFolder(const std::string& folder) {
    // Example: "12345678_90" passes; "1234567_890" fails because its separator is out of place,
    // and any non-digit elsewhere fails too.
    if (folder.size() != 11 || folder[8] != '_')
        return false;
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (i != 8 && (folder[i] < '0' || folder[i] > '9'))
            return false;
    return true;
}

// The real path of an existing path (symbolic links, "." and ".." resolved); false when there is
// none.
bool RealPath(const std::string& path, std::string& real) {
    char resolved[PATH_MAX];
    // realpath succeeds only for a path that exists; PATH_MAX is the largest result it may write
    // into the buffer.
    if (!realpath(path.c_str(), resolved))
        return false;
    real = resolved;
    return true;
}

int ClampLength(int length, const std::vector<BYTE>& frame) {
    const int capacity =
        static_cast<int>(std::min<std::size_t>(frame.size(), CRequestSocket::kMaxFrameBytes));
    // Lengths below 1 become 0, and the rest are capped by both the vector's size and
    // kMaxFrameBytes: a handler answer of 5000 with a 4000-byte frame sends 4000 bytes.
    return length < 1 ? 0 : (length > capacity ? capacity : length);
}

} // namespace

CRequestRouter::CRequestRouter(CRequestSocket& socket, CRequest& request, CReplyWriter& writer,
                               std::shared_ptr<const HttpSvrShared> doc)
    : m_socket(socket), m_request(request), m_writer(writer), m_doc(std::move(doc)) {}

BOOL CRequestRouter::ProcessRequest(const std::string& peer, int fd) {
    CRequest& request = m_request;
    request.m_clientAddress = peer;
    // Each request starts as not coming from the camera's own user; JudgeConsole may change that,
    // at most once, when a route first asks.
    request.m_ownerPeer = false;
    m_fd = fd;
    m_judged = false;
    BOOL started = FALSE;
    // GET and HEAD are routed only without a body and POST only with one; anything else, including
    // a GET with a body, gets kNotImplemented.
    if (request.m_contentLength == 0 && EqualsNoCase(request.m_method, "GET"))
        RouteGet(started);
    else if (request.m_contentLength == 0 && EqualsNoCase(request.m_method, "HEAD"))
        RouteHead(started);
    else if (request.m_contentLength > 0 && EqualsNoCase(request.m_method, "POST"))
        RoutePost(started);
    else
        m_writer.SendError(HttpString::kNotImplemented);
    // TRUE means the reply is still to come from a script or a pending image request; started
    // stays FALSE for replies written within the call.
    return started;
}

void CRequestRouter::JudgeConsole() {
    // The peer is looked up at most once per request; later calls reuse m_ownerPeer.
    if (m_judged)
        return;
    m_judged = true;
    CRequest& request = m_request;
    // A negative descriptor never counts as the camera's own user.
    request.m_ownerPeer = m_fd >= 0 && platform::FindTcpPeerOfThisUser(m_fd).has_value();
    if (request.m_ownerPeer) {
        // The camera's user runs browsers too: what a page of another site made one send is served
        // as an ordinary request.
        const std::string marker = CrossSiteMarker(request, platform::SocketLocalAddress(m_fd), m_doc->port);
        if (!marker.empty()) {
            request.m_ownerPeer = false;
            // The refusal is logged with the marker that CrossSiteMarker found, and the request
            // goes on as an ordinary one.
            LogConsoleRefusal(request.m_clientAddress, marker);
        }
    }
}

void CRequestRouter::JudgeNamedUser(const std::string& request) {
    std::string user;
    // The user comes from the "UserID=" value in the text given, which is the query or the body.
    GetQueryValue("UserID=", request, user);
    ConsoleFor(user);
}

BOOL CRequestRouter::ConsoleFor(const std::string& user) {
    // Only the console user name triggers the judgement; any other name reads the current
    // m_ownerPeer, which is false unless an earlier call for this request already judged the peer
    // to be the owner.
    if (user == kConsoleUser)
        JudgeConsole();
    return m_request.m_ownerPeer ? TRUE : FALSE;
}

void CRequestRouter::RouteGet(BOOL& started) {
    // Matching is done on the lowered URL, so the tests ignore case, and the first route that
    // matches wins; the archive test comes first and skips URLs that contain "/image/".
    const std::string u = AsciiLower(m_request.m_url);
    if (Contains(u, "surveillance/") && Contains(u, ".jpg") && !Contains(u, "/image/"))
        ArchivedFrameReply(u);
    else if (Contains(u, ".skeyraimage"))
        started = ImageScriptReply(m_request.m_query, false);
    else if (Contains(u, ".skeyracontrol"))
        ControlScriptReply(m_request.m_query);
    else if (Contains(u, "image/video/skeyravideo/appletvideo.jpg"))
        AppletFrameReply();
    else if (Contains(u, "image/video/skeyravideo/appletvideo.fru"))
        AppletStatusReply();
    else if (Contains(u, "applet/applet/appletlogin.login."))
        AppletLoginReply();
    else if (Contains(u, "applet/applet/appletlogin.md5var."))
        NonceReply();
    else if (Contains(u, "image/video/skeyravideo/viewpoints.lst"))
        ViewpointListReply();
    else if (Contains(u, "check/want/to/connect/connect.query."))
        TextReply(ConnectionCheckReply(m_request.m_url));
    else
        DefaultTarget(started);
}

void CRequestRouter::DefaultTarget(BOOL& started) {
    std::string target;
    ResolveTarget(target);
    // Any nonzero m_status ends routing here and leaves the reply as ResolveTarget wrote it.
    if (m_request.m_status != 0)
        return;
    // Every kind but kFile is run as a script; a file's body is started only after ServeFile has
    // written its head.
    if (m_request.m_kind != CRequest::kFile)
        started = m_socket.StartScript();
    else if (ServeFile())
        m_writer.StartBody();
}

void CRequestRouter::RouteHead(BOOL& started) {
    std::string target;
    ResolveTarget(target);
    if (m_request.m_status != 0)
        return;
    if (m_request.m_kind != CRequest::kFile) {
        started = m_socket.StartScript();
        return;
    }
    ServeFile();
    // HEAD writes the same head as GET and then closes the file, so no body follows.
    m_writer.CloseFile();
}

void CRequestRouter::RoutePost(BOOL& started) {
    std::string target;
    ResolveTarget(target);
    // Image and control URLs are recognised before any file lookup, and their request text is the
    // body instead of the query.
    if (m_request.m_kind == CRequest::kImage) {
        started = ImageScriptReply(m_request.m_body.GetString(), true);
        return;
    }
    if (m_request.m_kind == CRequest::kControl) {
        ControlScriptReply(m_request.m_body.GetString());
        return;
    }
    if (m_request.m_status != 0)
        return;
    m_request.m_kind = CRequest::kPage;
    // The second pass resolves with the kind kPage, so a file must now match one of the extension
    // lists or it gets kBadRequest.
    ResolveTarget(target);
    if (m_request.m_status == 0)
        started = m_socket.StartScript();
}

void CRequestRouter::ArchivedFrameReply(const std::string& lowerUrl) {
    // 13 is the length of "surveillance/". Example: "/a/surveillance/12345678_90/000042.jpg" gives
    // folder "12345678_90" and number 42 from the six characters after the slash; with no slash
    // the number is 0.
    const std::string after = lowerUrl.substr(lowerUrl.find("surveillance/") + 13);
    const std::size_t slash = after.find('/');
    const std::string folder = after.substr(0, slash);
    const int number = slash == std::string::npos ? 0 : AtoiSigned(after.substr(slash + 1, 6));
    std::string userId, session;
    GetQueryValue("userID=", m_request.m_query, userId);
    GetQueryValue("session=", m_request.m_query, session);
    std::vector<BYTE> frame;
    int length = 0;
    // Only a real hour folder name reaches the archive, never a path of the requester's making.
    if (IsHourFolder(folder)) {
        const int answer =
            m_doc->handlers->HTTPSurveillanceImage(frame, folder, number, userId, m_request.m_clientAddress,
                                                   session, ConsoleFor(userId));
        // A negative answer from the handlers is refused with kForbidden; any other answer is
        // clamped to the size of the frame.
        if (answer < 0) {
            m_writer.SendError(HttpString::kForbidden);
            return;
        }
        length = ClampLength(answer, frame);
    }
    // A folder name that is not an hour folder still gets 200, with a Content-length of 0 and no
    // body.
    m_writer.BeginResponse(HttpString::kOk);
    m_writer.ContentTypeOf();
    m_writer.AddNumberHeader("Content-length", length);
    m_writer.Append("\r\n");
    if (length > 0)
        m_writer.GetReplyBuffer().Append(frame.data(), length);
}

std::string CRequestRouter::ScriptHead() const {
    std::string date;
    FormatHttpDate(nullptr, date);
    // This head has a fixed server name and no Content-length; the no-cache block ends in its own
    // CR LF, so the extra "\r\n" ends the head.
    return "HTTP/1.1 200 OK\r\nServer: PellixHTTP1.0\r\nDate: " + date + "\r\n" +
           CReplyWriter::GetNoCacheHeaders() + "\r\n";
}

std::string CRequestRouter::CallPrefix(const std::string& request) const {
    std::string prefix;
    GetQueryValue("WhereIsTheFunctions=", request, prefix);
    // Only a name of the page's objects may stand before the call, never script of the sender's.
    if (!IsScriptPrefix(prefix))
        return {};
    // Example: "WhereIsTheFunctions=parent" gives "parent.", which is put before the response
    // function's name; a missing or refused value gives an empty prefix and a plain call.
    return prefix + ".";
}

namespace {

std::string ReasonText(const std::string& succ, const std::string& reply) {
    // "TRUE" in any case has no reason, "ILLEGAL" gets the fixed log-in text, and any other SUCC
    // takes the reply's own "Reason=" value, which is empty when absent.
    if (EqualsNoCase(succ, "TRUE"))
        return {};
    if (EqualsNoCase(succ, "ILLEGAL"))
        return "You need to log in again";
    std::string reason;
    GetQueryValue("Reason=", reply, reason);
    return reason;
}

} // namespace

BOOL CRequestRouter::ImageScriptReply(const std::string& request, bool post) {
    m_writer.GetReplyBuffer().Reset();
    const std::string prefix = CallPrefix(request);
    JudgeNamedUser(request);
    // The camera may answer after this returns: the connection is then found again by its id, so
    // an answer to a connection that ended meanwhile is dropped. An answer within the call goes to
    // this connection (which may have no id: tests route requests without accepting them).
    struct Call {
        // inside stays true while BeginImageRequest runs, and answered records a reply given
        // during that time; being shared, the Call lives on for a callback that runs later.
        bool inside = true;
        bool answered = false;
    };
    auto call = std::make_shared<Call>();
    CRequestRouter* self = this;
    const std::uint64_t id = m_socket.GetId();
    m_doc->handlers->BeginImageRequest(
        m_socket, request, [call, self, id, prefix, post](const std::string* reply) {
            if (call->inside) {
                call->answered = true;
                self->WriteImageScript(prefix, post, reply ? *reply : std::string());
                return;
            }
            CRequestSocket* socket = CRequestSocket::FromId(id);
            if (!socket)
                return;
            // A late callback without a reply releases the connection; with a reply it writes the
            // script and then calls OnScriptDone.
            if (!reply) {
                socket->Release();
                return;
            }
            socket->Router().WriteImageScript(prefix, post, *reply);
            socket->OnScriptDone();
        });
    // inside is cleared before answered is checked: a reply given within the call is already
    // written, so FALSE reports nothing pending; otherwise the socket waits, and TRUE says the
    // reply comes later.
    call->inside = false;
    if (call->answered)
        return FALSE;
    m_socket.AwaitReply();
    return TRUE;
}

void CRequestRouter::WriteImageScript(const std::string& prefix, bool post, const std::string& reply) {
    m_writer.GetReplyBuffer().Reset();
    std::string succ, fileName, x, y, consoleSize, userId, group, onlineUsers, z;
    GetQueryValue("SUCC=", reply, succ);
    GetQueryValue("Filename=", reply, fileName);
    GetQueryValue("XPos=", reply, x);
    GetQueryValue("YPos=", reply, y);
    GetQueryValue("ConsoleSize=", reply, consoleSize);
    GetQueryValue("UserID=", reply, userId);
    GetQueryValue("Group=", reply, group);
    GetQueryValue("OnlineUsers=", reply, onlineUsers);
    GetQueryValue("ZPos=", reply, z);
    // File names containing "/Remote/" are used as they stand; all others get "/temp/" before them
    // in the image URL.
    const std::string folder = Contains(fileName, "/Remote/") ? "" : "/temp/";
    const std::string reason = ReasonText(succ, reply);
    // Posted and fetched requests number their replies separately: the third GET reply names
    // "...jpg?count=3".
    const int count = post ? ++g_imageRepliesPost : ++g_imageRepliesGet;
    // Every value taken from the reply goes through JsStringEscape before it lands inside a
    // single-quoted script string.
    auto q = [](const std::string& value) { return JsStringEscape(value); };
    m_writer.GetReplyBuffer().Append(
        Format("%s<script language='JavaScript'>\n\t\t\t\t%sResponseImageRequest('%s','%s', '%s', "
               "'%s','%s', '%s', '%s','%s%s.jpg?count=%d','%s','%s','%d') ;\n\t\t\t\t</script>\n",
               ScriptHead().c_str(), prefix.c_str(), q(succ).c_str(), q(userId).c_str(), q(group).c_str(),
               q(x).c_str(), q(y).c_str(), q(onlineUsers).c_str(), q(z).c_str(), q(folder).c_str(),
               q(fileName).c_str(), count, q(consoleSize).c_str(), q(reason).c_str(),
               m_doc->handlers->MessageBoardFileSize()));
}

void CRequestRouter::ControlScriptReply(const std::string& request) {
    m_writer.GetReplyBuffer().Reset();
    const std::string prefix = CallPrefix(request);
    JudgeNamedUser(request);
    std::string reply;
    // Unlike an image request, a control request is answered within this call, so the reply text
    // is complete once it returns.
    m_doc->handlers->HandleControlRequest(m_socket, request, reply);
    std::string succ, x, y, z;
    GetQueryValue("SUCC=", reply, succ);
    GetQueryValue("XPos=", reply, x);
    GetQueryValue("YPos=", reply, y);
    GetQueryValue("ZPos=", reply, z);
    const std::string reason = ReasonText(succ, reply);
    auto q = [](const std::string& value) { return JsStringEscape(value); };
    // Browsers refuse a reply without a status line on our ports, so the script gets the image
    // reply's head.
    std::string script;
    // With a ZPos value the response function gets five arguments, without one it gets four.
    if (!z.empty())
        script = Format("<script language='JavaScript'>\n%sResponseMoveRequest('%s','%s','%s','%s', '%s') "
                        ";\n\t\t\t\t\t</script>\n",
                        prefix.c_str(), q(succ).c_str(), q(x).c_str(), q(y).c_str(), q(z).c_str(),
                        q(reason).c_str());
    else
        script = Format("<script language='JavaScript'>\n%sResponseMoveRequest('%s','%s','%s','%s') "
                        ";\n\t\t\t\t\t</script>\n",
                        prefix.c_str(), q(succ).c_str(), q(x).c_str(), q(y).c_str(), q(reason).c_str());
    m_writer.GetReplyBuffer().Append(ScriptHead() + script);
}

void CRequestRouter::AppletFrameReply() {
    std::string userId, session, version;
    GetQueryValue("userID=", m_request.m_query, userId);
    GetQueryValue("session=", m_request.m_query, session);
    GetQueryValue("ver=", m_request.m_query, version);
    // Only the exact text "3.0" selects the 3.0 frame vector.
    const BOOL version30 = version == "3.0";
    std::vector<BYTE>& frame = version30 ? g_appletFrame30 : g_appletFrame;
    const int length =
        ClampLength(m_doc->handlers->HTTPAppletFrame(frame, userId, m_request.m_clientAddress, session,
                                                     version30, ConsoleFor(userId)),
                    frame);
    // The frame bytes follow ScriptHead with no Content-length, the same head that script replies
    // use.
    m_writer.GetReplyBuffer().Append(ScriptHead());
    if (length > 0)
        m_writer.GetReplyBuffer().Append(frame.data(), length);
}

void CRequestRouter::AppletStatusReply() {
    std::string userId, session, voice, text;
    GetQueryValue("userID=", m_request.m_query, userId);
    GetQueryValue("session=", m_request.m_query, session);
    // The voice flag is on only for the exact text "True".
    GetQueryValue("voip_enabled=", m_request.m_query, voice);
    m_doc->handlers->HTTPStatus(m_request.m_clientAddress, userId, session, voice == "True",
                                ConsoleFor(userId), text);
    TextReply(text);
}

void CRequestRouter::AppletLoginReply() {
    std::string user = "guest";
    std::string session, consoleSize;
    // The login is always tried as the guest user, with an empty password and the guest group.
    const int result =
        m_doc->handlers->PHPLogin(user, "", m_request.m_clientAddress, "guest", session, consoleSize);
    std::string text;
    // Results other than the three handled leave the text empty, so the reply is 200 with a length
    // of 0; any negative result is logged as FAIL.
    if (result == 4)
        text = "ConsoleSize=" + consoleSize + "userID=" + user + "&session=" + session +
               "&Succ=TRUE&Group=guest\n";
    else if (result == -2)
        text = "Succ=ErrPass\n";
    else if (result == -5)
        text = "Succ=ErrFull\n";
    CSkeyraLog log;
    // User name and address are escaped before they enter the tab-separated log line.
    log.WriteLine(CSkeyraLog::TimeText(HttpNow()) + "\tuserID=" + CSkeyraLog::Escape(user) +
                  "\tIP=" + CSkeyraLog::Escape(m_request.m_clientAddress) + "\tGroup=guest" +
                  (result < 0 ? "\tFAIL" : "\tSUCC"));
    TextReply(text);
}

void CRequestRouter::NonceReply() {
    const std::uint64_t nonce = m_doc->handlers->IssueLoginNonce(m_request.m_clientAddress);
    // Only the low 32 bits are sent, as a signed number: a nonce of 4294967295 prints as -1, and
    // one of 4294967301 prints as 5.
    TextReply(Format("lumivue_md5var=%d", static_cast<int>(static_cast<std::uint32_t>(nonce))));
}

void CRequestRouter::ViewpointListReply() {
    std::string userId, text;
    GetQueryValue("userID=", m_request.m_query, userId);
    m_doc->handlers->HTTPViewpointList(userId, m_request.m_clientAddress, ConsoleFor(userId), text);
    TextReply(text);
}

void CRequestRouter::TextReply(const std::string& text) {
    m_writer.BeginResponse(HttpString::kOk);
    m_writer.AddHeader("Content-type", "text/html");
    m_writer.AddNumberHeader("Content-length", static_cast<std::int64_t>(text.size()));
    m_writer.Append("\r\n");
    m_writer.Append(text);
}

BOOL CRequestRouter::MapUrlToFile(std::string& text) {
    const std::string root = RootOf(m_doc->root);
    // Without a configured root nothing is served (never the whole file system).
    if (root.empty())
        return FALSE;
    std::string url = text;
    for (char& c : url)
        if (c == '\\')
            c = '/'; // both separate components, as in the web pages' paths
    bool defaulted = false;
    // "/" becomes the page "/index.php3"; any other URL ending in "/" gets "index.html" appended,
    // and only these defaulted URLs may switch to ".php3" below.
    if (url == "/") {
        url = "/index.php3";
        m_request.m_kind = CRequest::kPage;
        defaulted = true;
    } else if (!url.empty() && url.back() == '/') {
        url += "index.html";
        defaulted = true;
    }
    // Components: repeated separators collapse, "." stays, ".." goes up but never above the root,
    // and no control byte may name a file.
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The loop also runs when at equals the size, so the last component, even an empty one, passes
    // through the control-byte and ".." checks.
    while (at <= url.size()) {
        std::size_t slash = url.find('/', at);
        if (slash == std::string::npos)
            slash = url.size();
        std::string part = url.substr(at, slash - at);
        at = slash + 1;
        for (unsigned char c : part)
            if (c < 0x20)
                return FALSE;
        if (part.empty() || part == ".")
            continue;
        // Example: "/a/./b//../c" keeps "a" and then "c", giving root + "/a/c"; "/../x" fails at
        // once because nothing is left to go up from.
        if (part == "..") {
            if (parts.empty())
                return FALSE;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // For root "/" the parts start from an empty string, so the result begins "/a" and not "//a".
    std::string full = root == "/" ? std::string() : root;
    for (const auto& part : parts)
        full.append("/").append(part);
    if (full.empty())
        full.push_back('/');
    // Example: "/docs/" maps to root + "/docs/index.html"; if that does not exist it becomes root
    // + "/docs/index.php3" with the kind kPage, whether or not that file exists.
    if (defaulted && !ReadAttributes(full).exists) {
        // A folder without "index.html" is served its "index.php3" as a page.
        if (full.size() >= 11 && full.compare(full.size() - 11, 11, "/index.html") == 0) {
            full.replace(full.size() - 5, 5, ".php3");
            m_request.m_kind = CRequest::kPage;
        }
    }
    text = full;
    return TRUE;
}

bool CRequestRouter::InsideRoot(const std::string& path) {
    // The real root is computed on first use and kept in the shared document; when it cannot be
    // resolved, every path counts as outside.
    if (m_doc->realRoot.empty() && !RealPath(m_doc->root, m_doc->realRoot))
        return false;
    const std::string& root = m_doc->realRoot;
    std::string real;
    if (!RealPath(path, real))
        return false;
    // The path and its real form are kept so that ServeFile can reuse them instead of resolving
    // the path again.
    m_realOf = path;
    m_realPath = real;
    if (real == root || root == "/")
        return true;
    // The character after the matched prefix must be a separator: with real root "/srv/www",
    // "/srv/www/a" is inside and "/srv/wwwx/a" is not.
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

BOOL CRequestRouter::ResolveTarget(std::string& target) {
    CRequest& request = m_request;
    if (request.m_url.find(".skeyraimage") != std::string::npos) {
        request.m_kind = CRequest::kImage;
        return TRUE;
    }
    if (request.m_url.find(".skeyracontrol") != std::string::npos) {
        request.m_kind = CRequest::kControl;
        return TRUE;
    }
    target = request.m_url;
    if (!MapUrlToFile(target)) {
        m_writer.SendError(HttpString::kBadRequest);
        return FALSE;
    }
    std::string path = target;
    std::string pathInfo;
    Attributes attributes = ReadAttributes(path);
    bool accepted = attributes.exists;
    const bool walked = !attributes.exists;
    // Example: for "/cgi/run.php3/x/y" where only run.php3 exists, the walk tries ".../x" with
    // path info "/y", then ".../run.php3", leaving path info "/x/y"; if the first existing
    // ancestor is a folder, the answer is kNotFound.
    if (walked) {
        // A page or file followed by extra components: those become the path info.
        std::string component;
        SplitLastComponent(path, component);
        pathInfo = component;
        while (!path.empty()) {
            attributes = ReadAttributes(path);
            qCDebug(lcResolve, "%s:%s", path.c_str(), component.c_str());
            if (attributes.exists) {
                accepted = !attributes.folder;
                break;
            }
            SplitLastComponent(path, component);
            pathInfo = component + pathInfo;
        }
    }
    if (!accepted) {
        m_writer.SendError(HttpString::kNotFound);
        return FALSE;
    }
    // The lexical test kept ".." inside; the real path keeps symbolic links inside too.
    if (!InsideRoot(path)) {
        m_writer.SendError(HttpString::kBadRequest);
        return FALSE;
    }
    // m_realOf keeps the path as it was before this trimming, so ServeFile resolves the path again
    // whenever trimming changed it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    request.m_fullPath = path;
    request.m_exists = attributes.exists;
    request.m_isFolder = attributes.folder;
    const std::string root = RootOf(m_doc->root);
    if (!walked) {
        pathInfo = BelowRoot(path, root);
        qCDebug(lcResolve, "Full Path: %s Root: %s Path Info: %s", path.c_str(), root.c_str(),
                pathInfo.c_str());
    }
    request.m_pathInfo = pathInfo;
    target = path;
    // A folder gets a redirect to the first default page that exists, else to the first default
    // program with "?" added; when neither exists, nothing is written and the status stays as it
    // was.
    if (attributes.folder) {
        if (!RedirectToDefaultDocument(HttpString::kDefaultPages, FALSE))
            RedirectToDefaultDocument(HttpString::kDefaultPrograms, TRUE);
    } else if (request.m_kind != CRequest::kFile && !ClassifyExtension()) {
        m_writer.SendError(HttpString::kBadRequest);
    }
    return TRUE;
}

void CRequestRouter::SplitLastComponent(std::string& path, std::string& component) {
    component.clear();
    if (path.empty())
        return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        component = path;
        path.clear();
        return;
    }
    // The component keeps its leading slash: "/a/b" gives path "/a" and component "/b", and "/a"
    // gives an empty path, which ends the walk in ResolveTarget.
    component = path.substr(slash);
    path.erase(slash);
}

BOOL CRequestRouter::RedirectToDefaultDocument(int listId, BOOL query) {
    const std::string list = LoadHttpString(listId);
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(at, end - at);
        at = end + 1;
        if (entry.empty())
            continue;
        // The "/" is left out when the folder is the root "/" itself, so no "//" appears.
        std::string document = m_request.m_fullPath + (m_request.m_fullPath == "/" ? "" : "/") + entry;
        const Attributes attributes = ReadAttributes(document);
        if (!attributes.exists || attributes.folder)
            continue;
        URLFromPath(document);
        if (query)
            document += "?";
        m_writer.BeginResponse(HttpString::kRedirect);
        m_writer.AddHeader("Location", document);
        m_writer.Append("\r\n");
        return TRUE;
    }
    return FALSE;
}

BOOL CRequestRouter::URLFromPath(std::string& text) {
    std::string url = "http://" + m_doc->hostName;
    if (m_doc->port != 80)
        url.append(":").append(std::to_string(m_doc->port));
    text = url + BelowRoot(text, RootOf(m_doc->root));
    return TRUE;
}

BOOL CRequestRouter::ClassifyExtension() {
    const std::string& path = m_request.m_fullPath;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return FALSE;
    const std::string extension = path.substr(dot + 1);
    // The lists are tried in this order and the first match sets the kind, so an extension found
    // in two lists gets the earlier list's kind.
    return MatchExtensionList(extension, LoadHttpString(HttpString::kPageExtensions), CRequest::kScript) ||
           MatchExtensionList(extension, LoadHttpString(HttpString::kProgramExtensions),
                              CRequest::kProgram) ||
           MatchExtensionList(extension, LoadHttpString(HttpString::kLibraryExtensions),
                              CRequest::kLibrary) ||
           MatchExtensionList(extension, LoadHttpString(HttpString::kImageExtensions), CRequest::kImage) ||
           MatchExtensionList(extension, LoadHttpString(HttpString::kControlExtensions), CRequest::kControl);
}

BOOL CRequestRouter::MatchExtensionList(const std::string& extension, const std::string& list, int kind) {
    const std::string wanted = AsciiLower(extension);
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        // Entries are compared whole and without regard to case; a path ending in "." gives an
        // empty extension, which matches only an empty line of a list.
        if (AsciiLower(list.substr(at, end - at)) == wanted) {
            m_request.m_kind = kind;
            return TRUE;
        }
        at = end + 1;
    }
    return FALSE;
}

BOOL CRequestRouter::ServeFile() {
    CRequest& request = m_request;
    // A name starting with "." below the root is hidden.
    const std::string below = BelowRoot(request.m_fullPath, RootOf(m_doc->root));
    // Example: "/.cfg" or "/img/.cache/a.jpg" below the root is answered with kForbidden.
    if (below.find("/.") != std::string::npos) {
        m_writer.SendError(HttpString::kForbidden);
        return FALSE;
    }
    if (request.m_isFolder) {
        m_writer.SendError(HttpString::kForbidden);
        return FALSE;
    }
    // The camera keeps some folders of the root to itself (its archives), by their real paths.
    std::string real = m_realPath;
    // The real path that InsideRoot stored is reused when it was computed for this same full path;
    // otherwise the path is resolved again, and a failure is answered with kForbidden.
    const bool found = m_realOf == request.m_fullPath || RealPath(request.m_fullPath, real);
    if (!found || !m_doc->handlers->IsFileServed(real)) {
        m_writer.SendError(HttpString::kForbidden);
        return FALSE;
    }
    // The file's head, and whether a body follows, come from WriteFileHead.
    return m_writer.WriteFileHead();
}

BOOL CRequestRouter::RunPHP() {
    CRequest& request = m_request;
    // A zero byte would cut the page's environment short: such a request is refused unrun.
    for (const std::string* text : {&request.m_method, &request.m_query, &request.m_pathInfo})
        if (text->find('\0') != std::string::npos) {
            m_writer.SendError(HttpString::kBadRequest);
            return FALSE;
        }
    CPHPBridge& bridge = ThePHPBridge();
    auto run = std::make_shared<CPHPRun>();
    run->program = bridge.FindProgram();
    if (run->program.empty()) {
        // Looked for again on the next page request.
        request.m_scriptOutput = "Cannot load php4ts.dll.";
        m_writer.BeginResponse(HttpString::kServerError);
        m_writer.AddHeader("Content-type", "text/html");
        // The error text is stored as the page's script output, and its byte count becomes the
        // Content-length.
        m_writer.AddNumberHeader("Content-length", static_cast<std::int64_t>(request.m_scriptOutput.size()));
        m_writer.Append("\r\n");
        m_writer.Append(request.m_scriptOutput);
        return FALSE;
    }
    // The run's temporary file in the web root's "temp" folder, gone from the folder at once.
    const std::string pattern = RootOf(m_doc->root) + "/temp/CGIXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp replaces the six X's with a unique name and opens that file; O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const int temp = mkostemp(name.data(), O_CLOEXEC);
    if (temp < 0) {
        m_writer.SendError(HttpString::kServerError);
        return FALSE;
    }
    // After the unlink the file can be reached only through the descriptor, and its space is freed
    // once every descriptor to it is closed.
    unlink(name.data());
    static std::uint64_t serial = 0;
    // The static counter gives each run in this process a distinct serial, one higher than the run
    // before.
    run->serial = ++serial;
    run->socketId = m_socket.GetId();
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
    // The test runs on the ASCII-lowered path, so "Index.PHP3" counts too; a path containing
    // either name in any folder gets a nonce.
    run->nonceWanted = lowerPath.find("index.php3") != std::string::npos ||
                       lowerPath.find("login.php3") != std::string::npos;
    if (run->nonceWanted) // issued here, on the server's thread, where the handlers live
        run->nonce = m_doc->handlers->IssueLoginNonce(TrimBlanks(request.m_clientAddress));
    run->tempFile = temp;
    run->timeoutMs = bridge.RunTimeoutMs();
    run->relay = m_doc->relay;
    // When Begin refuses the run, the temporary descriptor is closed here and kServerError is
    // sent.
    if (!bridge.Begin(run)) {
        close(temp);
        m_writer.SendError(HttpString::kServerError);
        return FALSE;
    }
    return TRUE;
}
