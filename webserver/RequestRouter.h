#pragma once
// CRequestRouter: what a complete request gets. GET and HEAD without a body and POST with one, else
// 501; the special routes of the camera's pages, applet and connection check by the lower-cased URL
// in their fixed order; everything else through ResolveTarget to a file below the web root
// (containment checked lexically and on the real path) or a page. The reply goes to the
// connection's reply writer; a page run is started through the connection (StartScript).

#include "platform/WinTypes.h"

#include <memory>
#include <string>

class CReplyWriter;
class CRequest;
class CRequestSocket;
struct HttpSvrShared;

class CRequestRouter {
public:
    CRequestRouter(CRequestSocket& socket, CRequest& request, CReplyWriter& writer,
                   std::shared_ptr<const HttpSvrShared> doc);
    CRequestRouter(const CRequestRouter&) = delete;
    CRequestRouter& operator=(const CRequestRouter&) = delete;

    // Routes the request of the peer at address peer on descriptor fd (-1: none). FALSE when the
    // reply is complete in the reply buffer; TRUE when a page run completes it.
    BOOL ProcessRequest(const std::string& peer, int fd);

    // The file or page the URL names: the record's full path, path info, kind and existence; an
    // error reply (400, 404) or the redirect of a folder to its default document when it names none.
    BOOL ResolveTarget(std::string& target);
    // The URL as a path below the web root: "\" separates too, "." and ".." are resolved and never
    // lead above the root, a control byte names nothing (FALSE).
    BOOL MapUrlToFile(std::string& text);
    static void SplitLastComponent(std::string& path, std::string& component);
    BOOL RedirectToDefaultDocument(int listId, BOOL query);
    BOOL URLFromPath(std::string& text);
    BOOL ClassifyExtension();
    BOOL MatchExtensionList(const std::string& extension, const std::string& list, int kind);
    // A file's reply: 403 for hidden names, folders and what the camera keeps to itself, else the
    // writer's file head. TRUE when the file's bytes follow.
    BOOL ServeFile();
    // Starts the page's run through php-cgi; FALSE with the reply written when it cannot start.
    BOOL RunPHP();
    // The console rule's verdict for the request (CRequest::m_ownerPeer): the peer's owner looked up
    // in the kernel's socket table and the signs of another site's page, found once, when first
    // needed. Only a request that names the user "console" needs it, and every page run (a page
    // may name anyone on the command socket); any other request is no console without a look.
    void JudgeConsole();
    // The verdict for a request that names user: looked for only when user is the console.
    BOOL ConsoleFor(const std::string& user);

private:
    void RouteGet(BOOL& started);
    void RouteHead(BOOL& started);
    void RoutePost(BOOL& started);
    void DefaultTarget(BOOL& started);
    void ArchivedFrameReply(const std::string& lowerUrl);
    // The live image's script reply; TRUE when the camera answers later (it is sent then).
    BOOL ImageScriptReply(const std::string& request, bool post);
    void WriteImageScript(const std::string& prefix, bool post, const std::string& reply);
    void ControlScriptReply(const std::string& request);
    void AppletFrameReply();
    void AppletStatusReply();
    void AppletLoginReply();
    void NonceReply();
    void ViewpointListReply();
    void TextReply(const std::string& text);
    std::string ScriptHead() const;
    std::string CallPrefix(const std::string& request) const;
    // Whether the real path of path lies in the root's (found once for the server); the real path is
    // kept for the file route.
    bool InsideRoot(const std::string& path);
    // The verdict for the live image and control requests, whose handlers read "UserID=" of the
    // request text.
    void JudgeNamedUser(const std::string& request);

    CRequestSocket& m_socket;
    CRequest& m_request;
    CReplyWriter& m_writer;
    std::shared_ptr<const HttpSvrShared> m_doc;
    int m_fd = -1;         // the connection's descriptor while routing, -1 for none
    std::string m_realOf;  // the path whose real path InsideRoot found last
    std::string m_realPath;
    bool m_judged = false; // the console verdict is known
};
