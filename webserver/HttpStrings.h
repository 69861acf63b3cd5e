#pragma once
// The server's string table: status lines by their id, the server name, the date format and the
// lists of default documents and page extensions (entries separated by a line feed).

#include <string>

namespace HttpString {
inline constexpr int kOk = 200;
inline constexpr int kRedirect = 302;
inline constexpr int kNotModified = 304;
inline constexpr int kBadRequest = 400;
inline constexpr int kNotFound = 13;
inline constexpr int kForbidden = 33;
inline constexpr int kServerError = 500;
inline constexpr int kNotImplemented = 501;
inline constexpr int kUnavailable = 503;
inline constexpr int kCantStartServer = 14;
inline constexpr int kPortInUse = 16;  // "%s: Port %d is already in use!..." with the server's name and port
inline constexpr int kCantListen = 17; // "Can't listen on port %d!..." with the port
inline constexpr int kDefaultPages = 115;
inline constexpr int kDefaultPrograms = 117;
inline constexpr int kProgramExtensions = 119;
inline constexpr int kLibraryExtensions = 120;
inline constexpr int kPageExtensions = 121;
inline constexpr int kImageExtensions = 131;
inline constexpr int kControlExtensions = 136;
inline constexpr int kDateFormat = 57352;
inline constexpr int kServerName = 57353;
} // namespace HttpString

// The text of a string id; empty when the table has none.
std::string LoadHttpString(int id);
