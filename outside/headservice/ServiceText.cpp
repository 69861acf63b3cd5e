/*
 * Parses and formats the protocol texts without any shared state. Requests are split at fixed
 * markers, and numbers go through std::from_chars and std::to_chars, which ignore the process
 * locale. Log fields are escaped so that each line keeps its columns.
 */
#include "outside/headservice/ServiceText.h"

#include <charconv>
#include <cmath>

namespace headservice {

// Example: "prefix=P&command=move_to&param=1,2" gives "P", "move_to" and "1,2". The command marker
// is the first one in the whole text, so the prefix cannot contain "&command=". On failure the
// request is left untouched.
bool ParseRequest(std::string_view text, Request& request) {
    constexpr std::string_view kPrefix = "prefix=", kCommand = "&command=", kParam = "&param=";
    if (text.substr(0, kPrefix.size()) != kPrefix)
        return false;
    auto command = text.find(kCommand);
    if (command == std::string_view::npos)
        return false;
    auto param = text.find(kParam, command + kCommand.size());
    if (param == std::string_view::npos)
        return false;
    request.prefix = std::string(text.substr(kPrefix.size(), command - kPrefix.size()));
    request.command = std::string(text.substr(command + kCommand.size(), param - command - kCommand.size()));
    request.param = std::string(text.substr(param + kParam.size()));
    return true;
}

// Example: "1,2device_handle=3" leaves "1,2" with handle 3, while "x&device_handle=3" returns
// false with param unchanged. Only the last key counts, and the text after it must be a whole
// integer.
bool SplitGluedDeviceHandle(std::string& param, int& handle) {
    constexpr std::string_view kKey = "device_handle=";
    auto at = param.rfind(kKey);
    if (at == std::string::npos || (at > 0 && param[at - 1] == '&'))
        return false;
    if (!ParseInteger(std::string_view(param).substr(at + kKey.size()), handle))
        return false;
    param.erase(at);
    return true;
}

std::string FormatDecimal(double value) {
    char text[64];
    // Example: 1.5 gives "1.500000". A value whose fixed form does not fit in 64 characters, such
    // as 1e70, gives "0.000000".
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(text, end) : std::string("0.000000");
}

bool ParseDecimal(std::string_view text, double& value) {
    // std::from_chars does not accept a leading '+', so one is dropped here, while '-' stays. A
    // lone "+" ends up empty and fails, and infinities and NaN fail isfinite.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

bool ParseInteger(std::string_view text, int& value) {
    // A leading '+' is not accepted here, so "+5" fails, as do values out of int range and any
    // trailing text.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string EscapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        // Backslash is doubled so that an escaped "\t" cannot be mistaken for an original
        // backslash followed by 't'.
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace headservice
