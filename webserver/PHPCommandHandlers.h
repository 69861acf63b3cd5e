#pragma once
// What the command socket asks of the camera: the login and group query of the pages, the verdict
// on a connection's console rights, and the command codes whose handlers live with the camera. The
// camera's main window implements it; until it does, logins are refused and every other code
// answers "Succ=FALSE\n". All calls come on the socket's thread.

#include "platform/TcpPeer.h"
#include "platform/WinTypes.h"

#include <string>

class CPHPRequestSocket;

// One request as the dispatch matched it.
struct PHPCommand {
    std::string code;       // the two characters received
    const char* entry = ""; // the code of the dispatch entry that matched ("GH" for "gh")
    int comparison = 0;     // the place of that entry in the dispatch order, 1 to 78
};

class CPHPCommandHandlers {
public:
    virtual ~CPHPCommandHandlers() = default;

    // "LN": CTransparentWnd::PHPLogin. consoleChannel tells whether the connection is proven to be
    // the camera user's own (only then does "console" mean the console). The result: 0 to 4 for
    // the session groups "admin", "track", "remotecontrol", "video", "guest"; -2 refused; -5 full.
    virtual int PHPLogin(std::string& user, const std::string& password, const std::string& client,
                         const std::string& group, BOOL consoleChannel, std::string& session,
                         std::string& consoleSize);
    // "GG": CTransparentWnd::PHPGetGroup. 0 with the group written, -1 without a session.
    virtual int PHPGetGroup(const std::string& user, const std::string& client, BOOL consoleChannel,
                            std::string& group);
    // Whether a connection of the camera's own user counts as proven for the console rule. Page runs
    // of the PHP bridge connect as the camera's user whoever asked for the page; the bridge answers
    // FALSE for a page run whose HTTP peer was not proven (it knows its runs' processes, and
    // peer.inode names the connecting socket). The bridge's verdict unless overridden.
    virtual BOOL IsConsoleChannel(const platform::TcpPeerOwner& peer);
    // Every code that this folder does not handle itself: reads its fields from the socket
    // (CPHPRequestSocket::GetField) and leaves its reply in the socket's text. "Succ=FALSE\n" unless
    // overridden.
    virtual void OnCommand(const PHPCommand& command, CPHPRequestSocket& socket);
};
