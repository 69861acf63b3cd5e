/*
 * Maps the server's string ids to their texts: status lines, start-up error messages
 * (printf-style, filled with the server's name and port), default documents, extension lists with
 * entries separated by line feeds, the date format and the server name. LoadHttpString is the only
 * way in, and callers split the lists and fill the placeholders themselves.
 */
#include "webserver/HttpStrings.h"

#include <map>

std::string LoadHttpString(int id) {
    // Built once, on the first call, and shared by every later call. The keys are the HttpString
    // ids, not status codes, so a caller must pass kNotFound: there is no entry under 404.
    static const std::map<int, std::string> table = {
        {HttpString::kOk, "200 OK"},
        {HttpString::kRedirect, "302 Redirection"},
        {HttpString::kNotModified, "304 Not Modified"},
        {HttpString::kBadRequest, "400 Bad Request"},
        {HttpString::kNotFound, "404 Not Found"},
        {HttpString::kForbidden, "403 Forbidden"},
        {HttpString::kServerError, "500 Internal Server Error"},
        {HttpString::kNotImplemented, "501 Not Implemented"},
        {HttpString::kUnavailable, "503 Service Unavailable"},
        {HttpString::kCantStartServer, "Can't start server!"},
        {HttpString::kPortInUse,
         "%s: Port %d is already in use!\n\nMake sure there are no other applications running "
         "that are already bound to that port."},
        {HttpString::kCantListen,
         "Can't listen on port %d!\n\nMake sure the TCP/IP transport is set up correctly "
         "and that no other applications are already listening on that port."},
        {HttpString::kDefaultPages, "index.php3"},
        {HttpString::kDefaultPrograms, "default.exe\ndefault.bat"},
        {HttpString::kProgramExtensions, "bat\nexe"},
        {HttpString::kLibraryExtensions, "dll"},
        {HttpString::kPageExtensions, "php3\nphp"},
        {HttpString::kImageExtensions, "skeyraimage"},
        {HttpString::kControlExtensions, "skeyracontrol"},
        {HttpString::kDateFormat, "%a, %d %b %Y %H:%M:%S GMT"},
        {HttpString::kServerName, "Skeyra-HttpSvr/1.0"},
    };
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}
