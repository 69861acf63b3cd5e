#pragma once
// CHeadControl: the remote viewers' head requests of the HTTP server (".skeyracontrol": home, move,
// move and zoom, tracking mode, position, zoom position, tracking click) and the viewpoint list.
// Each handler leaves a reply text of "&"-joined key=value pairs for the server's script reply.
//
// Rights: home, move and move-and-zoom need a session that passes the access test (a guest while
// guests are off does not) and may move the head: "admin", "track", "remotecontrol", or "guest"
// while "HttpSvr\AllowMove" is on; other sessions are answered CANNOTMOVE and nothing moves or zooms.
// Reads (position, zoom position, viewpoints) pass for every session; tracking needs "admin" or
// "track".
//
// Moves are held back when the previous one was sent 67 ms ago or less (the suite's monotonic
// clock); the reply still says TRUE. UI thread only. Waits: a tracking switch lets the tracker
// settle for 100 ms (IRemoteHeadWindow::SettleTracking).

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

class IRemoteHeadWindow;

class CHeadControl {
public:
    static constexpr std::int64_t kMoveIntervalMs = 67;
    static constexpr int kTrackingSettleMs = 100;

    explicit CHeadControl(IRemoteHeadWindow& window);

    // Reads the request's fields and runs one handler; TRUE when that handler returned 0.
    BOOL HandleControlRequest(const std::string& request, const std::string& client, BOOL consoleChannel,
                              std::string& reply);

    // 1 when the head was sent home, else 0.
    int HTTPControlHome(const std::string& user, const std::string& address, BOOL consoleChannel);
    // x and y in degrees; 0, or 2 on ILLEGAL and NOTILTRAX.
    int HTTPControlMove(char channel, int& x, int& y, const std::string& address, const std::string& user,
                        BOOL consoleChannel, std::string& reply);
    int HTTPControlMoveZoom(char channel, int& x, int& y, float zoom, const std::string& address,
                            const std::string& user, BOOL consoleChannel, std::string& reply, BOOL pixelMode,
                            BOOL absolute);
    // 1, or 2 on refusal.
    int HTTPControlTrackMode(const std::string& address, const std::string& user, BOOL consoleChannel,
                             const std::string& stepSize, std::string& reply);
    int HTTPControlPosition(const std::string& address, const std::string& user, BOOL consoleChannel,
                            std::string& reply);
    int HTTPControlZoomPosition(const std::string& address, const std::string& user, BOOL consoleChannel,
                                std::string& reply);
    int HTTPControlTracking(const std::string& address, const std::string& user, BOOL consoleChannel, int x,
                            int y, std::string& reply);

    // The main window's mouse wheel: one notch (120) is one zoom step, a tenth with Ctrl held. A
    // zoom that reaches or crosses 100 % stops there and the next six notches are swallowed.
    void MouseWheelZoom(int delta, bool control);

    // 1 with the list, or -1 with "SUCC=ILLEGAL&Reason=you need to login again".
    int HTTPViewpointList(const std::string& user, const std::string& address, BOOL consoleChannel,
                          std::string& reply);

    // The move gate: "admin", "track", "remotecontrol", or "guest" while guests may move.
    bool MayMove(const std::string& group);
    // Degrees to pixels through the image geometry, and the head's position in degrees; 0 for an
    // unusable divisor.
    void DegreesToPixels(int& x, int& y);
    void PositionDegrees(int& x, int& y);

private:
    // The session's group when it passes the access test with that user text; false without.
    bool FindSession(const std::string& user, const std::string& address, BOOL consoleChannel,
                     const char* accessUser, std::string& group);
    // True when a move may be sent now; the caller then calls MoveSent.
    bool MoveDue() const;
    void MoveSent();
    void ZoomStep(float zoom);
    void Touch(const std::string& user, const std::string& address, BOOL consoleChannel);

    IRemoteHeadWindow& m_window;
    bool m_moved = false;
    std::int64_t m_lastMoveMs = 0;
    bool m_wheelLatched = false;
    int m_wheelCount = 0;
};
