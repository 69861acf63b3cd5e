/*
 * Answers the command-socket codes of the camera head: the click moves "MH", "M1" and "Mh", and a
 * table of get and set codes for tracking, guard tour, home, limits, field of view, lights, nudge,
 * speed and zoom. For a table code, Handle reads user, address and the entry's number of value
 * fields. It checks the user's row and group against the entry's right and touches the row before
 * or after the handler, as the entry says. The reply is "Succ=TRUE" with the handler's pairs, or
 * "Succ=FALSE\n". Click moves go through ClickMove, which converts degrees to pixels, moves the
 * head, converts back and, for the picture kinds, replaces the user's picture under the web root's
 * temp folder.
 */
#include "remote/HeadCommands.h"

#include "common/Helpers.h"
#include "remote/HeadControl.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteHeadCommandWindow.h"
#include "webserver/PHPRequestSocket.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// Any admits every user that IsAccessAllowed admits; Admin also needs group "admin"; AdminOrTrack
// takes "admin" or "track".
enum class Right { Any, Admin, AdminOrTrack };
// Before touches the user's row even when the handler then fails; After touches it only on
// success.
enum class TouchAt { After, Before };

// Bits of the tracking mode: 2 turns tracking on, and 4 selects motion rather than colour.
constexpr DWORD kTrackingBit = 2;
constexpr DWORD kMotionBit = 4;

bool SameWord(const std::string& a, const char* b) {
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Whole degrees of head units: units / scale truncated toward zero and kept within int; 0 for a
// scale that gives nothing to divide by.
int WholeDegrees(int units, float scale) {
    // For example, 450 units at scale 10 give 45, and -455 units give -45.5, which truncates to
    // -45.
    const double s = scale;
    if (!std::isfinite(s) || std::fabs(s) < 0.00001)
        return 0;
    const double degrees = units / s;
    if (degrees >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (degrees <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(degrees);
}

// Head units of whole degrees: the product rounded to single precision, then halves away from zero.
int Units(const std::string& degrees, float scale) {
    // For example, "45" at scale 10 gives 450, and "-3" at scale 2.5 gives -7.5, which becomes -8.
    return RoundToInt(static_cast<float>(AtoiSigned(degrees)) * scale);
}

// For example, Pair("NewX", -12) gives "&NewX=-12".
std::string Pair(const char* key, long long value) {
    return std::string("&") + key + "=" + std::to_string(value);
}

// Output longer than 63 characters is cut by snprintf. "%5.2f" pads to width 5, so 5.5 gives "
// 5.50".
std::string Formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// One table row: the code, the right it needs, when the user is touched, whether the address is
// trimmed, how many value fields follow, and the handler.
struct CHeadCommands::Entry {
    const char* code;
    Right right;
    TouchAt touch;
    bool trimAddress;
    int fields; // value fields after user and address
    bool (CHeadCommands::*handler)(const Fields& fields, std::string& pairs);
};

// Codes are matched exactly and with case, so "Gt" and "gt", "St" and "st" are separate entries.
// "FL" is the only entry whose address keeps its blanks.
const CHeadCommands::Entry CHeadCommands::kEntries[] = {
    {"TR", Right::AdminOrTrack, TouchAt::After, true, 0, &CHeadCommands::PHPToggleTracking},
    {"TO", Right::Admin, TouchAt::After, true, 1, &CHeadCommands::PHPSetTracking},
    {"Gt", Right::Admin, TouchAt::After, true, 0, &CHeadCommands::PHPGetTrackingSettings},
    {"St", Right::Admin, TouchAt::After, true, 2, &CHeadCommands::PHPSetTrackingSettings},
    {"gt", Right::Admin, TouchAt::After, true, 0, &CHeadCommands::PHPGetLegacyTimeout},
    {"st", Right::Admin, TouchAt::After, true, 1, &CHeadCommands::PHPSetLegacyTimeout},
    {"GP", Right::Admin, TouchAt::After, true, 1, &CHeadCommands::PHPGetGuardTour},
    {"SP", Right::Admin, TouchAt::After, true, 5, &CHeadCommands::PHPSetGuardTour},
    {"GH", Right::Any, TouchAt::After, true, 0, &CHeadCommands::PHPGetHomeAndLimits},
    {"SH", Right::Admin, TouchAt::After, true, 2, &CHeadCommands::PHPSetHome},
    {"GF", Right::Admin, TouchAt::After, true, 0, &CHeadCommands::PHPGetDegreesPerImage},
    {"SF", Right::Admin, TouchAt::After, true, 2, &CHeadCommands::PHPSetDegreesPerImage},
    {"GT", Right::Admin, TouchAt::After, true, 0, &CHeadCommands::PHPGetHeadLimits},
    {"ST", Right::Admin, TouchAt::After, true, 4, &CHeadCommands::PHPSetHeadLimits},
    {"FL", Right::Admin, TouchAt::Before, false, 1, &CHeadCommands::PHPHeadCommand},
    {"GL", Right::Admin, TouchAt::After, true, 0, &CHeadCommands::PHPGetLights},
    {"SL", Right::Admin, TouchAt::After, true, 1, &CHeadCommands::PHPSetLights},
    {"GN", Right::Admin, TouchAt::After, true, 0, &CHeadCommands::PHPGetNudge},
    {"SN", Right::Admin, TouchAt::After, true, 2, &CHeadCommands::PHPSetNudge},
    {"GS", Right::Admin, TouchAt::After, true, 0, &CHeadCommands::PHPGetHeadSpeed},
    {"SS", Right::Admin, TouchAt::After, true, 1, &CHeadCommands::PHPSetHeadSpeed},
    {"GJ", Right::Admin, TouchAt::After, true, 0, &CHeadCommands::PHPGetZoomPosition},
    {"SJ", Right::Admin, TouchAt::After, true, 1, &CHeadCommands::PHPSetZoomPosition},
    {"ZG", Right::Admin, TouchAt::Before, true, 0, &CHeadCommands::PHPGetZoomSettings},
    {"ZS", Right::Admin, TouchAt::Before, true, 5, &CHeadCommands::PHPSetZoomSettings},
};

CHeadCommands::CHeadCommands(IRemoteHeadCommandWindow& window, CHeadControl& control)
    : m_window(window), m_control(control) {}

// Skips leading whitespace and reads one sign itself, so from_chars sees only digits. For example,
// " -12.5x" gives -12.5, since from_chars stops at the x. "+-3", "nan" and "1e999" (out of range)
// give 0.
double CHeadCommands::ReadDecimal(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // Only digits or a point may start the number: no "nan", "inf" or other words.
    if (at >= text.size() || !((text[at] >= '0' && text[at] <= '9') || text[at] == '.'))
        return 0.0;
    double value = 0.0;
    const char* begin = text.data() + at;
    // from_chars reads no hexadecimal in the general format: "0x10" is 0.
    const auto result = std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

bool CHeadCommands::Handle(const PHPCommand& command, CPHPRequestSocket& socket) {
    const std::string code = command.entry;
    // The click moves read their own field layout, so they are handled before the table.
    if (code == "MH" || code == "M1" || code == "Mh") {
        CmdClickMove(code == "MH"   ? ClickKind::Absolute
                     : code == "M1" ? ClickKind::Offset
                                    : ClickKind::NoPicture,
                     socket);
        return true;
    }
    const Entry* entry = std::find_if(std::begin(kEntries), std::end(kEntries),
                                      [&](const Entry& e) { return code == e.code; });
    // false tells the caller the code is not handled here.
    if (entry == std::end(kEntries))
        return false;
    std::string user;
    std::string address;
    socket.GetField(user);
    socket.GetField(address);
    user = TrimBlanks(user);
    if (entry->trimAddress)
        address = TrimBlanks(address);
    // One string for each value field of the entry, read in request order; handlers index them
    // from 0 to entry->fields - 1.
    Fields fields(static_cast<std::size_t>(entry->fields));
    for (std::string& field : fields)
        socket.GetField(field);

    std::string& reply = socket.GetText();
    const BOOL console = socket.IsConsoleChannel();
    COnlineUserTable& users = m_window.GetOnlineUsers();
    std::string group;
    // The user needs a row in the online table, a group that IsAccessAllowed admits with an empty
    // second argument, and the entry's right.
    const bool rightful = users.Find(user, address, console, group) >= 0 &&
                          IsAccessAllowed(m_window, group, "") &&
                          (entry->right == Right::Any || group == "admin" ||
                           (entry->right == Right::AdminOrTrack && group == "track"));
    if (!rightful) {
        reply = "Succ=FALSE\n";
        return true;
    }
    if (entry->touch == TouchAt::Before)
        users.Touch(user, address, console, FALSE);
    std::string pairs;
    // Calls the entry's member handler; a false from it makes the whole reply "Succ=FALSE\n".
    if (!(this->*entry->handler)(fields, pairs)) {
        reply = "Succ=FALSE\n";
        return true;
    }
    if (entry->touch == TouchAt::After)
        users.Touch(user, address, console, FALSE);
    reply = "Succ=TRUE" + pairs + "\n";
    return true;
}

// Click moves.

namespace {

// Removes leading whitespace only; an all-blank text gives an empty string.
std::string WithoutLeadingBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

// Allows 1 to 200 characters, only letters, digits, '.', '_' and '-', and no leading dot. A name
// with a path separator can therefore never reach the file path built in ClickMove. Because the
// address is prepended, an address that holds ':' makes the name fail.
bool CHeadCommands::IsPictureName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

void CHeadCommands::CmdClickMove(ClickKind kind, CPHPRequestSocket& socket) {
    std::string& text = socket.GetText();
    // The channel is one character; the one after it is the separator, whatever it is.
    const char channel = text.empty() ? '\0' : text[0];
    // Drops the channel and its separator, so the fields start after them; shorter text is
    // emptied.
    text.erase(0, std::min<std::size_t>(2, text.size()));
    std::string xText, yText, user, address;
    socket.GetField(xText);
    socket.GetField(yText);
    socket.GetField(user);
    socket.GetField(address);
    user = TrimBlanks(user);
    address = TrimBlanks(address);
    std::string newName, oldName, action;
    if (kind == ClickKind::NoPicture) {
        action = WithoutLeadingBlanks(socket.GetLastField());
    } else {
        socket.GetField(newName);
        // The old name and the action come from two GetLastField calls, in that order.
        oldName = socket.GetLastField();
        action = WithoutLeadingBlanks(socket.GetLastField());
        // The address prefix gives pictures from different addresses different names.
        newName = address + newName;
        oldName = address + oldName;
        if (!IsPictureName(newName) || !IsPictureName(oldName)) {
            text = "Succ=ILLEGAL\n";
            return;
        }
    }
    // "H" for both coordinates is replaced by the home position in degrees before the numbers are
    // read.
    if (xText == "H" && yText == "H")
        m_window.GetHomeDegrees(xText, yText);
    int x = AtoiSigned(xText);
    int y = AtoiSigned(yText);
    // A result of 2 (user unknown or refused) gives "Succ=ILLEGAL"; 1 (camera busy or picture
    // failure) gives only the action text; 0 adds the new position. For the picture kinds, 0 also
    // adds "&Size=" with the oldName that ClickMove set to "Small".
    const int result =
        ClickMove(kind, channel, x, y, newName, oldName, address, user, action, socket.IsConsoleChannel());
    if (result == 2)
        text = "Succ=ILLEGAL\n";
    else if (result == 1)
        text = "Succ=TRUE" + action + "\n";
    else if (kind == ClickKind::NoPicture)
        text = "Succ=TRUE" + action + Pair("NewX", x) + Pair("NewY", y) + "&\n";
    else
        text = "Succ=TRUE" + action + Pair("NewX", x) + Pair("NewY", y) + "&Size=" + oldName + "\n";
}

int CHeadCommands::PHPMoveWithImage(char channel, int& x, int& y, const std::string& newName,
                                    std::string& oldName, const std::string& address, const std::string& user,
                                    std::string& action, BOOL consoleChannel) {
    return ClickMove(ClickKind::Absolute, channel, x, y, newName, oldName, address, user, action,
                     consoleChannel);
}

int CHeadCommands::PHPMoveWithImage2(char channel, int& x, int& y, const std::string& newName,
                                     std::string& oldName, const std::string& address,
                                     const std::string& user, std::string& action, BOOL consoleChannel) {
    return ClickMove(ClickKind::Offset, channel, x, y, newName, oldName, address, user, action,
                     consoleChannel);
}

// Both names are empty; the NoPicture kind returns before they are used.
int CHeadCommands::PHPMove(char channel, int& x, int& y, const std::string& address, const std::string& user,
                           std::string& action, BOOL consoleChannel) {
    std::string none;
    return ClickMove(ClickKind::NoPicture, channel, x, y, none, none, address, user, action, consoleChannel);
}

int CHeadCommands::ClickMove(ClickKind kind, char channel, int& x, int& y, const std::string& newName,
                             std::string& oldName, const std::string& address, const std::string& user,
                             std::string& action, BOOL consoleChannel) {
    COnlineUserTable& users = m_window.GetOnlineUsers();
    std::string group;
    // 2 tells CmdClickMove to answer "Succ=ILLEGAL".
    if (users.Find(user, address, consoleChannel, group) < 0 || !IsAccessAllowed(m_window, group, ""))
        return 2;
    users.Touch(user, address, consoleChannel, FALSE);
    const bool video = m_window.IsVideoReady() != FALSE;
    // A busy camera returns before the action is rewritten, so the reply echoes the request's
    // action text.
    if (video && m_window.IsCameraBusy())
        return 1;
    // Read before the action is overwritten with the "&mvResult=" reply prefix.
    const bool isMove = SameWord(action, "move");
    action = "&mvResult=";
    bool cannotMove = false;
    // x and y arrive in degrees and are turned into pixels in place.
    m_control.DegreesToPixels(x, y);
    // A group that may not move gets no move and no marker; running tracking or a running tour
    // with video gets the "***" marker.
    if (!m_control.MayMove(group)) {
        cannotMove = true;
    } else if ((m_window.IsTracking() || m_window.GetGuardTour().IsRunning()) && video) {
        action += "***";
        cannotMove = true;
    } else {
        // Absolute targets become a move relative to the head's present pixel position. For
        // example, target 300 at position 120 moves by 180. The subtraction is done in long long
        // and clamped, so it cannot overflow int.
        if (kind != ClickKind::Offset) {
            int px = 0;
            int py = 0;
            m_window.HeadPositionPixels(px, py);
            x = static_cast<int>(std::clamp(static_cast<long long>(x) - px, static_cast<long long>(INT_MIN),
                                            static_cast<long long>(INT_MAX)));
            y = static_cast<int>(std::clamp(static_cast<long long>(y) - py, static_cast<long long>(INT_MIN),
                                            static_cast<long long>(INT_MAX)));
        }
        // The channel is matched without case: 'l' or 'r' moves with y then x, 'p' moves with 0
        // then x, and any other channel moves nothing.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(channel)));
        if (c == 'l' || c == 'r')
            m_window.HeadMoveBy(y, x);
        else if (c == 'p')
            m_window.HeadMoveBy(0, x);
    }
    // Rewrites x and y in place before they go into the reply.
    m_control.PositionDegrees(x, y);
    if (kind == ClickKind::NoPicture)
        return 0;

    const std::string temp = m_window.GetWebRoot() + "/temp/";
    // A substitute picture is written when the request asked to move but the head did not move.
    const int made = MakePicture(isMove && cannotMove, group, temp + newName + ".jpg");
    // On a capture failure the old picture is kept and the reply carries only the action text.
    if (made < 0)
        return 1;
    // A missing old picture is no error.
    std::error_code ignored;
    // The old picture is removed whether the new one was captured or copied.
    std::filesystem::remove(temp + oldName + ".jpg", ignored);
    oldName = "Small";
    return made == 0 ? 0 : 1;
}

// Returns -1 when the frame capture of the substitute case fails, 0 after a successful copy, 1
// after a failed copy, and otherwise whatever CaptureFramePicture returns for the path.
int CHeadCommands::MakePicture(bool substitute, const std::string& group, const std::string& path) {
    const bool video = m_window.IsVideoReady() != FALSE;
    const std::string images = m_window.GetWebRoot() + "/Remote/Images/";
    auto copy = [&](const char* name) {
        std::error_code error;
        const bool copied = std::filesystem::copy_file(
            images + name, path, std::filesystem::copy_options::overwrite_existing, error);
        return copied && !error ? 0 : 1;
    };
    if (substitute) {
        // The frame is taken as the camera's picture would be, then not used.
        if (video && m_window.CaptureFramePicture("") < 0)
            return -1;
        // Groups "video" and "guest" get errmsg3.jpg; every other group gets errmsg.jpg.
        return copy(group != "video" && group != "guest" ? "errmsg.jpg" : "errmsg3.jpg");
    }
    // Without video, the picture is copied from errmsg2.jpg.
    if (!video)
        return copy("errmsg2.jpg");
    // A negative result makes ClickMove return 1.
    return m_window.CaptureFramePicture(path);
}

// Tracking and guard tour.

bool CHeadCommands::PHPToggleTracking(const Fields&, std::string&) {
    m_window.EnableTracking(m_window.IsTracking() ? FALSE : TRUE);
    return true;
}

bool CHeadCommands::PHPSetTracking(const Fields& fields, std::string&) {
    // Only exact lower-case "on" and "off" change tracking; any other value changes nothing and
    // still succeeds.
    if (fields[0] == "on")
        m_window.EnableTracking(TRUE);
    else if (fields[0] == "off")
        m_window.EnableTracking(FALSE);
    return true;
}

bool CHeadCommands::PHPGetTrackingSettings(const Fields&, std::string& pairs) {
    const DWORD mode = m_window.GetTrackingMode();
    // For example, mode 2 reads "color", 6 reads "motion" and 4 reads "off", because the tracking
    // bit is clear.
    const char* kind = (mode & kTrackingBit) == 0 ? "off" : (mode & kMotionBit) != 0 ? "motion" : "color";
    pairs = Pair("Timeout", m_window.GetSettingDWord(kTourTimeout)) + "&Tracking=" + kind;
    return true;
}

bool CHeadCommands::PHPSetTrackingSettings(const Fields& fields, std::string&) {
    // The tracking kind field has no meaning here.
    m_window.SetSettingDWord(kTourTimeout, static_cast<DWORD>(AtoiSigned(fields[0])));
    // Sets the tracking bit and keeps the motion bit as it was.
    m_window.SetTrackingMode(m_window.GetTrackingMode() | kTrackingBit);
    return true;
}

bool CHeadCommands::PHPGetLegacyTimeout(const Fields&, std::string& pairs) {
    // Always answers a time-out of 0; the set code "st" accepts its field and stores nothing.
    pairs = "&Timeout=0";
    return true;
}

bool CHeadCommands::PHPSetLegacyTimeout(const Fields&, std::string&) {
    return true;
}

bool CHeadCommands::PHPGetGuardTour(const Fields& fields, std::string& pairs) {
    // "yes" in any case returns m_testTour, the positions of the last "SP" in test mode, which
    // stays empty until one has come.
    const std::string positions =
        SameWord(fields[0], "yes") ? m_testTour : m_window.GetSettingString(kTourPositions);
    pairs = "&TTPos=" + positions + Pair("TTSpeed", static_cast<int>(m_window.GetSettingDWord(kTourSpeed))) +
            "&VNames=" + m_window.GetSettingString(kTourNames) +
            Pair("TrackingTimeout", m_window.GetSettingDWord(kTourTimeout)) +
            "&Enabled=" + (m_window.GetSettingString(kTourType) == "viewpoint" ? "enabled" : "disabled");
    return true;
}

bool CHeadCommands::PHPSetGuardTour(const Fields& fields, std::string&) {
    const std::string& positions = fields[0];
    const std::string& speed = fields[1];
    const std::string& timeout = fields[2];
    const std::string& mode = fields[3];
    const std::string& names = fields[4];
    // Field order: positions, speed, time-out, mode, names; the mode is compared without case.
    const bool test = SameWord(mode, "test");
    IGuardTourControl& tour = m_window.GetGuardTour();
    tour.Reset(test);
    // Test positions are kept only in memory, parsed and continued; the stored tour settings are
    // left as they are.
    if (test) {
        m_testTour = positions;
        tour.Parse(positions);
        tour.PostContinue();
    } else {
        m_window.SetSettingString(kTourPositions, positions);
        m_window.SetSettingString(kTourNames, names);
        tour.SetSpeed(AtoiSigned(speed));
        tour.Parse(positions);
        // Mode "yes" stores "viewpoint"; any other mode that is not "test" stores "home".
        m_window.SetSettingString(kTourType, SameWord(mode, "yes") ? "viewpoint" : "home");
        if (m_window.GetSettingString(kTourType) == "viewpoint")
            m_window.ArmGuardTourTimeout();
        else if (tour.IsRunning())
            tour.PostPause();
    }
    // Speed, time-out and the enable flag are stored, and the time-out is armed, in both modes.
    m_window.SetSettingDWord(kTourSpeed, static_cast<DWORD>(AtoiSigned(speed)));
    m_window.SetSettingDWord(kTourTimeout, static_cast<DWORD>(AtoiSigned(timeout)));
    m_window.SetSettingDWord(kTourEnable, 1);
    m_window.ArmGuardTourTimeout();
    return true;
}

// Head parameters.

bool CHeadCommands::PHPGetHomeAndLimits(const Fields&, std::string& pairs) {
    const RemoteHeadValues v = m_window.GetHeadValues();
    // Min and max are reordered after conversion, because a negative scale swaps them. For
    // example, -1800 and 1800 units at scale -10 give 180 and -180, which answer XMin -180 and
    // XMax 180.
    const int panMin = WholeDegrees(v.panMin, v.panScale);
    const int panMax = WholeDegrees(v.panMax, v.panScale);
    const int tiltMin = WholeDegrees(v.tiltMin, v.tiltScale);
    const int tiltMax = WholeDegrees(v.tiltMax, v.tiltScale);
    pairs = Pair("XPos", WholeDegrees(v.homePan, v.panScale)) +
            Pair("YPos", WholeDegrees(v.homeTilt, v.tiltScale)) + Pair("XMin", std::min(panMin, panMax)) +
            Pair("XMax", std::max(panMin, panMax)) + Pair("YMin", std::min(tiltMin, tiltMax)) +
            Pair("YMax", std::max(tiltMin, tiltMax));
    return true;
}

bool CHeadCommands::PHPSetHome(const Fields& fields, std::string&) {
    const RemoteHeadValues v = m_window.GetHeadValues();
    // Home arrives in degrees and is stored in head units of each axis.
    m_window.SetHeadHome(Units(fields[0], v.panScale), Units(fields[1], v.tiltScale));
    return true;
}

bool CHeadCommands::PHPGetDegreesPerImage(const Fields&, std::string& pairs) {
    float x = 0;
    float y = 0;
    m_window.GetDegreesPerImage(x, y);
    pairs = "&XDegree=" + Formatted("%5.2f", x) + "&YDegree=" + Formatted("%5.2f", y);
    return true;
}

bool CHeadCommands::PHPSetDegreesPerImage(const Fields& fields, std::string&) {
    const double x = ReadDecimal(fields[0]);
    const double y = ReadDecimal(fields[1]);
    // A field of view of 0 or a half turn gives no focal length for the view geometry.
    if (!(x > 0.0 && x < 180.0 && y > 0.0 && y < 180.0))
        return false;
    m_window.SetFieldOfView(x, y);
    return true;
}

bool CHeadCommands::PHPGetHeadLimits(const Fields&, std::string& pairs) {
    const RemoteHeadValues v = m_window.GetHeadValues();
    const int panMin = WholeDegrees(v.panMin, v.panScale);
    const int panMax = WholeDegrees(v.panMax, v.panScale);
    const int tiltMin = WholeDegrees(v.tiltMin, v.tiltScale);
    const int tiltMax = WholeDegrees(v.tiltMax, v.tiltScale);
    pairs = Pair("HMin", std::min(panMin, panMax)) + Pair("HMax", std::max(panMin, panMax)) +
            Pair("VMax", std::max(tiltMin, tiltMax)) + Pair("VMin", std::min(tiltMin, tiltMax));
    return true;
}

bool CHeadCommands::PHPSetHeadLimits(const Fields& fields, std::string&) {
    const RemoteHeadValues v = m_window.GetHeadValues();
    // A negative scale turns the ends of the axis round.
    const bool panUp = v.panScale > 0;
    const bool tiltUp = v.tiltScale > 0;
    const int panMin = Units(fields[panUp ? 0 : 1], v.panScale);
    const int panMax = Units(fields[panUp ? 1 : 0], v.panScale);
    const int tiltMin = Units(fields[tiltUp ? 2 : 3], v.tiltScale);
    const int tiltMax = Units(fields[tiltUp ? 3 : 2], v.tiltScale);
    m_window.SetHeadLimits(panMin, panMax, tiltMin, tiltMax);
    return true;
}

bool CHeadCommands::PHPHeadCommand(const Fields& fields, std::string&) {
    // Only the first character counts: 'A', 'C' and '-' send two link commands or one as below, U,
    // D, R, L and '+' pass through with 0, and anything else sends nothing. Every case succeeds.
    const char letter = fields[0].empty() ? '\0' : fields[0][0];
    switch (letter) {
    case 'A':
        m_window.HeadLinkCommand('+', 0);
        m_window.HeadLinkCommand('H', 255);
        break;
    case 'C':
        m_window.HeadLinkCommand('H', 255);
        break;
    case '-':
        m_window.HeadLinkCommand('X', 0);
        m_window.HeadLinkCommand('H', 0);
        break;
    case 'U':
    case 'D':
    case 'R':
    case 'L':
    case '+':
        m_window.HeadLinkCommand(letter, 0);
        break;
    default:
        break;
    }
    return true;
}

bool CHeadCommands::PHPGetLights(const Fields&, std::string& pairs) {
    const int lights = m_window.GetHeadValues().lights;
    // 0 reads "Off", 1 reads "Auto", and any other value reads "On".
    pairs = std::string("&Light=") + (lights == 0 ? "Off" : lights == 1 ? "Auto" : "On");
    return true;
}

bool CHeadCommands::PHPSetLights(const Fields& fields, std::string&) {
    const std::string mode = TrimBlanks(fields[0]);
    const bool on = SameWord(mode, "on");
    const bool off = SameWord(mode, "off");
    // "on" stores 2, "off" stores 0, and anything else stores 1; "led off" is sent only for "off",
    // so auto also sends "led on".
    m_window.SetLights(on ? 2 : off ? 0 : 1);
    m_window.SendHeadCommand(off ? "led off" : "led on");
    return true;
}

bool CHeadCommands::PHPGetNudge(const Fields&, std::string& pairs) {
    const RemoteHeadValues v = m_window.GetHeadValues();
    pairs = Pair("XNudge", v.nudgePan) + Pair("YNudge", v.nudgeTilt);
    return true;
}

bool CHeadCommands::PHPSetNudge(const Fields& fields, std::string&) {
    m_window.SetNudge(AtoiSigned(fields[0]), AtoiSigned(fields[1]));
    return true;
}

bool CHeadCommands::PHPGetHeadSpeed(const Fields&, std::string& pairs) {
    // Cast to float before formatting with two decimals.
    pairs = "&Speed=" + Formatted("%5.2f", static_cast<float>(m_window.GetHeadSpeed()));
    return true;
}

bool CHeadCommands::PHPSetHeadSpeed(const Fields& fields, std::string&) {
    m_window.SetHeadSpeed(ReadDecimal(fields[0]));
    return true;
}

bool CHeadCommands::PHPGetZoomPosition(const Fields&, std::string& pairs) {
    // The factor is shown in percent: 1.5 gives "  150".
    pairs = "&ZoomPos=" + Formatted("%5.0f", m_window.GetDigitalZoomFactor() * 100.0);
    return true;
}

bool CHeadCommands::PHPSetZoomPosition(const Fields& fields, std::string& pairs) {
    const double step = m_window.GetZoomStep();
    if (std::isfinite(step) && std::fabs(step) >= 0.00001) {
        // For example, target 300, current 100 and step 50 give 4 steps. The count is clamped to
        // float's range, so the cast stays defined.
        const double steps = (ReadDecimal(fields[0]) - m_window.GetZoom()) / step;
        const double bound = std::numeric_limits<float>::max();
        // The manager's answer is not looked at: the reply tells the zoom it reached.
        m_window.ZoomSteps(static_cast<float>(std::clamp(steps, -bound, bound)));
    }
    // The zoom is read after the move, and also when a zero or non-finite step skipped the move.
    pairs = "&ZoomPos=" + Formatted("%5.0f", m_window.GetZoom());
    return true;
}

bool CHeadCommands::PHPGetZoomSettings(const Fields&, std::string& pairs) {
    const RemoteZoomSettings z = m_window.GetZoomSettings();
    pairs = Pair("zmax", z.maximum) + Pair("zmin", z.minimum) + Pair("zhome", z.home) +
            "&enablezoom=" + (z.enabled ? "yes" : "no") +
            "&homewithhome=" + (m_window.GetSettingDWord(kHomeWithTimeout) != 0 ? "yes" : "no");
    return true;
}

bool CHeadCommands::PHPSetZoomSettings(const Fields& fields, std::string&) {
    RemoteZoomSettings z;
    z.maximum = AtoiSigned(fields[0]);
    z.minimum = AtoiSigned(fields[1]);
    z.home = AtoiSigned(fields[2]);
    // Both flags need exactly lower-case "yes"; any other text stores off.
    z.enabled = fields[3] == "yes";
    m_window.SetZoomSettings(z);
    m_window.SetSettingDWord(kHomeWithTimeout, fields[4] == "yes" ? 1 : 0);
    return true;
}
