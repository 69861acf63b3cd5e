#pragma once
// The texts of the head service protocol as the service side reads and writes them: requests,
// name=value replies and notifications, and decimal numbers in the C locale whatever the process
// locale is.

#include <string>
#include <string_view>

namespace headservice {

inline constexpr const char* kProtocolTag = "{7D092729-8CA4-44bd-BE27-8CEDF1278522}";
inline constexpr const char* kServiceName = "Corvanta Tiltrax Service";
inline constexpr const char* kMainChannelBase = "TiltraxServiceShare{7D092729-8CA4-44bd-BE27-8CEDF1278522}";
inline constexpr const char* kClientPipeBase =
    "\\\\.\\pipe\\TiltraxServicePipe{7D092729-8CA4-44bd-BE27-8CEDF1278522}";
// The stand-in's own control pipe (tiltrax-service ctl).
inline constexpr const char* kControlPipe = "TiltraxServiceControl";

struct Request {
    std::string prefix;
    std::string command;
    std::string param;
};

// "prefix=P&command=C&param=REST": the command ends at the first "&param=", the parameter is all the
// rest (it may hold "&", "=" and ","). False when either marker is missing.
bool ParseRequest(std::string_view text, Request& request);

// Splits a trailing "device_handle=N" that the client glues to the parameter without a separator
// (a "&" before it belongs to the parameter itself). Returns whether there was one.
bool SplitGluedDeviceHandle(std::string& param, int& handle);

// "%.6f" of the C locale.
std::string FormatDecimal(double value);
// A whole text that is one decimal number (optional sign); false otherwise.
bool ParseDecimal(std::string_view text, double& value);
bool ParseInteger(std::string_view text, int& value);

// For log lines: tab, newline, carriage return and backslash written as \t, \n, \r and \\.
std::string EscapeField(std::string_view text);

} // namespace headservice
