#pragma once
// What the FTP publishing codes "Gi" and "Si" need of the camera's main window: reading and writing
// one publishing host's settings with the common steps of a remote request. The main window
// implements it; all calls come on the UI thread.

#include "platform/WinTypes.h"

#include <string>

// The values of an "Si" request after user, address and host index, in their order.
struct FtpServerValues {
    std::string server, port, username, password, iFilename, iRDir, iInterval, uploadfull, uploadimage,
        hFilename, hRDir, uploadhtmlNow, uploadhtmlOnlyIfIPChanged, iRHttp, hRHttp, vURL, cURL, passiveFTP;
};

class IFtpCommandWindow {
public:
    virtual ~IFtpCommandWindow() = default;
    // "Gi": the host's pairs (without "Succ=TRUE" and the line end); FALSE on any failure.
    virtual BOOL PHPGetFtpServer(const std::string& user, const std::string& address, BOOL console, int index,
                                 std::string& reply) = 0;
    // "Si": stores the host's values and sets the host up again; FALSE (nothing stored) on failure.
    virtual BOOL PHPSetFtpServer(const std::string& user, const std::string& address, BOOL console, int index,
                                 const FtpServerValues& values) = 0;
};
