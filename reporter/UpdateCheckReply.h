#pragma once
// UpdateCheckReply: the update service's answer to a check ("/Vrel/RegisterSoftware/check_updates.php"),
// read as the reporter and the update checker both read it. The body is split into lines at line
// feeds; empty lines are skipped and do not count. In order: the product name; N, the number of
// updates; then N times the version, the installer's URL, L (the description's length in
// characters; 0 ends the reading) and description lines, each appended with a line feed until the
// description holds at least L characters or the reply ends. A carriage return is kept in a line;
// the fields that are trimmed lose it.

#include <string>
#include <string_view>
#include <vector>

struct UpdateCheckReply {
    struct Update {
        std::string version;
        std::string url;
        long long length = 0;
        std::string description;
    };

    std::string product;
    long long count = 0;         // N as the reply states it
    std::vector<Update> updates; // those read, up to the first with L = 0

    static UpdateCheckReply Read(std::string_view body);
};

// The two texts that mean "no result", searched anywhere in a reply body in this order.
inline constexpr std::string_view kRequiredParametersMissing = "required parameters missing";
inline constexpr std::string_view kNoUpdateAvailable = "no update available";

// Result codes of the reporter's one-shot check.
inline constexpr int kUpdateAvailable = 0;
inline constexpr int kUnableToCheck = 1;
inline constexpr int kNoNewUpdates = 2;

// The code for a reply: status 200 and neither marker (an empty body too) is "update available".
int UpdateCheckResult(long status, std::string_view body);

// White space (blanks, tabs, carriage returns) off both ends.
std::string TrimReplyField(std::string_view text);
// The leading decimal digits after leading blanks and tabs, 0 when there are none (saturating).
long long ReplyNumber(std::string_view text);
