#pragma once
// CHeadCommands: the command socket's head codes. Click moves: "MH" (to a position, with a fresh
// picture), "M1" (by an offset, with a picture), "Mh" (to a position). Tracking and guard tour: "TR", "TO",
// "Gt", "St", "gt", "st", "GP", "SP". Head parameters: "GH", "SH", "GF", "SF", "GT", "ST", "FL", "GL", "SL",
// "GN", "SN", "GS", "SS", "GJ", "SJ", "ZG", "ZS".
//
// One table gives each code its value fields, the group it needs and its handler; the checks are
// shared: a session for the user and address (both trimmed; FL trims the user only), the access
// test with an empty user text (a guest while guests are off fails), the group ("admin"; "TR" also
// "track"; "GH" any), then the session's last access (FL, ZG and ZS before their action, the others
// after it). Every field ends with 0x01; one without it reads as empty. Replies: "Succ=TRUE", the
// handler's pairs and "\n", or "Succ=FALSE\n" with nothing changed or touched.
//
// Numbers: whole numbers read as AtoiSigned (saturating); decimals in the C locale, where "nan",
// "inf" and hexadecimal read as 0. Degrees from head units divide by the axis scale: a scale below
// 0.00001 or not finite gives 0. A field of view outside 0 < v < 180 is refused.
//
// Click moves take the rights, moves and degree geometry of the remote head requests
// (CHeadControl): a session that passes the access test, then the move gate; a refused move, or
// one while tracking or the tour runs ("***"), moves nothing. Picture names are prefixed with the
// client address and must then be one file name of [A-Za-z0-9._-], not starting with ".", of at
// most 200 bytes: otherwise "Succ=ILLEGAL\n" and nothing is moved, written or deleted.
//
// UI thread only. Waits: a picture waits up to 5 s for the frame lock.

#include "webserver/PHPCommandHandlers.h"

#include <string>
#include <vector>

class CHeadControl;
class CPHPRequestSocket;
class IRemoteHeadCommandWindow;

class CHeadCommands {
public:
    // The head control gives the click moves their geometry and move gate; both must outlive this.
    CHeadCommands(IRemoteHeadCommandWindow& window, CHeadControl& control);

    // The click moves: 0 done, 1 stopped early or no picture, 2 not logged in or refused. x and y
    // come in as degrees (MH, Mh: a position; M1: an offset) and go out as the head's position in
    // degrees. action comes in as the word ("move" moves) and goes out as the result text; oldName
    // goes out as the console size word. Names are the prefixed ones.
    int PHPMoveWithImage(char channel, int& x, int& y, const std::string& newName, std::string& oldName,
                         const std::string& address, const std::string& user, std::string& action,
                         BOOL consoleChannel = FALSE);
    int PHPMoveWithImage2(char channel, int& x, int& y, const std::string& newName, std::string& oldName,
                          const std::string& address, const std::string& user, std::string& action,
                          BOOL consoleChannel = FALSE);
    int PHPMove(char channel, int& x, int& y, const std::string& address, const std::string& user,
                std::string& action, BOOL consoleChannel = FALSE);
    // Whether a prefixed picture name may be used.
    static bool IsPictureName(const std::string& name);

    // Runs the code's handler and leaves the reply in the socket; false for a code that is not one
    // of these.
    bool Handle(const PHPCommand& command, CPHPRequestSocket& socket);

    // The positions of the last test tour ("SP" in test mode); empty at start.
    const std::string& GetTestTour() const { return m_testTour; }

    // Reads a decimal number as described above.
    static double ReadDecimal(const std::string& text);

private:
    struct Entry;
    using Fields = std::vector<std::string>;
    static const Entry kEntries[];

    enum class ClickKind { Absolute, Offset, NoPicture };
    void CmdClickMove(ClickKind kind, CPHPRequestSocket& socket);
    int ClickMove(ClickKind kind, char channel, int& x, int& y, const std::string& newName,
                  std::string& oldName, const std::string& address, const std::string& user,
                  std::string& action, BOOL consoleChannel);
    // The new picture: the frame, or a substitute picture. -1 without a frame, 0 written, 1 not.
    int MakePicture(bool substitute, const std::string& group, const std::string& path);

    // Tracking and guard tour.
    bool PHPToggleTracking(const Fields& fields, std::string& pairs);
    bool PHPSetTracking(const Fields& fields, std::string& pairs);
    bool PHPGetTrackingSettings(const Fields& fields, std::string& pairs);
    bool PHPSetTrackingSettings(const Fields& fields, std::string& pairs);
    bool PHPGetLegacyTimeout(const Fields& fields, std::string& pairs);
    bool PHPSetLegacyTimeout(const Fields& fields, std::string& pairs);
    bool PHPGetGuardTour(const Fields& fields, std::string& pairs);
    bool PHPSetGuardTour(const Fields& fields, std::string& pairs);
    // Head parameters.
    bool PHPGetHomeAndLimits(const Fields& fields, std::string& pairs);
    bool PHPSetHome(const Fields& fields, std::string& pairs);
    bool PHPGetDegreesPerImage(const Fields& fields, std::string& pairs);
    bool PHPSetDegreesPerImage(const Fields& fields, std::string& pairs);
    bool PHPGetHeadLimits(const Fields& fields, std::string& pairs);
    bool PHPSetHeadLimits(const Fields& fields, std::string& pairs);
    bool PHPHeadCommand(const Fields& fields, std::string& pairs);
    bool PHPGetLights(const Fields& fields, std::string& pairs);
    bool PHPSetLights(const Fields& fields, std::string& pairs);
    bool PHPGetNudge(const Fields& fields, std::string& pairs);
    bool PHPSetNudge(const Fields& fields, std::string& pairs);
    bool PHPGetHeadSpeed(const Fields& fields, std::string& pairs);
    bool PHPSetHeadSpeed(const Fields& fields, std::string& pairs);
    bool PHPGetZoomPosition(const Fields& fields, std::string& pairs);
    bool PHPSetZoomPosition(const Fields& fields, std::string& pairs);
    bool PHPGetZoomSettings(const Fields& fields, std::string& pairs);
    bool PHPSetZoomSettings(const Fields& fields, std::string& pairs);

    IRemoteHeadCommandWindow& m_window;
    CHeadControl& m_control;
    std::string m_testTour;
};
