#pragma once
// What the HTTP server asks of the camera: the live and archived pictures, the control requests,
// the applet's status, login and viewpoints, login nonces and page runs. The camera's main window
// implements it; until it does, every handler answers nothing (no bytes, an empty text, a refused
// login; nonces come from the program's CLoginNonceTable) and pages run through the bridge (RunPHP)
// with an empty command-socket port. All calls come on
// the server's thread. A handler given the socket finds in its request (CRequest::m_ownerPeer)
// whether the peer is the camera's own user.

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CRequestSocket;

class CHttpHandlers {
public:
    virtual ~CHttpHandlers() = default;

    // The JPEG of frame number of an archive hour folder ("yyyymmdd_hh"), asked for by userId with
    // session from client; ownerPeer: the peer is the camera's own user (the console rule). frame is resized
    // to hold it (at most CRequestSocket::kMaxFrameBytes); returns its length, 0 when there is none, -1 when
    // the asker may not see the archive (403).
    virtual int HTTPSurveillanceImage(std::vector<BYTE>& frame, const std::string& folder, int number,
                                      const std::string& userId, const std::string& client,
                                      const std::string& session, BOOL ownerPeer);
    // A live image request: reply receives "&"-joined key=value pairs.
    virtual void HandleImageRequest(CRequestSocket& socket, const std::string& request, std::string& reply);
    // The answer to a live image request, on the server's thread, called once: the reply as
    // HandleImageRequest gives it, or null when the request gets none (the camera stopped first;
    // the connection then closes unanswered).
    using ImageAnswer = std::function<void(const std::string* reply)>;
    // A live image request whose reply may come later (the camera encodes it on a thread of its
    // own); the answer may also run before this returns. HandleImageRequest's reply, at once,
    // unless overridden.
    virtual void BeginImageRequest(CRequestSocket& socket, const std::string& request, ImageAnswer answer);
    // A live control request: reply receives "&"-joined key=value pairs.
    virtual void HandleControlRequest(CRequestSocket& socket, const std::string& request, std::string& reply);
    // The applet's frame. Each stream (version30 or not) has its own destination, which keeps its
    // bytes between requests: a handler that paces may answer the length it left there before.
    // frame is resized to hold a new frame (at most CRequestSocket::kMaxFrameBytes); returns the
    // length to send, 0 when there is none, -1 when the viewer is not logged in. ownerPeer, here and
    // below: the peer is the camera's own user (the console rule).
    virtual int HTTPAppletFrame(std::vector<BYTE>& frame, const std::string& userId,
                                const std::string& client, const std::string& session, BOOL version30,
                                BOOL ownerPeer);
    virtual void HTTPStatus(const std::string& client, const std::string& userId, const std::string& session,
                            BOOL voice, BOOL ownerPeer, std::string& text);
    // Logs a user in; may rename the user. 4 on success, negative on failure.
    virtual int PHPLogin(std::string& user, const std::string& password, const std::string& client,
                         const std::string& group, std::string& session, std::string& consoleSize);
    virtual void HTTPViewpointList(const std::string& userId, const std::string& client, BOOL ownerPeer,
                                   std::string& text);
    // A fresh login nonce for the client: the program's CLoginNonceTable unless overridden.
    virtual std::uint64_t IssueLoginNonce(const std::string& client);
    // Starts the page run of the socket's request. TRUE when it runs: its end then puts the
    // page's output into the socket's reply buffer and calls CRequestSocket::OnScriptDone. FALSE
    // when it could not start, with the error reply written. The page bridge (RunPHP) unless
    // overridden.
    virtual BOOL StartScript(CRequestSocket& socket);
    // The command socket's port as decimal text, handed to every page ("PHPSocket\Port").
    virtual std::string GetPHPSocketPortText();
    // The size of the message board file as measured at start.
    virtual int MessageBoardFileSize();
    // Whether the file route may serve the file of that real path (below the web root); FALSE
    // answers 403. TRUE unless overridden.
    virtual BOOL IsFileServed(const std::string& realPath);
};
