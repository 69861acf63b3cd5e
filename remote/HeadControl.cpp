/*
 * Serves the head-control HTTP requests and the local mouse-wheel zoom. HandleControlRequest cuts
 * the query fields to size and dispatches on RequestType to a handler. Each handler looks up the
 * session in the online user table, runs the access test, checks the group, touches the session
 * and drives the window. It answers with "&key=value" pairs. Head moves share the
 * m_moved/m_lastMoveMs interval gate, and wheel zoom keeps a latch in m_wheelLatched/m_wheelCount
 * between calls.
 */
#include "remote/HeadControl.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteHeadWindow.h"
#include "webserver/RequestSocket.h"

#include <QString>

#include <cmath>
#include <limits>

namespace {

// Reply when there is no session or the access test fails; the move handlers append "&" to it.
const char kIllegal[] = "SUCC=ILLEGAL&Reason=you need to login again";
// Ends with "&" so the no-head replies can append XPos, YPos and ZPos pairs directly.
const char kNoHead[] = "SUCC=NOTILTRAX&Reason=no Tiltrax&";
const char kNoPrivilege[] = "SUCC=NOPRIVILEGE&Reason=you do not have the privilege";

// Reads the query value for key and keeps at most cut bytes; passing npos keeps it whole. Example:
// a 25-byte XPos with cut 20 keeps its first 20 bytes.
std::string Field(const std::string& request, const char* key, std::size_t cut) {
    std::string value;
    CRequestSocket::GetQueryValue(key, request, value);
    if (value.size() > cut)
        value.resize(cut);
    return value;
}

// Whole-string match ignoring case through Qt, so "Tracking" equals "tracking" but "track" does
// not equal "tracking".
bool SameWord(const std::string& a, const char* b) {
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Truncates toward zero into [low, high]; NaN gives 0.
int Truncate(double value, double low = std::numeric_limits<int>::min(),
             double high = std::numeric_limits<int>::max()) {
    // NaN must be caught first: every comparison with it is false, so it would reach the cast.
    // Values truncate toward zero, so 3.9 gives 3 and -3.9 gives -3. Infinities clamp to the
    // bounds.
    if (std::isnan(value))
        return 0;
    if (value <= low)
        return static_cast<int>(low);
    if (value >= high)
        return static_cast<int>(high);
    return static_cast<int>(value);
}

// Rejects NaN, infinities and magnitudes below 0.00001, so dividing by an accepted value gives a
// finite result. Integer widths are accepted here through conversion to double.
bool UsableDivisor(double value) {
    return std::isfinite(value) && std::fabs(value) >= 0.00001;
}

// Builds one reply pair with its leading separator, e.g. ("XPos", -5) gives "&XPos=-5".
std::string Pair(const char* key, int value) {
    return std::string("&") + key + "=" + std::to_string(value);
}

} // namespace

CHeadControl::CHeadControl(IRemoteHeadWindow& window) : m_window(window) {}

// Returns TRUE only when the chosen handler returns 0. The move handlers do so after finding the
// session; the tracking, track, position and zoom-position handlers return 1 or 2.
BOOL CHeadControl::HandleControlRequest(const std::string& request, const std::string& client,
                                        BOOL consoleChannel, std::string& reply) {
    const std::string user = Field(request, "UserID=", std::string::npos);
    const std::string xText = Field(request, "XPos=", 20);
    const std::string yText = Field(request, "YPos=", 20);
    const std::string zText = Field(request, "ZPos=", 60);
    int x = 0;
    int y = 0;
    // Home is sent when both are "H". x and y then stay 0 and dispatch still continues, so a home
    // request without a type also reaches HTTPControlMove with 0, 0.
    if (xText == "H" && yText == "H") {
        HTTPControlHome(user, client, consoleChannel);
    } else {
        x = AtoiSigned(xText);
        y = AtoiSigned(yText);
    }
    const std::string type = Field(request, "RequestType=", 20);
    int result = 0;
    if (SameWord(type, "tracking")) {
        result = HTTPControlTracking(client, user, consoleChannel, x, y, reply);
    } else if (SameWord(type, "track")) {
        result = HTTPControlTrackMode(client, user, consoleChannel,
                                      Field(request, "StepSize=", std::string::npos), reply);
    } else if (SameWord(type, "velkpos")) {
        result = HTTPControlPosition(client, user, consoleChannel, reply);
    } else if (SameWord(type, "zoompos")) {
        result = HTTPControlZoomPosition(client, user, consoleChannel, reply);
    } else {
        const std::string pixelMove = Field(request, "PixelMove=", 30);
        if (!zText.empty()) {
            // ZPos is a percentage: "150" becomes 1.5, which ZoomStep turns back into a target of
            // 150.
            const float zoom = static_cast<float>(AtoiSigned(zText) * 1.0 / 100.0);
            // PixelMove "true" keeps x and y as pixels, skipping the degree conversion. "Absolute"
            // uses HeadMoveTo instead of HeadMoveBy.
            result = HTTPControlMoveZoom('R', x, y, zoom, client, user, consoleChannel, reply,
                                         SameWord(pixelMove, "true"), SameWord(pixelMove, "Absolute"));
        } else {
            result = HTTPControlMove('R', x, y, client, user, consoleChannel, reply);
        }
    }
    return result == 0 ? TRUE : FALSE;
}

// Find returns a negative value when no session exists; found then holds the session's group.
// group is written only when both the lookup and the access test with accessUser pass.
bool CHeadControl::FindSession(const std::string& user, const std::string& address, BOOL consoleChannel,
                               const char* accessUser, std::string& group) {
    std::string found;
    if (m_window.GetOnlineUsers().Find(user, address, consoleChannel, found) < 0)
        return false;
    if (!IsAccessAllowed(m_window, found, accessUser))
        return false;
    group = found;
    return true;
}

bool CHeadControl::MayMove(const std::string& group) {
    return group == "admin" || group == "track" || group == "remotecontrol" ||
           (group == "guest" && m_window.GuestsMayMove());
}

void CHeadControl::Touch(const std::string& user, const std::string& address, BOOL consoleChannel) {
    m_window.GetOnlineUsers().Touch(user, address, consoleChannel, FALSE);
}

// Returns 1 after sending home and 0 when refused. It skips the move-interval gate and its result
// is ignored by HandleControlRequest.
int CHeadControl::HTTPControlHome(const std::string& user, const std::string& address, BOOL consoleChannel) {
    std::string group;
    if (!FindSession(user, address, consoleChannel, "", group) || !MayMove(group))
        return 0;
    m_window.GoHome();
    Touch(user, address, consoleChannel);
    return 1;
}

// Scales degrees to pixels as degrees × video size ÷ degrees per image. Example: width 640, 40°
// per image, x = 10 gives 10 × 640 / 40 = 160. An axis with an unusable scale gives 0.
void CHeadControl::DegreesToPixels(int& x, int& y) {
    int width = 0;
    int height = 0;
    float dx = 0;
    float dy = 0;
    m_window.GetVideoSize(width, height);
    m_window.GetDegreesPerImage(dx, dy);
    const double ax = std::fabs(static_cast<double>(dx));
    const double ay = std::fabs(static_cast<double>(dy));
    x = UsableDivisor(ax) ? Truncate(x * static_cast<double>(width) / ax) : 0;
    y = UsableDivisor(ay) ? Truncate(y * static_cast<double>(height) / ay) : 0;
}

// The inverse of DegreesToPixels, using the head's pixel position. Example: px 160, width 640, 40°
// gives 160 / 16 = 10. Width is checked too, so the divisor width/ax is never zero.
void CHeadControl::PositionDegrees(int& x, int& y) {
    int width = 0;
    int height = 0;
    float dx = 0;
    float dy = 0;
    m_window.GetVideoSize(width, height);
    m_window.GetDegreesPerImage(dx, dy);
    int px = 0;
    int py = 0;
    m_window.HeadPositionPixels(px, py);
    const double ax = std::fabs(static_cast<double>(dx));
    const double ay = std::fabs(static_cast<double>(dy));
    x = UsableDivisor(ax) && UsableDivisor(width) ? Truncate(px / (width / ax)) : 0;
    y = UsableDivisor(ay) && UsableDivisor(height) ? Truncate(py / (height / ay)) : 0;
}

// The first move is always due. Later ones are due only once more than kMoveIntervalMs has passed
// on the monotonic clock since MoveSent.
bool CHeadControl::MoveDue() const {
    if (!m_moved)
        return true;
    const std::int64_t elapsed = TheClock().MonotonicMs() - m_lastMoveMs;
    return elapsed > kMoveIntervalMs;
}

void CHeadControl::MoveSent() {
    m_moved = true;
    m_lastMoveMs = TheClock().MonotonicMs();
}

// 1.0 resets the zoom. A larger or smaller positive factor steps toward factor × 100: at zoom 120
// with step 10, factor 1.5 gives (150 − 120) / 10 = 3 steps. Zero or negative factors do nothing.
void CHeadControl::ZoomStep(float zoom) {
    if (zoom == 1.0f) {
        m_window.ResetZoom();
    } else if (zoom > 0) {
        const double step = m_window.GetZoomStep();
        if (UsableDivisor(step))
            m_window.ZoomSteps(static_cast<float>((zoom * 100.0 - m_window.GetZoom()) / step));
    }
}

// Order: session, touch, group, head state, conversion, gated move, then the position report. x
// and y come in as degrees and leave as the head's position in degrees.
int CHeadControl::HTTPControlMove(char channel, int& x, int& y, const std::string& address,
                                  const std::string& user, BOOL consoleChannel, std::string& reply) {
    std::string group;
    if (!FindSession(user, address, consoleChannel, "", group)) {
        reply = std::string(kIllegal) + "&";
        return 2;
    }
    Touch(user, address, consoleChannel);
    // The video group gets 0 without a move, and reply is left as the caller passed it.
    if (SameWord(group, "video"))
        return 0;
    if (m_window.GetHeadState() != 1) {
        reply = std::string(kNoHead) + "XPos=0&YPos=0&";
        return 2;
    }
    reply.clear();
    DegreesToPixels(x, y);
    const bool cannotMove = !MayMove(group);
    // A group that may not move still gets the position, with SUCC=CANNOTMOVE. A move inside the
    // interval is skipped but still reported as TRUE.
    if (!cannotMove && MoveDue()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(channel)));
        if (c == 'l' || c == 'r')
            m_window.HeadMoveBy(y, x);
        else if (c == 'p')
            m_window.HeadMoveBy(0, x);
        // Runs even for a channel letter other than l, r or p, so such a request still restarts
        // the interval.
        MoveSent();
    }
    PositionDegrees(x, y);
    reply += Pair("XPos", x) + Pair("YPos", y) + "&Group=" + group + "&UserID=" + user;
    reply += cannotMove ? "&SUCC=CANNOTMOVE&Reason=Cannot move the Tiltrax" : "&SUCC=TRUE";
    return 0;
}

// Like HTTPControlMove, but the zoom is applied even while the head is not ready, provided video
// is ready and the group may move. ZPos is 100 without video.
int CHeadControl::HTTPControlMoveZoom(char channel, int& x, int& y, float zoom, const std::string& address,
                                      const std::string& user, BOOL consoleChannel, std::string& reply,
                                      BOOL pixelMode, BOOL absolute) {
    std::string group;
    if (!FindSession(user, address, consoleChannel, "", group)) {
        reply = std::string(kIllegal) + "&";
        return 2;
    }
    Touch(user, address, consoleChannel);
    if (SameWord(group, "video"))
        return 0;
    const bool cannotMove = !MayMove(group);
    const BOOL video = m_window.IsVideoReady();
    if (m_window.GetHeadState() != 1) {
        if (video && !cannotMove)
            ZoomStep(zoom);
        reply = std::string(kNoHead) + "XPos=0&YPos=0&" +
                "ZPos=" + std::to_string(video ? Truncate(m_window.GetZoom()) : 100) + "&";
        return 2;
    }
    reply.clear();
    // The move needs a nonzero axis; a zoom-only request (0, 0) neither moves nor restarts the
    // interval.
    if (!cannotMove && (x >= 1 || x <= -1 || y >= 1 || y <= -1)) {
        if (!pixelMode)
            DegreesToPixels(x, y);
        if (MoveDue()) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(channel)));
            // Channel p pans only, so the vertical argument is forced to 0.
            const int vertical = c == 'p' ? 0 : y;
            if (c == 'l' || c == 'r' || c == 'p') {
                if (absolute)
                    m_window.HeadMoveTo(vertical, x);
                else
                    m_window.HeadMoveBy(vertical, x);
            }
            MoveSent();
        }
    }
    PositionDegrees(x, y);
    reply += Pair("XPos", x) + Pair("YPos", y);
    // Zoom is applied after the position is read, and the reported ZPos is read afterwards.
    if (video && !cannotMove)
        ZoomStep(zoom);
    reply += Pair("ZPos", Truncate(m_window.GetZoom())) + "&Group=" + group + "&UserID=" + user;
    reply += cannotMove ? "&SUCC=CANNOTMOVE&Reason=Cannot move the Tiltrax" : "&SUCC=TRUE";
    return 0;
}

// Needs the console access test and group admin or track. Without video it still answers SUCC=TRUE
// without changing anything.
int CHeadControl::HTTPControlTrackMode(const std::string& address, const std::string& user,
                                       BOOL consoleChannel, const std::string& stepSize, std::string& reply) {
    std::string group;
    if (!FindSession(user, address, consoleChannel, "console", group)) {
        reply = kIllegal;
        return 2;
    }
    if (group != "admin" && group != "track") {
        reply = kNoPrivilege;
        return 2;
    }
    Touch(user, address, consoleChannel);
    if (m_window.IsVideoReady()) {
        // The mode is read before the new one is stored, so start() tests bit 4 of the previous
        // mode. That decides whether running tracking is stopped before it is enabled again.
        const DWORD mode = m_window.GetTrackingMode();
        auto start = [&](DWORD stored) {
            m_window.SetTrackingMode(stored);
            if (m_window.IsTracking() && (mode & 4) != 0)
                m_window.EnableTracking(FALSE);
            m_window.EnableTracking(TRUE);
        };
        if (stepSize == "color") {
            start(2);
        } else if (stepSize == "motion") {
            start(6);
        } else {
            if (stepSize == "off")
                m_window.SetTrackingMode(0);
            if (m_window.IsTracking())
                m_window.EnableTracking(FALSE);
        }
        m_window.SettleTracking(kTrackingSettleMs);
    }
    reply = "SUCC=TRUE";
    return 1;
}

// Clamps pan and tilt to the 16-bit range, e.g. 40000.7 becomes 32767.
int CHeadControl::HTTPControlPosition(const std::string& address, const std::string& user,
                                      BOOL consoleChannel, std::string& reply) {
    std::string group;
    if (!FindSession(user, address, consoleChannel, "console", group)) {
        reply = kIllegal;
        return 2;
    }
    Touch(user, address, consoleChannel);
    double pan = 0;
    double tilt = 0;
    // A head that does not answer has no position to report.
    if (m_window.GetHeadState() != 1 || !m_window.GetHeadDegrees(pan, tilt)) {
        reply = kNoHead;
        return 2;
    }
    reply = Pair("XPos", Truncate(pan, -32768, 32767)) + Pair("YPos", Truncate(tilt, -32768, 32767)) +
            "&SUCC=TRUE";
    return 1;
}

// The zoom is read whether or not the head answers, so the failure reply carries it too.
int CHeadControl::HTTPControlZoomPosition(const std::string& address, const std::string& user,
                                          BOOL consoleChannel, std::string& reply) {
    std::string group;
    if (!FindSession(user, address, consoleChannel, "console", group)) {
        reply = kIllegal;
        return 2;
    }
    Touch(user, address, consoleChannel);
    double pan = 0;
    double tilt = 0;
    const bool ready = m_window.GetHeadState() == 1 && m_window.GetHeadDegrees(pan, tilt);
    const int zoom = Truncate(m_window.GetZoom());
    if (!ready) {
        reply = std::string(kNoHead) + "XPos=0&YPos=0&ZPos=" + std::to_string(zoom) + "&";
        return 2;
    }
    reply = Pair("XPos", Truncate(pan, -32768, 32767)) + Pair("YPos", Truncate(tilt, -32768, 32767)) +
            Pair("ZPos", zoom) + "&SUCC=TRUE";
    return 1;
}

// Clicks the video at x, y as parsed, without degree conversion; after "H"/"H" that is 0, 0.
int CHeadControl::HTTPControlTracking(const std::string& address, const std::string& user,
                                      BOOL consoleChannel, int x, int y, std::string& reply) {
    std::string group;
    if (!FindSession(user, address, consoleChannel, "", group)) {
        reply = kIllegal;
        return 2;
    }
    if (group != "admin" && group != "track") {
        reply = kNoPrivilege;
        return 2;
    }
    Touch(user, address, consoleChannel);
    if (m_window.IsVideoReady())
        m_window.ClickVideo(x, y);
    reply = "SUCC=TRUE";
    return 1;
}

// One step per 120 units of delta, divided by 10 with control: 240 gives 2, or 0.2 with control.
void CHeadControl::MouseWheelZoom(int delta, bool control) {
    if (!m_window.IsVideoReady())
        return;
    float steps = static_cast<float>(delta / 120.0);
    if (control)
        steps /= 10.0f;
    // After a reset at 100, the next six events are discarded. The seventh brings the count to 8,
    // applies its steps and releases the latch.
    if (m_wheelLatched) {
        if (++m_wheelCount >= 8) {
            m_window.ZoomSteps(steps);
            m_wheelLatched = false;
        }
        return;
    }
    const double current = m_window.GetZoom();
    const double target = current + m_window.GetZoomStep() * steps;
    // A step that reaches or crosses 100 snaps to 100 instead. From 90 with step 10 and 2 steps,
    // the target 110 resets. Starting exactly at 100 never latches.
    if ((current < 100 && target >= 100) || (current > 100 && target <= 100)) {
        m_wheelLatched = true;
        m_wheelCount = 1;
        m_window.ResetZoom();
    } else {
        m_window.ZoomSteps(steps);
    }
}

namespace {

// The text before the next ":" (the rest stays), or all of it (then emptied).
std::string TakeNext(std::string& text) {
    // "3:7:9" gives "3" and leaves "7:9". "9" gives "9" and leaves "". "a::b" yields an empty part
    // in the middle.
    const std::size_t colon = text.find(':');
    std::string part;
    if (colon == std::string::npos) {
        part.swap(text);
    } else {
        part = text.substr(0, colon);
        text.erase(0, colon + 1);
    }
    return part;
}

} // namespace

// Returns -1 on a failed session and 1 otherwise, and does not touch the session. Each entry is
// 0x01 name 0x01 pan 0x01 tilt, with home first.
int CHeadControl::HTTPViewpointList(const std::string& user, const std::string& address, BOOL consoleChannel,
                                    std::string& reply) {
    std::string group;
    if (!FindSession(user, address, consoleChannel, "console", group)) {
        reply = kIllegal;
        return -1;
    }
    constexpr char kMark = '\x01';
    constexpr std::size_t kEntryMax = 255; // an entry's buffer holds 256 bytes with its end
    reply = "SUCC=TRUE&";
    m_window.RefillPresets();
    std::string homePan;
    std::string homeTilt;
    m_window.GetHomeDegrees(homePan, homeTilt);
    reply += std::string(1, kMark) + "Tiltrax Home" + kMark + homePan + kMark + homeTilt;
    std::string positions = m_window.GetTourPositions();
    std::string names = m_window.GetTourNames();
    // Positions and names pair up by order. Once names run out, the ordinal is used, and it counts
    // skipped positions too.
    for (int ordinal = 1; !positions.empty(); ++ordinal) {
        const int index = AtoiSigned(TakeNext(positions));
        const bool named = !names.empty();
        std::string name = named ? TakeNext(names) : std::to_string(ordinal);
        int pan = 0;
        int tilt = 0;
        // The name was already taken, so a missing preset does not shift the later names.
        if (!m_window.GetPreset(index, pan, tilt))
            continue; // no such preset: no entry
        const std::string degrees =
            std::string(1, kMark) + std::to_string(pan) + kMark + std::to_string(tilt);
        // Keeps mark, name and degrees within 255 bytes. With degrees "\x01-120\x0145" (9 bytes),
        // a name is cut to 255 − 1 − 9 = 245 bytes.
        if (1 + name.size() + degrees.size() > kEntryMax)
            name.resize(kEntryMax - 1 - degrees.size());
        reply += kMark + name + degrees;
    }
    return 1;
}
