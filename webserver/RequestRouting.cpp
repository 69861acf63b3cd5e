// What a complete request gets: the special routes of the camera's pages, applet and connection
// check, else a file or a page from the web root.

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
#include "webserver/RequestSocket.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// The applet's frame destinations and the reply counters are process-wide, used on the server's
// thread only: a paced applet request sends again what its stream's destination holds.
std::vector<BYTE> g_appletFrame30;
// Chosen by AppletFrameReply when "ver=" is anything but exactly "3.0". The comparison is
// case-sensitive, so "3.00" or " 3.0" land here too.
std::vector<BYTE> g_appletFrame;
// Each image script reply increments one of these before use, so the first GET reply carries
// count=1. GET and POST count separately, and the value goes into the image URL as "?count=N", so
// successive replies name different URLs.
int g_imageRepliesGet = 0;
int g_imageRepliesPost = 0;

// Case-insensitive because both sides are lowered, so "get", "Get" and "GET" all select the GET
// route.
bool EqualsNoCase(const std::string& a, const char* b) {
    return AsciiLower(a) == AsciiLower(b);
}

// A plain, case-sensitive substring test. RouteGet lowers the URL first, so every route key is
// written in lower case.
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// printf-style formatting into a string of any length.
std::string Format(const char* format, ...) {
    // Two passes. The first vsnprintf, with no buffer, only measures; the second fills a buffer of
    // n+1 bytes, leaving room for the terminator. va_copy is needed because the first pass
    // consumes args. For example, Format("%d", 42) gives n=2, a buffer of 3 bytes and "42". An
    // empty result or an error (n <= 0) returns an empty string.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    return text;
}

// An hour folder of the archive: eight digits, "_", two digits.
bool IsHourFolder(const std::string& folder) {
    // "12345678_90" passes. "1234567_890" fails because position 8 is not '_', and "1234567a_90"
    // fails on the letter.
    if (folder.size() != 11 || folder[8] != '_')
        return false;
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (i != 8 && (folder[i] < '0' || folder[i] > '9'))
            return false;
    return true;
}

// The result lies between 0 and the smaller of the frame's size and kMaxFrameBytes; zero or
// negative lengths become 0. For a 5000-byte frame under a larger maximum, 6000 becomes 5000 and 0
// stays 0.
int ClampLength(int length, const std::vector<BYTE>& frame) {
    const int capacity =
        static_cast<int>(std::min<std::size_t>(frame.size(), CRequestSocket::kMaxFrameBytes));
    return length < 1 ? 0 : (length > capacity ? capacity : length);
}

} // namespace

// The client address and the owner verdict are set before any route, so every handler sees the
// same m_ownerPeer. Returns TRUE only when a page run was started through StartScript.
BOOL CRequestSocket::ProcessRequest() {
    CRequest& request = *m_request;
    request.m_clientAddress = m_peer;
    // With no descriptor (m_fd < 0) there is no lookup and the request is never the owner's.
    request.m_ownerPeer = m_fd >= 0 && platform::FindTcpPeerOfThisUser(m_fd).has_value();
    if (request.m_ownerPeer) {
        // The camera's user runs browsers too: what a page of another site made one send is served
        // as an ordinary request.
        const std::string marker = CrossSiteMarker(request, platform::SocketLocalAddress(m_fd), m_doc->port);
        // A non-empty marker demotes the request to an ordinary one and logs the refusal, and the
        // request is still routed.
        if (!marker.empty()) {
            request.m_ownerPeer = false;
            LogConsoleRefusal(m_peer, marker);
        }
    }
    BOOL started = FALSE;
    // GET and HEAD must carry no body and POST must carry one. A GET with a body, a HEAD with a
    // body and a POST without one all get 501.
    if (request.m_contentLength == 0 && EqualsNoCase(request.m_method, "GET"))
        RouteGet(started);
    else if (request.m_contentLength == 0 && EqualsNoCase(request.m_method, "HEAD"))
        RouteHead(started);
    else if (request.m_contentLength > 0 && EqualsNoCase(request.m_method, "POST"))
        RoutePost(started);
    else
        SendError(HttpString::kNotImplemented);
    return started;
}

void CRequestSocket::RouteGet(BOOL& started) {
    // Routes are tried in this fixed order on the lowered URL, and the first match wins. "/image/"
    // keeps the live image paths under "surveillance/" out of the archive route.
    const std::string u = AsciiLower(m_request->m_url);
    if (Contains(u, "surveillance/") && Contains(u, ".jpg") && !Contains(u, "/image/"))
        ArchivedFrameReply(u);
    else if (Contains(u, ".skeyraimage"))
        ImageScriptReply(m_request->m_query, false);
    else if (Contains(u, ".skeyracontrol"))
        ControlScriptReply(m_request->m_query);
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
        TextReply(ConnectionCheckReply(m_request->m_url));
    else
        DefaultTarget(started);
}

// ResolveTarget writes its own error or redirect reply and sets m_status, so a non-zero status
// means the reply is already complete. Non-file kinds start a page run; a file's bytes follow only
// when ServeFile returns TRUE.
void CRequestSocket::DefaultTarget(BOOL& started) {
    std::string target;
    ResolveTarget(target);
    if (m_request->m_status != 0)
        return;
    if (m_request->m_kind != CRequest::kFile)
        started = StartScript();
    else if (ServeFile())
        StartBody();
}

// HEAD skips every special route and goes straight to ResolveTarget.
void CRequestSocket::RouteHead(BOOL& started) {
    std::string target;
    ResolveTarget(target);
    if (m_request->m_status != 0)
        return;
    if (m_request->m_kind != CRequest::kFile) {
        started = StartScript();
        return;
    }
    // ServeFile writes the head and may open the file. Closing it keeps any of the file's bytes
    // from following the head.
    ServeFile();
    if (m_file.isOpen())
        m_file.close();
}

// The image and control kinds are answered from the body text before m_status is examined.
void CRequestSocket::RoutePost(BOOL& started) {
    std::string target;
    ResolveTarget(target);
    if (m_request->m_kind == CRequest::kImage) {
        ImageScriptReply(m_request->m_body.GetString(), true);
        return;
    }
    if (m_request->m_kind == CRequest::kControl) {
        ControlScriptReply(m_request->m_body.GetString());
        return;
    }
    if (m_request->m_status != 0)
        return;
    // Every other POST target is treated as a page and resolved again under that kind, so its run
    // gets the body.
    m_request->m_kind = CRequest::kPage;
    ResolveTarget(target);
    if (m_request->m_status == 0)
        started = StartScript();
}

void CRequestSocket::ArchivedFrameReply(const std::string& lowerUrl) {
    // 13 is the length of "surveillance/", and RouteGet only calls this when that text is present.
    // For ".../surveillance/12345678_90/000042.jpg", after is "12345678_90/000042.jpg", folder is
    // "12345678_90" and the number comes from up to six characters after the slash.
    const std::string after = lowerUrl.substr(lowerUrl.find("surveillance/") + 13);
    const std::size_t slash = after.find('/');
    const std::string folder = after.substr(0, slash);
    // With no slash the whole remainder is the folder and the frame number is 0.
    const int number = slash == std::string::npos ? 0 : AtoiSigned(after.substr(slash + 1, 6));
    std::string userId, session;
    GetQueryValue("userID=", m_request->m_query, userId);
    GetQueryValue("session=", m_request->m_query, session);
    std::vector<BYTE> frame;
    int length = 0;
    // Only a real hour folder name reaches the archive, never a path of the requester's making.
    if (IsHourFolder(folder)) {
        const int answer =
            m_doc->handlers->HTTPSurveillanceImage(frame, folder, number, userId, m_request->m_clientAddress,
                                                   session, m_request->m_ownerPeer ? TRUE : FALSE);
        // A negative answer is refused with 403. A folder that is not an hour folder still gets
        // 200 with an empty body.
        if (answer < 0) {
            SendError(HttpString::kForbidden);
            return;
        }
        length = ClampLength(answer, frame);
    }
    BeginResponse(HttpString::kOk);
    ContentTypeOf();
    AddNumberHeader("Content-length", length);
    Append("\r\n");
    if (length > 0)
        m_reply.Append(frame.data(), length);
}

// A complete header block ending in the blank line. It has no Content-length, so the body is
// whatever is appended after it.
std::string CRequestSocket::ScriptHead() const {
    std::string date;
    FormatHttpDate(nullptr, date);
    return "HTTP/1.1 200 OK\r\nServer: PellixHTTP1.0\r\nDate: " + date + "\r\n" + GetNoCacheHeaders() +
           "\r\n";
}

// An empty prefix, when the value is missing or rejected, makes the script call a bare function.
// Otherwise "name." qualifies the call, for example "parent." from WhereIsTheFunctions=parent.
std::string CRequestSocket::CallPrefix(const std::string& request) const {
    std::string prefix;
    GetQueryValue("WhereIsTheFunctions=", request, prefix);
    // Only a name of the page's objects may stand before the call, never script of the sender's.
    if (!IsScriptPrefix(prefix))
        return {};
    return prefix + ".";
}

namespace {

// "TRUE" in any case gives no reason and "ILLEGAL" gives a fixed text. Any other outcome passes on
// the handler's "Reason=" value.
std::string ReasonText(const std::string& succ, const std::string& reply) {
    if (EqualsNoCase(succ, "TRUE"))
        return {};
    if (EqualsNoCase(succ, "ILLEGAL"))
        return "You need to log in again";
    std::string reason;
    CRequestSocket::GetQueryValue("Reason=", reply, reason);
    return reason;
}

} // namespace

// The reply buffer is reset because the head and body are written in one piece. The handler
// answers in key=value text; each value is escaped before it goes between the script's quotes. The
// image URL is folder, file name, ".jpg?count=N": the third GET reply for "cam1" gives
// "/temp/cam1.jpg?count=3". Names containing "/Remote/" get no "/temp/" folder.
void CRequestSocket::ImageScriptReply(const std::string& request, bool post) {
    m_reply.Reset();
    const std::string prefix = CallPrefix(request);
    std::string reply;
    HandleImageRequest(request, reply);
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
    const std::string folder = Contains(fileName, "/Remote/") ? "" : "/temp/";
    const std::string reason = ReasonText(succ, reply);
    const int count = post ? ++g_imageRepliesPost : ++g_imageRepliesGet;
    auto q = [](const std::string& value) { return JsStringEscape(value); };
    m_reply.Append(Format("%s<script language='JavaScript'>\n\t\t\t\t%sResponseImageRequest('%s','%s', '%s', "
                          "'%s','%s', '%s', '%s','%s%s.jpg?count=%d','%s','%s','%d') ;\n\t\t\t\t</script>\n",
                          ScriptHead().c_str(), prefix.c_str(), q(succ).c_str(), q(userId).c_str(),
                          q(group).c_str(), q(x).c_str(), q(y).c_str(), q(onlineUsers).c_str(), q(z).c_str(),
                          q(folder).c_str(), q(fileName).c_str(), count, q(consoleSize).c_str(),
                          q(reason).c_str(), m_doc->handlers->MessageBoardFileSize()));
}

// The five-argument call is used only when the reply has a non-empty ZPos; otherwise the call
// takes four arguments.
void CRequestSocket::ControlScriptReply(const std::string& request) {
    m_reply.Reset();
    const std::string prefix = CallPrefix(request);
    std::string reply;
    HandleControlRequest(request, reply);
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
    if (!z.empty())
        script = Format("<script language='JavaScript'>\n%sResponseMoveRequest('%s','%s','%s','%s', '%s') "
                        ";\n\t\t\t\t\t</script>\n",
                        prefix.c_str(), q(succ).c_str(), q(x).c_str(), q(y).c_str(), q(z).c_str(),
                        q(reason).c_str());
    else
        script = Format("<script language='JavaScript'>\n%sResponseMoveRequest('%s','%s','%s','%s') "
                        ";\n\t\t\t\t\t</script>\n",
                        prefix.c_str(), q(succ).c_str(), q(x).c_str(), q(y).c_str(), q(reason).c_str());
    m_reply.Append(ScriptHead() + script);
}

// The handler fills the chosen destination and returns a length, which is clamped to the frame.
// The reply is the script head followed by the raw bytes, with no type or length header.
void CRequestSocket::AppletFrameReply() {
    std::string userId, session, version;
    GetQueryValue("userID=", m_request->m_query, userId);
    GetQueryValue("session=", m_request->m_query, session);
    GetQueryValue("ver=", m_request->m_query, version);
    const BOOL version30 = version == "3.0";
    std::vector<BYTE>& frame = version30 ? g_appletFrame30 : g_appletFrame;
    const int length =
        ClampLength(m_doc->handlers->HTTPAppletFrame(frame, userId, m_request->m_clientAddress, session,
                                                     version30, m_request->m_ownerPeer ? TRUE : FALSE),
                    frame);
    m_reply.Append(ScriptHead());
    if (length > 0)
        m_reply.Append(frame.data(), length);
}

// Voice counts as on only for exactly "True"; this comparison is case-sensitive, unlike
// EqualsNoCase.
void CRequestSocket::AppletStatusReply() {
    std::string userId, session, voice, text;
    GetQueryValue("userID=", m_request->m_query, userId);
    GetQueryValue("session=", m_request->m_query, session);
    GetQueryValue("voip_enabled=", m_request->m_query, voice);
    m_doc->handlers->HTTPStatus(m_request->m_clientAddress, userId, session, voice == "True",
                                m_request->m_ownerPeer ? TRUE : FALSE, text);
    TextReply(text);
}

// Always logs in as guest with an empty password. A result of 4 gives the session text, -2 and -5
// give their error texts, and any other result gives an empty reply.
void CRequestSocket::AppletLoginReply() {
    std::string user = "guest";
    std::string session, consoleSize;
    const int result =
        m_doc->handlers->PHPLogin(user, "", m_request->m_clientAddress, "guest", session, consoleSize);
    std::string text;
    if (result == 4)
        text = "ConsoleSize=" + consoleSize + "userID=" + user + "&session=" + session +
               "&Succ=TRUE&Group=guest\n";
    else if (result == -2)
        text = "Succ=ErrPass\n";
    else if (result == -5)
        text = "Succ=ErrFull\n";
    // Every attempt is logged, tab-separated, with the user and address escaped; a negative result
    // is logged as FAIL.
    CSkeyraLog log;
    log.WriteLine(CSkeyraLog::TimeText(HttpNow()) + "\tuserID=" + CSkeyraLog::Escape(user) +
                  "\tIP=" + CSkeyraLog::Escape(m_request->m_clientAddress) + "\tGroup=guest" +
                  (result < 0 ? "\tFAIL" : "\tSUCC"));
    TextReply(text);
}

// Only the low 32 bits of the nonce are sent, printed as a signed int, so low bits of 0xFFFFFFFF
// print as -1.
void CRequestSocket::NonceReply() {
    const std::uint64_t nonce = m_doc->handlers->IssueLoginNonce(m_request->m_clientAddress);
    TextReply(Format("lumivue_md5var=%d", static_cast<int>(static_cast<std::uint32_t>(nonce))));
}

void CRequestSocket::ViewpointListReply() {
    std::string userId, text;
    GetQueryValue("userID=", m_request->m_query, userId);
    m_doc->handlers->HTTPViewpointList(userId, m_request->m_clientAddress,
                                       m_request->m_ownerPeer ? TRUE : FALSE, text);
    TextReply(text);
}

// Always 200 text/html with the exact byte count, so an empty text gives Content-length 0.
void CRequestSocket::TextReply(const std::string& text) {
    BeginResponse(HttpString::kOk);
    AddHeader("Content-type", "text/html");
    AddNumberHeader("Content-length", static_cast<std::int64_t>(text.size()));
    Append("\r\n");
    Append(text);
}
