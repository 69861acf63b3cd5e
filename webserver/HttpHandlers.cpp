/*
 * Answers the server's calls for images, control, status, login, viewpoints and files. Most
 * methods clear their outputs and return fixed values. IssueLoginNonce uses the login nonce table,
 * and StartScript hands the socket to its PHP run.
 */
#include "webserver/HttpHandlers.h"

#include "webserver/HttpStrings.h"
#include "webserver/LoginNonceTable.h"
#include "webserver/RequestSocket.h"

int CHttpHandlers::HTTPSurveillanceImage(std::vector<BYTE>&, const std::string&, int, const std::string&,
                                         const std::string&, const std::string&, BOOL) {
    // Returns 0 without touching the output buffer.
    return 0;
}

void CHttpHandlers::HandleImageRequest(CRequestSocket&, const std::string&, std::string& reply) {
    reply.clear();
}

void CHttpHandlers::BeginImageRequest(CRequestSocket& socket, const std::string& request,
                                      ImageAnswer answer) {
    std::string reply;
    HandleImageRequest(socket, request, reply);
    // The answer is called before this returns, and with an empty reply.
    answer(&reply);
}

void CHttpHandlers::HandleControlRequest(CRequestSocket&, const std::string&, std::string& reply) {
    reply.clear();
}

int CHttpHandlers::HTTPAppletFrame(std::vector<BYTE>&, const std::string&, const std::string&,
                                   const std::string&, BOOL, BOOL) {
    return 0;
}

void CHttpHandlers::HTTPStatus(const std::string&, const std::string&, const std::string&, BOOL, BOOL,
                               std::string& text) {
    text.clear();
}

int CHttpHandlers::PHPLogin(std::string&, const std::string&, const std::string&, const std::string&,
                            std::string& session, std::string& consoleSize) {
    session.clear();
    consoleSize.clear();
    // The login always returns −2, with session and console size empty.
    return -2;
}

void CHttpHandlers::HTTPViewpointList(const std::string&, const std::string&, BOOL, std::string& text) {
    text.clear();
}

std::uint64_t CHttpHandlers::IssueLoginNonce(const std::string& client) {
    const std::int64_t nonce = TheLoginNonceTable().Issue(client);
    // A negative value from the table becomes 0.
    return nonce < 0 ? 0 : static_cast<std::uint64_t>(nonce);
}

BOOL CHttpHandlers::StartScript(CRequestSocket& socket) {
    return socket.RunPHP();
}

std::string CHttpHandlers::GetPHPSocketPortText() {
    // The port text is always empty.
    return {};
}

int CHttpHandlers::MessageBoardFileSize() {
    return 0;
}

BOOL CHttpHandlers::IsFileServed(const std::string&) {
    // Every path counts as served.
    return TRUE;
}
