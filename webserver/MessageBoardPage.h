#pragma once
// The message board page of the page bridge's toolkit: one run of the board's page with a post's
// fields, outside any HTTP request. Nothing in the camera calls it.
//
// The page runs as a GET whose query string carries the post ("Post=true&subject=..&user_name=..&
// email=..&filename=..&text=.."; each value percent-encoded, so the page reads every field whole
// whatever it holds) and whose environment holds the board's server variables
// (MessageBoardGetVariable) with the run's method, query and page path. What the page writes, up to
// a zero byte, is appended to one program-wide output buffer of kMessageBoardOutputSize bytes, never
// past its end.
//
// Waits: RunMessageBoardPage blocks its caller for the page's run, at most the bridge's time limit
// (60 s, CORVANTA_PHP_TIMEOUT_MS in tests); never call it on the UI thread while a page may wait on
// the command socket. The output buffer takes one lock, held only to copy bytes.

#include "platform/WinTypes.h"

#include <cstddef>
#include <string>

// What the board's page is told of its server.
struct MessageBoardServer {
    std::string serverName;    // the address the camera publishes
    int serverPort = 0;        // "HttpSvr\Port"
    std::string programFolder; // the program's folder
};

inline constexpr std::size_t kMessageBoardOutputSize = 65536;

// The value of a server variable of the board's runs, the name in any case; empty for names the
// board does not answer.
std::string MessageBoardGetVariable(const std::string& name, const MessageBoardServer& server);

// Runs the page at path once with the post. FALSE, with nothing written, when there is no page
// program (php-cgi); TRUE otherwise, whatever the page did.
BOOL RunMessageBoardPage(const std::string& subject, const std::string& userName, const std::string& email,
                         const std::string& text, const std::string& fileName, const std::string& path,
                         const MessageBoardServer& server);

// The board's output buffer, and emptying it.
std::string MessageBoardOutput();
void ClearMessageBoardOutput();
