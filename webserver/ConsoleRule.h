#pragma once
// What keeps a web page from acting as the console. The camera's own user runs a browser, so a
// page of any site can make that browser send requests to 127.0.0.1: to the HTTP server naming
// "console", or to the command socket with a command in an HTTP body. The user's identity proves
// the process, not the intent; these checks find what such a request carries.

#include "webserver/Request.h"

#include <string>

// The one user for whom the console rule decides anything.
inline constexpr char kConsoleUser[] = "console";

// The first sign that the request was sent for a page of another site, as "Name: value" for the
// log; empty when there is none. Signs: a Host that is not the address the connection reached (a
// loopback address) or "localhost", with the server's port (a foreign name is DNS rebinding); an
// Origin or Referer whose host and port differ from the Host's (from the address reached without
// one); a Sec-Fetch-Site of "cross-site" or "same-site". A request without any of these headers
// (curl, scripts) has no sign.
std::string CrossSiteMarker(const CRequest& request, const std::string& ownAddress, int port);

// Whether the text begins with an HTTP request line: a method token, a space, a target, " HTTP/".
bool BeginsWithHttpRequestLine(const std::string& text);

// The program log's line for a connection refused the console: the peer's address and the marker,
// both escaped (the marker is cut to 256 bytes first).
void LogConsoleRefusal(const std::string& peer, const std::string& marker);
