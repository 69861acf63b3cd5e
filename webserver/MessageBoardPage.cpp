#include "webserver/MessageBoardPage.h"

#include "webserver/EnvironmentList.h"
#include "webserver/HttpText.h"
#include "webserver/PHPBridge.h"
#include "webserver/PHPThread.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

std::string& Output() {
    static std::string output;
    return output;
}

// The board's server variables, in the order they are put into the page's environment.
const char* const kVariables[] = {
    "ALL_HTTP",        "AUTH_PASS",         "AUTH_TYPE",   "REMOTE_USER",     "CONTENT_LENGTH",
    "CONTENT_TYPE",    "GATEWAY_INTERFACE", "HTTP_ACCEPT", "PATH_INFO",       "URL",
    "PATH_TRANSLATED", "QUERY_STRING",      "REMOTE_ADDR", "REMOTE_HOST",     "REQUEST_METHOD",
    "SCRIPT_NAME",     "SERVER_NAME",       "SERVER_PORT", "SERVER_PROTOCOL", "SERVER_SOFTWARE",
    "HTTPS",           "APPL_PHYSICAL_PATH"};

// What the page writes: up to a zero byte, never past the buffer's end.
void MessageBoardWriteClient(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::lock_guard<std::mutex> guard(OutputLock());
    std::string& output = Output();
    const std::size_t room = kMessageBoardOutputSize - std::min(output.size(), kMessageBoardOutputSize);
    output.append(text, 0, std::min(room, text.size()));
}

} // namespace

std::string MessageBoardGetVariable(const std::string& name, const MessageBoardServer& server) {
    std::string n = name;
    for (char& c : n)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (n == "CONTENT_LENGTH")
        return "0";
    if (n == "CONTENT_TYPE")
        return "TEXT/HTML";
    if (n == "GATEWAY_INTERFACE")
        return "CGI/1.1";
    if (n == "HTTP_ACCEPT")
        return "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    if (n == "PATH_INFO" || n == "URL")
        return "/MessageBoard/newdescription.php";
    if (n == "SCRIPT_NAME")
        return "PHP/ISAPI";
    if (n == "SERVER_NAME")
        return server.serverName;
    if (n == "SERVER_PORT")
        return std::to_string(server.serverPort);
    if (n == "SERVER_PROTOCOL")
        return "HTTP/1.0";
    if (n == "SERVER_SOFTWARE")
        return "Skeyra HTTP Server 1.0";
    if (n == "HTTPS")
        return "off";
    if (n == "APPL_PHYSICAL_PATH")
        return server.programFolder;
    return {};
}

BOOL RunMessageBoardPage(const std::string& subject, const std::string& userName, const std::string& email,
                         const std::string& text, const std::string& fileName, const std::string& path,
                         const MessageBoardServer& server) {
    CPHPRun run;
    run.program = ThePHPBridge().FindProgram();
    if (run.program.empty())
        return FALSE;
    run.method = "GET";
    run.fullPath = path;
    run.query = "Post=true&subject=" + PercentEncodeValue(subject) +
                "&user_name=" + PercentEncodeValue(userName) + "&email=" + PercentEncodeValue(email) +
                "&filename=" + PercentEncodeValue(fileName) + "&text=" + PercentEncodeValue(text);
    run.timeoutMs = ThePHPBridge().RunTimeoutMs();
    run.ownerPeer = false; // the post is a remote user's: its run is never the console

    // The board's variables; the run's own method, query and page take the places they leave empty,
    // with what php-cgi needs to run the page.
    CEnvironmentList environment;
    for (const char* name : kVariables) {
        const std::string n = name;
        std::string value = MessageBoardGetVariable(n, server);
        if (n == "REQUEST_METHOD")
            value = run.method;
        else if (n == "QUERY_STRING")
            value = run.query;
        else if (n == "PATH_TRANSLATED")
            value = run.fullPath;
        environment.Add(n, value);
    }
    environment.Add("SCRIPT_FILENAME", run.fullPath);
    environment.Add("REDIRECT_STATUS", "200");
    // No body: the page reads none (the board's read callback answers nothing more).
    if (CPHPThread::RunPage(run, environment))
        MessageBoardWriteClient(run.output);
    return TRUE;
}

std::string MessageBoardOutput() {
    std::lock_guard<std::mutex> guard(OutputLock());
    return Output();
}

void ClearMessageBoardOutput() {
    std::lock_guard<std::mutex> guard(OutputLock());
    Output().clear();
}
