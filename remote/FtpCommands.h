#pragma once
// CFtpCommands: the command-socket wrappers of the FTP publishing codes "Gi" (read one host's
// settings) and "Si" (write them). They read the request's fields and answer "Succ=TRUE" with the
// pairs and a line end, or "Succ=FALSE\n". A host index is decimal text; anything that is not a
// number of 0 to 9 fails. The password of "Si" is handed on and never kept, logged or echoed here.
// UI thread only.

#include "webserver/PHPCommandHandlers.h"

class CPHPRequestSocket;
class IFtpCommandWindow;

class CFtpCommands {
public:
    explicit CFtpCommands(IFtpCommandWindow& window) : m_window(window) {}

    bool Handle(const PHPCommand& command, CPHPRequestSocket& socket);

private:
    IFtpCommandWindow& m_window;
};
