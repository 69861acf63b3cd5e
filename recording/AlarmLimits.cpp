/*
 * Builds the alarm limits from their defaults, replacing each with its environment variable when
 * that variable holds a usable number.
 */
#include "recording/AlarmLimits.h"

#include <cstdlib>
#include <string>

namespace {

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text must parse and fall between 1 and 99999999: "8025" gives 8025, while "25x",
    // "0" or "-1" keep the default.
    return (*end == 0 && value > 0 && value < 100000000) ? static_cast<int>(value) : fallback;
}

} // namespace

AlarmLimits CurrentAlarmLimits() {
    AlarmLimits limits;
    limits.smtpPort = FromEnvironment("CORVANTA_SMTP_PORT", limits.smtpPort);
    limits.ftpPort = FromEnvironment("CORVANTA_FTP_PORT", limits.ftpPort);
    limits.connectMs = FromEnvironment("CORVANTA_ALARM_CONNECT_MS", limits.connectMs);
    limits.replyMs = FromEnvironment("CORVANTA_ALARM_REPLY_MS", limits.replyMs);
    return limits;
}
