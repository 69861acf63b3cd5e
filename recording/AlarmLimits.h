#pragma once
// Ports and time limits of the alarm senders (mail and FTP). The ports are the services' own; the
// tests point them at their fixtures and shorten the limits through the environment:
// CORVANTA_SMTP_PORT, CORVANTA_FTP_PORT, CORVANTA_ALARM_CONNECT_MS, CORVANTA_ALARM_REPLY_MS.

struct AlarmLimits {
    int smtpPort = 25;
    int ftpPort = 21;
    // A connection that is not made in this time fails.
    int connectMs = 10000;
    // Each send and each reply of a conversation; an FTP transfer slower than 1 byte/s for this long
    // ends too. Without limits a hung server keeps an alarm's busy flag, and every later alarm of its
    // kind is dropped.
    int replyMs = 60000;
};

AlarmLimits CurrentAlarmLimits();
