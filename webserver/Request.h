#pragma once
// CRequest: the record of the one request a connection serves: the request line's parts, the
// headers, the body and what the resolver found for the URL.

#include "common/Buffer.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <map>
#include <string>

class CRequest {
public:
    // What the target is.
    enum Kind {
        kFile = 0,    // served unchanged
        kPage = 1,    // run as a page
        kProgram = 2, // "bat", "exe"
        kScript = 3,  // "php3", "php"
        kLibrary = 4, // "dll"
        kImage = 5,   // live image request
        kControl = 6, // live control request
    };

    // The value stored for the name (any case); empty when the header is absent.
    std::string GetHeaderValue(const std::string& name) const;

    std::string m_pathInfo;
    std::string m_clientAddress;
    // The peer's socket is the camera's own user's (found in the kernel's socket table) and nothing
    // marks the request as sent for a page of another site (ConsoleRule.h): only then is "console"
    // the console on this request. Every local user shares 127.0.0.1.
    bool m_ownerPeer = false;
    std::string m_method;
    std::string m_url; // without the query, %-decoded
    std::string m_version;
    std::map<std::string, std::string> m_headers; // lower-case name -> value
    CBuffer m_body;
    std::int64_t m_contentLength = 0;
    std::string m_fullPath;
    bool m_exists = false;
    bool m_isFolder = false;
    int m_kind = kFile;
    std::string m_query; // not decoded
    int m_status = 0;    // string id of the status line written, 0 while none is
    std::string m_scriptOutput;
};
