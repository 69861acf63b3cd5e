#include "remote/FtpCommands.h"

#include "common/Helpers.h"
#include "remote/FtpCommandWindow.h"
#include "webserver/PHPRequestSocket.h"

#include <algorithm>

namespace {

// The next field: the text up to the next 0x01. A last field that comes without its 0x01 reads as
// empty, as every field of the command socket does.
std::string Field(CPHPRequestSocket& socket) {
    std::string field;
    socket.GetField(field);
    return field;
}

// 0 to 9 from the field's decimal text; -1 for anything else.
int HostIndex(const std::string& text) {
    const std::string trimmed = TrimBlanks(text);
    if (trimmed.size() != 1 || trimmed[0] < '0' || trimmed[0] > '9')
        return -1;
    return trimmed[0] - '0';
}

} // namespace

bool CFtpCommands::Handle(const PHPCommand& command, CPHPRequestSocket& socket) {
    const std::string entry = command.entry;
    if (entry != "Gi" && entry != "Si")
        return false;
    const BOOL console = socket.IsConsoleChannel();
    const std::string user = TrimBlanks(Field(socket));
    const std::string address = TrimBlanks(Field(socket));
    const int index = HostIndex(Field(socket));
    if (entry == "Gi") {
        std::string reply;
        const BOOL ok = index >= 0 && m_window.PHPGetFtpServer(user, address, console, index, reply);
        socket.GetText() = ok ? "Succ=TRUE" + reply + "\n" : "Succ=FALSE\n";
        return true;
    }
    FtpServerValues v;
    for (std::string* field :
         {&v.server, &v.port, &v.username, &v.password, &v.iFilename, &v.iRDir, &v.iInterval, &v.uploadfull,
          &v.uploadimage, &v.hFilename, &v.hRDir, &v.uploadhtmlNow, &v.uploadhtmlOnlyIfIPChanged, &v.iRHttp,
          &v.hRHttp, &v.vURL, &v.cURL, &v.passiveFTP})
        *field = Field(socket);
    const BOOL ok = index >= 0 && m_window.PHPSetFtpServer(user, address, console, index, v);
    std::fill(v.password.begin(), v.password.end(), '\0');
    socket.GetText() = ok ? "Succ=TRUE\n" : "Succ=FALSE\n";
    return true;
}
