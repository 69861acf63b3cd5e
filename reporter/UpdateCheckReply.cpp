/*
 * Parses the update service's reply line by line through a CTokenizer. Separately, it classifies a
 * reply into a result code by searching for fixed marker texts.
 */
#include "reporter/UpdateCheckReply.h"

#include "reporter/Tokenizer.h"

#include <limits>

std::string TrimReplyField(std::string_view text) {
    const char* space = " \t\r";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

long long ReplyNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long long value = 0;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Saturates instead of overflowing: once value*10+digit would pass the maximum, the
        // maximum is kept. For example, "  42abc" gives 42, and a 30-digit run gives LLONG_MAX.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

UpdateCheckReply UpdateCheckReply::Read(std::string_view body) {
    UpdateCheckReply reply;
    CTokenizer lines(body, "\n");
    std::string line;
    // Next's result is not checked. At the end it leaves line empty, which reads as an empty field
    // or 0.
    lines.Next(line);
    reply.product = TrimReplyField(line);
    lines.Next(line);
    reply.count = ReplyNumber(line);
    // A huge N does not keep the loop going by itself: once lines run out, the length reads as 0
    // and the loop stops.
    for (long long i = 0; i < reply.count; ++i) {
        Update update;
        lines.Next(line);
        update.version = TrimReplyField(line);
        lines.Next(line);
        update.url = TrimReplyField(line);
        lines.Next(line);
        update.length = ReplyNumber(line);
        if (update.length == 0)
            break; // also when the reply ran out of lines
        // Whole lines are appended, so the description can pass L. With L = 10, "hello" and
        // "world" give "hello\nworld\n", 12 characters.
        while (static_cast<long long>(update.description.size()) < update.length && lines.Next(line))
            update.description.append(line).append("\n");
        reply.updates.push_back(std::move(update));
    }
    return reply;
}

int UpdateCheckResult(long status, std::string_view body) {
    if (status != 200)
        return kUnableToCheck;
    // The missing-parameters marker is checked first, so a body with both markers counts as unable
    // to check.
    if (body.find(kRequiredParametersMissing) != std::string_view::npos)
        return kUnableToCheck;
    if (body.find(kNoUpdateAvailable) != std::string_view::npos)
        return kNoNewUpdates;
    return kUpdateAvailable;
}
