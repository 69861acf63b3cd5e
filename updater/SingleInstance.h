#pragma once
// CSingleInstance: at most one tray program runs per session bus. A tray claims the name kTrayName
// on its connection without queueing and keeps it for its life (the bus drops it when the process
// ends, however it ends); a tray that cannot claim it ends with 0 and shows nothing. A server
// process claims nothing here, so it never blocks a tray start. Find answers the tray's unique bus
// name from any process, the one that holds the claim included.
// Waits: each bus call at most kBusTimeoutMs.

#include <QDBusConnection>
#include <QString>

namespace updivo {

class CSingleInstance {
public:
    explicit CSingleInstance(const QDBusConnection& bus) : m_bus(bus) {}
    ~CSingleInstance() { Release(); }
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this process now holds the claim; false when another one does (already running).
    bool Claim();
    void Release();
    bool Held() const { return m_held; }
    // The running tray's unique bus name, "" when none runs.
    QString Find() const;

private:
    QDBusConnection m_bus;
    bool m_held = false;
};

} // namespace updivo
