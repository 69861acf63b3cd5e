/*
 * Checks requests that claim the console user. CrossSiteMarker compares the Host, Origin, Referer
 * and Sec-Fetch-Site headers with the address and port the connection reached, using
 * ParseAuthority and ParseOrigin to reduce each header to a lower-case host and a port.
 * BeginsWithHttpRequestLine spots an HTTP request line sent where a command is expected.
 * LogConsoleRefusal records each refusal.
 */
#include "webserver/ConsoleRule.h"

#include "common/Helpers.h"
#include "common/SkeyraLog.h"
#include "webserver/HttpText.h"

#include <cstddef>

namespace {

struct Authority {
    std::string host; // lower case
    int port = -1;
};

// "host[:port]" with the port the scheme implies when none is written; false when it is no such
// text (an empty host, a port that is not 1 to 5 digits, an IPv6 literal: the server has none).
bool ParseAuthority(const std::string& text, int defaultPort, Authority& out) {
    // Brackets, "@", blanks and slashes make the text fail, which excludes IPv6 literals and any
    // leftover user information or path.
    if (text.empty() || text.find_first_of("[]@ \t/\\") != std::string::npos)
        return false;
    // The text is split at the first colon. "host:" has an empty port and fails, while "host"
    // alone keeps the default port.
    const std::size_t colon = text.find(':');
    out.host = AsciiLower(text.substr(0, colon));
    out.port = defaultPort;
    if (out.host.empty())
        return false;
    if (colon == std::string::npos)
        return true;
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5)
        return false;
    int value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out.port = value;
    return true;
}

// The host and port of an origin or URL ("http://host:port/path"); false when it names none.
bool ParseOrigin(const std::string& text, Authority& out) {
    const std::size_t mark = text.find("://");
    if (mark == std::string::npos)
        return false;
    const std::string scheme = AsciiLower(text.substr(0, mark));
    const int defaultPort = scheme == "http" ? 80 : scheme == "https" ? 443 : -1;
    if (defaultPort < 0)
        return false;
    std::string authority = text.substr(mark + 3);
    // Only the part before the first "/", "?" or "#" is the authority.
    authority.erase(std::min(authority.find_first_of("/?#"), authority.size()));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1); // user information is not part of the site
    return ParseAuthority(authority, defaultPort, out);
}

bool IsTokenCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    for (const char* p = "!#$%&'*+-.^_`|~"; *p; ++p)
        if (c == *p)
            return true;
    return false;
}

} // namespace

// Without a Host header, Origin and Referer are compared with ownAddress and port. With one, they
// are compared with the host the Host header names.
std::string CrossSiteMarker(const CRequest& request, const std::string& ownAddress, int port) {
    Authority own{ownAddress, port};
    if (const auto host = request.m_headers.find("host"); host != request.m_headers.end()) {
        Authority named;
        const bool loopback = ownAddress.rfind("127.", 0) == 0;
        // The Host header's default port is 80, so a bare "localhost" passes only when the server
        // listens on 80. The host it names must be "localhost", or the loopback address reached,
        // written exactly.
        if (!ParseAuthority(TrimBlanks(host->second, " \t"), 80, named) || named.port != port ||
            !(named.host == "localhost" || (loopback && named.host == ownAddress)))
            return "Host: " + host->second;
        own = named;
    }
    for (const char* name : {"origin", "referer"}) {
        const auto header = request.m_headers.find(name);
        if (header == request.m_headers.end())
            continue;
        Authority from;
        if (!ParseOrigin(TrimBlanks(header->second, " \t"), from) || from.host != own.host || from.port != own.port)
            return std::string(name[0] == 'o' ? "Origin: " : "Referer: ") + header->second;
    }
    if (const auto site = request.m_headers.find("sec-fetch-site"); site != request.m_headers.end()) {
        const std::string value = AsciiLower(TrimBlanks(site->second, " \t"));
        // "same-origin" and "none" pass.
        if (value == "cross-site" || value == "same-site")
            return "Sec-Fetch-Site: " + site->second;
    }
    return {};
}

bool BeginsWithHttpRequestLine(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsTokenCharacter(text[i]))
        ++i;
    if (i == 0 || i >= text.size() || text[i] != ' ')
        return false;
    // "GET / HTTP/1.1" passes. "GET  /" fails because the target between the two spaces is empty.
    const std::size_t target = ++i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\r' && text[i] != '\n')
        ++i;
    // Text that ends before " HTTP/" is complete compares unequal.
    return i > target && text.compare(i, 6, " HTTP/") == 0;
}

void LogConsoleRefusal(const std::string& peer, const std::string& marker) {
    CSkeyraLog log;
    log.WriteLine(CSkeyraLog::TimeText(HttpNow()) + "\tIP=" + CSkeyraLog::Escape(peer) +
                  "\tconsole refused\t" + CSkeyraLog::Escape(marker.substr(0, 256)));
}
