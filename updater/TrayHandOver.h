#pragma once
// CTrayHandOver: hands a check reply to the tray over the session bus: the tray's UpdateReply(ay)
// at the current owner of the tray's name, called from the connection that owns the service name
// (the tray takes it from no one else). No owner, an error or no answer within 5 s: no tray.
//
// Waits: one bus query (kBusTimeoutMs) and the call itself, at most kHandOverTimeoutMs, looked at
// every few milliseconds so that a stop request ends the wait early. Safe on any thread.

#include "updater/ReplyHandOver.h"

#include <QDBusConnection>

namespace updivo {

class CTrayHandOver : public IReplyHandOver {
public:
    explicit CTrayHandOver(const QDBusConnection& serviceBus) : m_bus(serviceBus) {}

    bool HandOver(const std::string& text, const std::function<bool()>& stopRequested) override;

private:
    QDBusConnection m_bus;
};

} // namespace updivo
