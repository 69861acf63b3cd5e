#pragma once
// The camera's side of the maker's public camera directory: the form posts of the listing and of
// the listing check, and the raw address lookup. The maker's host is configuration, "host" or
// "host:port" (port 80 when none is given); one host serves both the directory and the lookup.
//
// Waits: a form post gives up after the connect time-out (10 s) and the total time-out (30 s) unless
// the maker's key sets others (tests), and at once when its cancel test answers true (checked
// several times a second). The lookup: 10 s to connect, 3 s for the answer.

#include <functional>
#include <string>

struct MakerEndpoint {
    std::string host = "127.0.0.1";
    int port = 80;
};

// "host" or "host:port"; a port that is not 1 to 65535 gives 80.
MakerEndpoint ParseMakerHost(const std::string& text);
// The maker's directory host of HKLM "Software\Corvanta\Gridvue\Maker" value "DirectoryHost"
// (loopback when unset).
MakerEndpoint DirectoryEndpoint();

struct DirectoryPost {
    std::string path;      // "/Vrel/OnlineUsers/..."
    std::string userAgent; // "Gridvue", "Lumivue"
    std::string form;      // URL-encoded fields
    std::function<bool()> cancelled;
};

// Posts the form as HTTP/1.0 and reads the whole answer (up to the buffer cap of CBuffer). The
// status (0 when no answer came, the post was cancelled or the answer was too long) and the body.
long PostDirectoryForm(const MakerEndpoint& maker, const DirectoryPost& post, std::string& body);

// CTransparentWnd::GetExternalIP's request: 1 with the address between "real_ip=" and the next "!",
// 0 when no connection came or the answer holds no address (out then holds the answer), -1 when the
// answer did not come within waitMs.
int GetExternalIP(const MakerEndpoint& maker, std::string& out, int waitMs = 3000);

// The request bytes GetExternalIP sends.
std::string ExternalIPRequest(const MakerEndpoint& maker);
