#pragma once
// The panel's side of a camera host's applet requests: the remote access service's address lookup,
// the login nonce, guest and digest login, status, one frame, head control and the viewpoint list.
// One object talks to one camera host; it shows nothing and answers with small result codes:
// 1 success, 0 answered but empty, refused or unusable, -1 no reply, -2 address lookup failed, and
// for a frame -3 cut short.
//
// Waits: every operation is one request of CHttp_Client (10 s to connect, 10 s per send and per
// receive); Stop() ends a running one at once.

#include "panel/Http_Client.h"

#include <mutex>
#include <string>
#include <vector>

struct ControlReply {
    int x = 0;
    int y = 0;
    int zoom = 0;
    int headMissing = 0;
};

struct CViewPoint {
    std::string name;
    int pan = 0;
    int tilt = 0;
};

// The remote access service's host from HKLM "Software\Corvanta\Gridvue\Maker" "RemoteAccessHost"
// ("host" or "host:port"); an empty host when unset.
struct RemoteAccessService {
    std::string host;
    int port = 80;
};
RemoteAccessService RemoteAccessEndpoint();

class CTalk2Vrel {
public:
    enum ControlKind {
        kHome = 0,
        kPan = 1,
        kTilt = 2,
        kZoom = 3,
        kPositionQuery = 4,
        kMoveByPixels = 5,
        kTrackingPoint = 11,
        kTrackingOff = 20,
        kColorTracking = 21,
        kMotionTracking = 22,
    };
    static constexpr std::size_t kMd5VarSize = 256;
    static constexpr int kMaxViewpoints = 1024;

    CTalk2Vrel();
    virtual ~CTalk2Vrel();

    void SetAddress(const std::string& address, int port);
    int LookupAddress(std::string& host, std::string& error);
    int GetMd5Var(char* value);
    int GuestLogin();
    int Login();
    int GetStatus(int* talkToMe, int* talkButton, bool voiceEnabled);
    // One frame copied into destination under lock: its length, 0 when empty or larger than
    // capacity, -1 without a reply, kFrameCutShort when the host answered with a frame cut short (a
    // reply short of its announced length, a JPEG without its end marker); destination then keeps
    // the frame before.
    int GetFrame(char* destination, int capacity, std::mutex& lock);
    static constexpr int kFrameCutShort = -3;
    int SendControl(int x, int y, int zoom, int step, int kind, ControlReply& reply, bool pixelFlag);
    int GetViewpoints(std::vector<CViewPoint>& list);
    // Ends a running request at once and every later one (the owner is going away).
    void Stop() { m_http.Stop(); }

    // The body of a control request (the user id as the last login gave it).
    std::string ControlBody(int x, int y, int zoom, int step, int kind, bool pixelFlag) const;
    // The form of the digest login (the password leaves only as its digest).
    std::string LoginForm(const std::string& md5var) const;

    // The service's host; tests point it at a fixture.
    void SetRemoteAccessService(const RemoteAccessService& service) { m_service = service; }

    std::string m_host;
    std::string m_remoteAccess;
    int m_port = 0; // held wider than 16 bits so that an out-of-range port is refused, not wrapped
    std::string m_userName;
    std::string m_password; // never traced, logged or shown
    char m_userId[255] = {};
    char m_session[255] = {};
    char m_group[258] = {};
    int m_admin = 0;
    int m_track = 0;
    int m_trackingMode = 0;
    int m_timeout = 0;
    int m_users = 0;
    int m_frameRate = 0;
    int m_enabled = 0;
    int m_talk = 0;
    std::string m_errorMessage;

private:
    // Request then body: the body zero-terminated, its length in bodyLength; -1 no reply,
    // kFrameCutShort a reply short of its announced length, 0 a reply beyond the cap (bodyLength 0).
    int Fetch(const std::string& request, char** body, int* bodyLength);
    int ReadCredentials(const char* body);

    CHttp_Client m_http;
    RemoteAccessService m_service;
};
