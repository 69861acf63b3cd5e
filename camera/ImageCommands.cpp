/*
 * Dispatches the command socket's picture and archive codes. Each handler takes its fields from
 * the socket in the order the sender wrote them, with every Field call consuming the next one. It
 * passes them to the main window and overwrites the socket's text with a reply of key=value pairs
 * ending in a newline. HandleImageCommand returns false for a code it does not know, without
 * reading any field.
 */
#include "camera/ImageCommands.h"

#include "camera/TransparentWnd.h"
#include "common/Helpers.h"
#include "webserver/HttpText.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/RequestSocket.h"

#include <cstdio>
#include <vector>

namespace {

std::string Field(CPHPRequestSocket& socket) {
    std::string field;
    socket.GetField(field);
    return field;
}

std::string Trimmed(CPHPRequestSocket& socket) {
    return TrimBlanks(Field(socket));
}

// Compares case-insensitively for ASCII letters only, and is true only when both strings end
// together: "true" matches "TRUE", but "TRUEX" stops with i at 4 while a.size() is 5, so it fails.
bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

std::string Value(const char* key, const std::string& text) {
    std::string value;
    CRequestSocket::GetQueryValue(key, text, value);
    return value;
}

void CmdOI(CTransparentWnd& window, CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    // Six fields that this command does not use are read and dropped, so that the prefix and
    // address come from the eighth and ninth fields.
    for (int i = 0; i < 6; ++i)
        Field(socket);
    const std::string prefix = Field(socket);
    const std::string address = Field(socket);
    std::string reply;
    // The last argument 0 leaves the full-size flag off. The window fills reply with its own
    // key=value text, which the lines below pick apart.
    window.HTTPImageRequest(user, address, socket.IsConsoleChannel(), reply, 0);
    const std::string succ = Value("SUCC=", reply);
    const std::string fileName = Value("Filename=", reply);
    const std::string x = Value("XPos=", reply);
    const std::string y = Value("YPos=", reply);
    const std::string consoleSize = Value("ConsoleSize=", reply);
    const bool ok = EqualsNoCase(succ, "TRUE");
    const bool illegal = EqualsNoCase(succ, "ILLEGAL");
    // A reason is looked up only on a plain failure; ILLEGAL gets the fixed log-in message below
    // instead.
    const std::string reason = !ok && !illegal ? Value("Reason=", reply) : std::string();
    const std::string userId = Value("UserID=", reply);
    const std::string group = Value("Group=", reply);
    const std::string online = Value("OnlineUsers=", reply);
    const std::string z = Value("ZPos=", reply);
    // A file name that already holds "/Remote/" is sent with an empty folder; any other is placed
    // under "/temp/".
    const std::string folder = fileName.find("/Remote/") != std::string::npos ? "" : "/temp/";
    const std::string message = ok ? "" : (illegal ? "You need to log in again" : reason);
    // Only a name of the page's objects stands before the page's calls, never text of the sender's.
    const std::string where = !prefix.empty() && IsScriptPrefix(prefix) ? prefix + "." : "";
    // Sixteen bytes hold any 32-bit int in decimal, with its sign and terminator.
    char size[16];
    std::snprintf(size, sizeof size, "%d", window.MessageBoardFileSize());
    // The reply always starts with Succ=True, even when the image request failed; the real outcome
    // travels in strSucc and strErrMsg.
    socket.GetText() = "Succ=True&strWhereIsTheFunctions=" + where + "&strSucc=" + succ +
                       "&strUserID=" + userId + "&strGroup=" + group + "&strXPos=" + x + "&strYPos=" + y +
                       "&strOnlineUsers=" + online + "&strZPos=" + z + "&strTmp=" + folder +
                       "&strFileName=" + fileName + "&strConsole=" + consoleSize + "&strErrMsg=" + message +
                       "&glnMessageFileSize=" + size + "\n";
}

void CmdTM(CTransparentWnd& window, CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    const std::string name = Field(socket);
    socket.GetText() = window.PHPMessageBoardImage(user, address, socket.IsConsoleChannel(), name)
                           ? "Succ=TRUE\n"
                           : "Succ=FALSE\n";
}

void CmdGetCapture(CTransparentWnd& window, CPHPRequestSocket& socket, bool motion) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    std::string reply;
    const BOOL ok = motion ? window.PHPGetMotionCapture(user, address, socket.IsConsoleChannel(), reply)
                           : window.PHPGetStillnessCapture(user, address, socket.IsConsoleChannel(), reply);
    // The window's reply is appended right after Succ=TRUE with nothing in between, and is dropped
    // on failure.
    socket.GetText() = ok ? "Succ=TRUE" + reply + "\n" : "Succ=FALSE\n";
}

void CmdSA(CTransparentWnd& window, CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    const std::string onOff = Field(socket);
    const std::string interval = Field(socket);
    const std::string limit = Field(socket);
    socket.GetText() =
        window.PHPSetStillnessCapture(user, address, socket.IsConsoleChannel(), onOff, interval, limit)
            ? "Succ=TRUE\n"
            : "Succ=FALSE\n";
}

void CmdsA(CTransparentWnd& window, CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    const std::string onOff = Field(socket);
    const std::string rate = Field(socket);
    const std::string sensitivity = Field(socket);
    const std::string limit = Field(socket);
    socket.GetText() =
        window.PHPSetMotionCapture(user, address, socket.IsConsoleChannel(), onOff, rate, sensitivity, limit)
            ? "Succ=TRUE\n"
            : "Succ=FALSE\n";
}

void CmdGI(CTransparentWnd& window, CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    // Period and end are trimmed, while the last field goes to the window as sent.
    const std::string period = Trimmed(socket);
    const std::string end = Trimmed(socket);
    const std::string last = Field(socket);
    socket.GetText() = window.PHPQueryArchive(user, address, socket.IsConsoleChannel(), period, end, last)
                           ? "Succ=TRUE&surveillanceDir=" + window.StillnessDirectorySetting() + "\n"
                           : "Succ=FALSE\n";
}

} // namespace

// Codes match case-sensitively: "GA" and "SA" get and set stillness capture, while "gA" and "sA"
// do the same for motion capture.
bool HandleImageCommand(CTransparentWnd& window, const PHPCommand& command, CPHPRequestSocket& socket) {
    const std::string entry = command.entry;
    if (entry == "OI")
        CmdOI(window, socket);
    else if (entry == "TM")
        CmdTM(window, socket);
    else if (entry == "GA")
        CmdGetCapture(window, socket, false);
    else if (entry == "gA")
        CmdGetCapture(window, socket, true);
    else if (entry == "SA")
        CmdSA(window, socket);
    else if (entry == "sA")
        CmdsA(window, socket);
    else if (entry == "GI")
        CmdGI(window, socket);
    else
        return false;
    return true;
}
