/*
 * Implements the panel's requests to one camera host, all through one CHttp_Client. SetAddress
 * decides whether the address is a direct host or a remote-access address. LookupAddress turns a
 * remote-access address into a host through the service read from the registry. The login calls
 * fill m_userId, m_session and m_group, which GetFrame, SendControl, ControlBody and GetViewpoints
 * then send as they stand, so a login comes first. Fetch is the shared path for host requests: it
 * maps the client's outcome onto the result codes, and each caller then reads named values out of
 * the zero-terminated body with GetReplyValue.
 */
#include "panel/Talk2Vrel.h"

#include "common/Buffer.h"
#include "common/Helpers.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kMakerKey = "Software\\Corvanta\\Gridvue\\Maker";

// Only ASCII 'A'..'Z' are shifted down by 32, byte by byte, so the result does not depend on the
// locale and every other byte passes unchanged.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The text is built in a 2048-byte buffer by snprintf, so a longer result is truncated to 2047
// characters rather than overrunning; the auto parameters make this a function template.
std::string Format(const char* format, auto... values) {
    char text[2048];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A body that starts as a JPEG (FF D8) but does not end with its end marker (FF D9; line ends or
// zero bytes after it are a host's padding, which decoders pass over).
bool CutJpeg(const char* body, int length) {
    const auto byte = [body](int i) { return static_cast<unsigned char>(body[i]); };
    if (length < 2 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    // Example: FF D8 .. FF D9 0D 0A (length 10) strips the two line-end bytes to end 8, finds FF
    // D9 at 6 and 7, and returns false; FF D8 .. 12 34 returns true.
    int end = length;
    // The end > 2 bound keeps the start marker from ever being stripped.
    while (end > 2 && (byte(end - 1) == '\r' || byte(end - 1) == '\n' || byte(end - 1) == 0))
        --end;
    // An end under 4 leaves no room for both markers, so the body counts as cut.
    return end < 4 || byte(end - 2) != 0xFF || byte(end - 1) != 0xD9;
}

} // namespace

RemoteAccessService RemoteAccessEndpoint() {
    RemoteAccessService service;
    platform::CRegKey key;
    DWORD type = 0;
    std::string data;
    // A key that will not open, a missing value or a value that is not REG_SZ leaves the default,
    // an empty host and port 80, which SetAddress treats as no service.
    if (key.Open(HKEY_LOCAL_MACHINE, kMakerKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryValue("RemoteAccessHost", type, data) != ERROR_SUCCESS || type != REG_SZ)
        return service;
    // "host" or "host:port", a port outside 1..65535 giving 80, as the directory host is read.
    std::string text = data.substr(0, data.find('\0'));
    // The last colon splits: "cam:8080" gives host "cam", port 8080; "cam:99999" and "cam:" give
    // port 80; with no colon the port stays 80.
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        text.resize(colon);
        // At most five digits and no sign keep atoi well inside int before the range check.
        const bool number = !digits.empty() && digits.size() <= 5 &&
                            digits.find_first_not_of("0123456789") == std::string::npos;
        const int port = number ? std::atoi(digits.c_str()) : 0;
        service.port = port >= 1 && port <= 65535 ? port : 80;
    }
    // Lowered here so SetAddress's substring match against a lowered address ignores case.
    service.host = Lower(text);
    return service;
}

// The service is read once per object; SetRemoteAccessService can replace it later.
CTalk2Vrel::CTalk2Vrel() : m_service(RemoteAccessEndpoint()) {}

CTalk2Vrel::~CTalk2Vrel() = default;

void CTalk2Vrel::SetAddress(const std::string& address, int port) {
    const std::string lower = Lower(address);
    // An empty service name lies in no address.
    if (!m_service.host.empty() && lower.find(m_service.host) != std::string::npos) {
        // The address names the service: it is kept for LookupAddress, and m_host keeps its old
        // value until a lookup fills it.
        m_remoteAccess = lower;
    } else {
        // A direct host: with m_remoteAccess empty, LookupAddress succeeds without a request.
        m_remoteAccess.clear();
        m_host = lower;
    }
    // The port is stored in both cases: for remote access it is sent to check_ip and then also
    // used to reach the host the lookup returns.
    m_port = port;
}

// The body comes from GetBody on the client's reply and is zero-terminated in place, so callers
// may use C string searches on it.
int CTalk2Vrel::Fetch(const std::string& request, char** body, int* bodyLength) {
    int error = 0;
    const int length = m_http.Request(m_host, m_port, request, &error);
    // Checked before the plain zero-length case so an oversized reply reports 0 with bodyLength 0,
    // not -1.
    if (length == 0 && error == CHttp_Client::kErrorTooLong) {
        // The host answered, with more than any reply may hold: unusable, not absent.
        *bodyLength = 0;
        return 0;
    }
    // Cut short is told apart for GetFrame; every other caller tests only for a negative result
    // and so reports it as -1.
    if (length == 0 && error == CHttp_Client::kErrorCutShort)
        return kFrameCutShort;
    if (length == 0)
        return -1;
    *body = CHttp_Client::GetBody(m_http.GetReply(), length, bodyLength);
    (*body)[*bodyLength] = '\0';
    return 1;
}

int CTalk2Vrel::LookupAddress(std::string& host, std::string& error) {
    // No remote-access address: 1, with host and error untouched.
    if (m_remoteAccess.empty())
        return 1;
    std::string address = m_remoteAccess;
    // Trailing separators are dropped first, so "svc/acct/" yields the account "acct" rather than
    // an empty one.
    while (!address.empty() && (address.back() == '\\' || address.back() == '/'))
        address.pop_back();
    // The last '/' is used; a backslash is used only when the address has no '/' at all.
    std::size_t cut = address.rfind('/');
    if (cut == std::string::npos)
        cut = address.rfind('\\');
    // No separator at all: 0, with host and error untouched.
    if (cut == std::string::npos)
        return 0;
    const std::string account = address.substr(cut + 1);
    int code = 0;
    // Sent to the service's host and port, not m_host; the port in the query is the one SetAddress
    // stored.
    const int length = m_http.Get(m_service.host, m_service.port,
                                  Format("/check_ip.php?user_id=%s&port=%d", account.c_str(), m_port), &code);
    // LookupAddress has no -1: no reply and an empty body both give 0, which the logins turn into
    // -2.
    if (length == 0)
        return 0;
    int bodyLength = 0;
    char* body = CHttp_Client::GetBody(m_http.GetReply(), length, &bodyLength);
    if (bodyLength == 0)
        return 0;
    // The body is handed to CBuffer and read back by name.
    CBuffer pairs;
    pairs.Append(std::string(body, static_cast<std::size_t>(bodyLength)));
    std::string value;
    int result = 0;
    // The result is 1 only for exactly "success".
    if (pairs.GetValue("result", value) && value == "success")
        result = 1;
    // ip and error_message are copied whenever present, so host and error can change even when the
    // result is 0.
    if (pairs.GetValue("ip", value))
        host = value;
    if (pairs.GetValue("error_message", value))
        error = value;
    return result;
}

// value must hold kMd5VarSize bytes. The two key names are tried in order and the first found
// wins; an answer with neither key gives 0.
int CTalk2Vrel::GetMd5Var(char* value) {
    char* body = nullptr;
    int bodyLength = 0;
    if (Fetch(CHttp_Client::GetRequestText("/applet/applet/appletlogin.md5var.html"), &body, &bodyLength) < 0)
        return -1;
    // Reached both for an empty body and for an oversized reply.
    if (bodyLength == 0)
        return 0;
    if (GetReplyValue(body, "lumivue_md5var=", value, kMd5VarSize) ||
        GetReplyValue(body, "skeyra_md5var=", value, kMd5VarSize))
        return 1;
    return 0;
}

int CTalk2Vrel::ReadCredentials(const char* body) {
    // The && chain short-circuits: a later field is read only when the ones before it were found,
    // so a failure can leave the earlier fields already overwritten; the result is 1 only when all
    // three are found.
    return GetReplyValue(body, "userID=", m_userId, sizeof m_userId) &&
           GetReplyValue(body, "session=", m_session, sizeof m_session) &&
           GetReplyValue(body, "Group=", m_group, sizeof m_group);
}

int CTalk2Vrel::GuestLogin() {
    // The lookup comes first so that Fetch goes to the looked-up host. Guest login leaves m_admin
    // and m_track as they were.
    if (!LookupAddress(m_host, m_errorMessage))
        return -2;
    char* body = nullptr;
    int bodyLength = 0;
    if (Fetch(CHttp_Client::GetRequestText("/applet/applet/appletlogin.login.something"), &body,
              &bodyLength) < 0)
        return -1;
    if (bodyLength == 0)
        return 0;
    return ReadCredentials(body) ? 1 : 0;
}

// The digest is md5hex(md5hex(user:password) + ":" + md5hex(password=nonce)), so the host's nonce
// binds it to this one login.
std::string CTalk2Vrel::LoginForm(const std::string& md5var) const {
    const std::string a = Md5HexDigest(m_userName + ":" + m_password);
    const std::string b = Md5HexDigest(m_password + "=" + md5var);
    const std::string digest = Md5HexDigest(a + ":" + b);
    return "whichbutton=RemoteControl&userID=" + m_userName + "&password=" + digest + "&filler=1";
}

int CTalk2Vrel::Login() {
    if (!LookupAddress(m_host, m_errorMessage))
        return -2;
    char md5var[kMd5VarSize] = {};
    // Any result but 1 gives -1 here, including an answered reply without the nonce.
    if (GetMd5Var(md5var) != 1)
        return -1;
    char* body = nullptr;
    int bodyLength = 0;
    if (Fetch(CHttp_Client::PostRequestText("/login.php3", LoginForm(md5var)), &body, &bodyLength) < 0)
        return -1;
    if (bodyLength == 0 || !ReadCredentials(body))
        return 0;
    // The rights are reset first so a previous login's group does not linger.
    m_admin = 0;
    m_track = 0;
    // Substring matches: "admin" grants both rights; a group "admin,track" or "trackers" sets
    // m_track.
    if (std::strstr(m_group, "admin"))
        m_admin = m_track = 1;
    if (std::strstr(m_group, "track"))
        m_track = 1;
    return 1;
}

int CTalk2Vrel::GetStatus(int* talkToMe, int* talkButton, bool voiceEnabled) {
    char* body = nullptr;
    int bodyLength = 0;
    const std::string path = "/image/video/skeyravideo/appletvideo.fru?userID=" + m_userName +
                             "&voip_enabled=" + (voiceEnabled ? "True" : "False");
    if (Fetch(CHttp_Client::GetRequestText(path), &body, &bodyLength) < 0)
        return -1;
    if (bodyLength == 0)
        return 0;
    // Each key is required in this order; a missing one returns 0 with the members before it
    // already updated.
    char value[256];
    if (!GetReplyValue(body, "enable=", value, sizeof value))
        return 0;
    // Anything but exactly "no" counts as on, including an empty value.
    m_enabled = std::strcmp(value, "no") != 0;
    if (!GetReplyValue(body, "talk=", value, sizeof value))
        return 0;
    m_talk = std::strcmp(value, "no") != 0;
    if (!GetReplyValue(body, "FrameRate=", value, sizeof value))
        return 0;
    // atoi gives 0 for a value that is not a number.
    m_frameRate = std::atoi(value);
    if (!GetReplyValue(body, "users=", value, sizeof value))
        return 0;
    m_users = std::atoi(value);
    if (!GetReplyValue(body, "timeout=", value, sizeof value))
        return 0;
    m_timeout = std::atoi(value);
    if (!GetReplyValue(body, "tracking=", value, sizeof value))
        return 0;
    // The checks run motion, color, off, so a later match overrides an earlier one ("color motion"
    // gives 1); a value with none of the three keeps the previous mode.
    if (std::strstr(value, "motion"))
        m_trackingMode = 2;
    if (std::strstr(value, "color"))
        m_trackingMode = 1;
    if (std::strstr(value, "off"))
        m_trackingMode = 0;
    // Both pointers are needed. The two keys are optional and default to 0; "disabled" wins over
    // "start", and "initiate" over "terminate".
    if (talkToMe && talkButton) {
        *talkToMe = 0;
        *talkButton = 0;
        if (GetReplyValue(body, "talk_to_me=", value, sizeof value))
            *talkToMe = std::strstr(value, "initiate") ? 1 : std::strstr(value, "terminate") ? -1 : 0;
        if (GetReplyValue(body, "talk_button_action=", value, sizeof value))
            *talkButton = std::strstr(value, "disabled") ? -1 : std::strstr(value, "start") ? 1 : 0;
    }
    return 1;
}

int CTalk2Vrel::GetFrame(char* destination, int capacity, std::mutex& lock) {
    char* body = nullptr;
    int bodyLength = 0;
    const std::string path = std::string("/image/video/skeyravideo/appletvideo.jpg?userID=") + m_userId +
                             "&session=" + m_session + "&ver=3.0";
    const int fetched = Fetch(CHttp_Client::GetRequestText(path), &body, &bodyLength);
    // Passed on before the generic negative check, which would turn it into -1.
    if (fetched == kFrameCutShort)
        return kFrameCutShort;
    if (fetched < 0)
        return -1;
    // A JPEG without its end marker was cut short (a host that sends no length and closes early):
    // never half a picture passed on as a whole one.
    if (CutJpeg(body, bodyLength))
        return kFrameCutShort;
    // Every rejection happens before the lock, so the lock is held only for the copy, and
    // destination keeps the previous frame.
    if (bodyLength == 0 || !destination || bodyLength > capacity)
        return 0;
    // Readers of destination that take the same mutex never see a half-copied frame.
    std::lock_guard guard(lock);
    std::memcpy(destination, body, static_cast<std::size_t>(bodyLength));
    return bodyLength;
}

std::string CTalk2Vrel::ControlBody(int x, int y, int zoom, int step, int kind, bool pixelFlag) const {
    const char* id = m_userId;
    // The query and tracking requests carry zeroed positions and zoom 100.
    const std::string fixed = std::string("XPos=0&YPos=0&ZPos=100&UserID=") + id;
    switch (kind) {
    // Example, kPan with x 5, zoom 100, step 2 and id "u1":
    // "XPos=5&YPos=0&ZPos=100&UserID=u1&RequestType=move&StepSize=2&WhereIsTheFunctions=unknown".
    case kHome:
        return Format(
            "XPos=H&YPos=H&&ZPos=%d&UserID=%s&RequestType=move&StepSize=%d&WhereIsTheFunctions=unknown", zoom,
            id, step);
    case kPan:
        return Format(
            "XPos=%d&YPos=0&ZPos=%d&UserID=%s&RequestType=move&StepSize=%d&WhereIsTheFunctions=unknown", x,
            zoom, id, step);
    case kTilt:
        return Format(
            "XPos=0&YPos=%d&ZPos=%d&UserID=%s&RequestType=move&StepSize=%d&WhereIsTheFunctions=unknown", y,
            zoom, id, step);
    case kZoom:
        return Format(
            "XPos=0&YPos=0&ZPos=%d&UserID=%s&RequestType=move&StepSize=%d&WhereIsTheFunctions=unknown", zoom,
            id, step);
    case kPositionQuery:
        return fixed + "&RequestType=zoompos&StepSize=1&WhereIsTheFunctions=unknown";
    case kMoveByPixels:
        // pixelFlag picks which PixelMove value is appended.
        return Format("XPos=%d&YPos=%d&ZPos=%d&UserID=%s&RequestType=move&StepSize=%d&WhereIsTheFunctions="
                      "unknown",
                      x, y, zoom, id, step) +
               (pixelFlag ? "&PixelMove=true" : "&PixelMove=Absolute");
    case kTrackingPoint:
        return Format(
            "XPos=%d&YPos=%d&ZPos=%d&UserID=%s&RequestType=tracking&StepSize=%d&WhereIsTheFunctions="
            "unknown&PixelMove=true",
            x, y, zoom, id, step);
    case kTrackingOff:
        return fixed + "&RequestType=track&StepSize=off&WhereIsTheFunctions=unknown";
    case kColorTracking:
        return fixed + "&RequestType=track&StepSize=color&WhereIsTheFunctions=unknown";
    case kMotionTracking:
        return fixed + "&RequestType=track&StepSize=motion&WhereIsTheFunctions=unknown";
    default:
        // An unknown kind gives an empty body, which SendControl still posts.
        return {};
    }
}

int CTalk2Vrel::SendControl(int x, int y, int zoom, int step, int kind, ControlReply& reply, bool pixelFlag) {
    char* body = nullptr;
    int bodyLength = 0;
    const std::string request = CHttp_Client::PostRequestText("/RemoteProcessN.skeyracontrol",
                                                              ControlBody(x, y, zoom, step, kind, pixelFlag));
    if (Fetch(request, &body, &bodyLength) < 0)
        return -1;
    if (bodyLength == 0)
        return 0;
    // Tracking requests succeed on any non-empty answer; their reply is not parsed.
    if (kind == kTrackingPoint || kind == kTrackingOff || kind == kColorTracking || kind == kMotionTracking)
        return 1;
    if (std::strstr(body, "ILLEGAL"))
        return 0;
    // Set before parsing, so it holds even when the values below fail.
    reply.headMissing = std::strstr(body, "NOTILTRAX") ? 1 : 0;
    int values[3] = {};
    const char* at = body;
    for (int& value : values) {
        // Each value follows ",'" and ends at the next quote: the body "pos,'120','-30','100'"
        // gives x 120, y -30 and zoom 100.
        const char* open = std::strstr(at, ",'");
        if (!open)
            return 0;
        open += 2;
        const char* close = std::strchr(open, '\'');
        // Each value holds at most 7 characters; a longer one is as unusable as a missing one.
        if (!close || close == open || close - open > 7)
            return 0;
        value = std::atoi(std::string(open, close).c_str());
        at = close + 1;
    }
    // reply's position fields are written only when all three values parsed.
    reply.x = values[0];
    reply.y = values[1];
    reply.zoom = values[2];
    return 1;
}

int CTalk2Vrel::GetViewpoints(std::vector<CViewPoint>& list) {
    int error = 0;
    // Uses Get directly rather than Fetch so the status line can be checked for a 404.
    const int length = m_http.Get(
        m_host, m_port, std::string("image/video/skeyravideo/viewpoints.lst?userID=") + m_userId, &error);
    if (length == 0)
        return error == CHttp_Client::kErrorTooLong ? 0 : -1;
    char* reply = m_http.GetReply();
    // A missing list: 0, with list untouched.
    if (std::strstr(reply, "HTTP/1.0 404 Not Found"))
        return 0;
    int bodyLength = 0;
    char* body = CHttp_Client::GetBody(reply, length, &bodyLength);
    if (bodyLength == 0)
        return 0;
    body[bodyLength] = '\0';
    const std::string text(body, static_cast<std::size_t>(bodyLength));
    // list is cleared only after the success marker is found, so a failed answer keeps the old
    // entries.
    if (text.find("SUCC=TRUE") == std::string::npos)
        return 0;
    list.clear();
    // Text before "Tiltrax Home" is skipped; when it is absent the list stays empty and the result
    // is still 1.
    std::size_t at = text.find("Tiltrax Home");
    while (at != std::string::npos && at < text.size() && list.size() < kMaxViewpoints) {
        // Records are name, pan, tilt separated by byte 0x01, with the last tilt running to the
        // end of the text. Example: "Tiltrax Home",01,"0",01,"0",01,"Door",01,"45",01,"-10" gives
        // (Tiltrax Home, 0, 0) and (Door, 45, -10).
        const std::size_t nameEnd = text.find('\x01', at);
        // A name or pan without its separator ends the list there, as does reaching kMaxViewpoints
        // (1024).
        if (nameEnd == std::string::npos)
            break;
        const std::size_t panEnd = text.find('\x01', nameEnd + 1);
        if (panEnd == std::string::npos)
            break;
        std::size_t tiltEnd = text.find('\x01', panEnd + 1);
        if (tiltEnd == std::string::npos)
            tiltEnd = text.size();
        CViewPoint point;
        point.name = text.substr(at, nameEnd - at);
        point.pan = std::atoi(text.substr(nameEnd + 1, panEnd - nameEnd - 1).c_str());
        point.tilt = std::atoi(text.substr(panEnd + 1, tiltEnd - panEnd - 1).c_str());
        list.push_back(point);
        at = tiltEnd + 1;
    }
    return 1;
}
