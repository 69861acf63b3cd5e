#pragma once
// CHeadCommands: the command socket's head codes. Tracking and guard tour: "TR", "TO", "Gt", "St",
// "gt", "st", "GP", "SP". Head parameters: "GH", "SH", "GF", "SF", "GT", "ST", "FL", "GL", "SL",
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
// UI thread only; no waits.

#include "webserver/PHPCommandHandlers.h"

#include <string>
#include <vector>

class CPHPRequestSocket;
class IRemoteHeadCommandWindow;

class CHeadCommands {
public:
    explicit CHeadCommands(IRemoteHeadCommandWindow& window);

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

    // Tracking and guard tour.
    bool ToggleTracking(const Fields& fields, std::string& pairs);
    bool SetTracking(const Fields& fields, std::string& pairs);
    bool GetTrackingSettings(const Fields& fields, std::string& pairs);
    bool SetTrackingSettings(const Fields& fields, std::string& pairs);
    bool GetLegacyTimeout(const Fields& fields, std::string& pairs);
    bool SetLegacyTimeout(const Fields& fields, std::string& pairs);
    bool GetGuardTour(const Fields& fields, std::string& pairs);
    bool SetGuardTour(const Fields& fields, std::string& pairs);
    // Head parameters.
    bool GetHomeAndLimits(const Fields& fields, std::string& pairs);
    bool SetHome(const Fields& fields, std::string& pairs);
    bool GetDegreesPerImage(const Fields& fields, std::string& pairs);
    bool SetDegreesPerImage(const Fields& fields, std::string& pairs);
    bool GetHeadLimits(const Fields& fields, std::string& pairs);
    bool SetHeadLimits(const Fields& fields, std::string& pairs);
    bool HeadCommand(const Fields& fields, std::string& pairs);
    bool GetLights(const Fields& fields, std::string& pairs);
    bool SetLights(const Fields& fields, std::string& pairs);
    bool GetNudge(const Fields& fields, std::string& pairs);
    bool SetNudge(const Fields& fields, std::string& pairs);
    bool GetHeadSpeed(const Fields& fields, std::string& pairs);
    bool SetHeadSpeed(const Fields& fields, std::string& pairs);
    bool GetZoomPosition(const Fields& fields, std::string& pairs);
    bool SetZoomPosition(const Fields& fields, std::string& pairs);
    bool GetZoomSettings(const Fields& fields, std::string& pairs);
    bool SetZoomSettings(const Fields& fields, std::string& pairs);

    IRemoteHeadCommandWindow& m_window;
    std::string m_testTour;
};
