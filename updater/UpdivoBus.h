#pragma once
// The update checker on the session bus: its names and the few bus calls it makes.
//
// The COM class is the object kObjectPath with the interface kInterface at the service name
// kServiceName (one owner: a server process, or a tray that came first). The tray window is the
// object kTrayPath with kTrayInterface at kTrayName, which only a running tray owns: owning that name
// is the single-instance claim. The tray takes calls only from the service name's owner.
//
// Waits: every call to the bus itself waits at most kBusTimeoutMs.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace updivo {

inline constexpr const char* kServiceName = "com.corvanta.Updivo";
inline constexpr const char* kObjectPath = "/Updivo";
inline constexpr const char* kInterface = "com.corvanta.Updivo.IUpdivo";
inline constexpr const char* kTrayName = "com.corvanta.Updivo.Tray";
inline constexpr const char* kTrayPath = "/Tray";
inline constexpr const char* kTrayInterface = "com.corvanta.Updivo.Tray";
// The connection of a process that serves the COM class (QDBusConnection::connectToBus name).
inline constexpr const char* kServiceConnection = "updivo-service";

inline constexpr int kBusTimeoutMs = 5000;
// The hand-over of a reply to the tray.
inline constexpr int kHandOverTimeoutMs = 5000;

// The unique name of the name's owner, "" when it has none (or the bus did not answer).
QString NameOwner(const QDBusConnection& bus, const QString& name);
// Asks for the name without queueing; true when this connection now owns it.
bool ClaimName(const QDBusConnection& bus, const QString& name);
void ReleaseName(const QDBusConnection& bus, const QString& name);
// Whether the unique name is still on the bus.
bool IsOnBus(const QDBusConnection& bus, const QString& uniqueName);

// Error replies.
QDBusMessage InvalidArgs(const QDBusMessage& call, const QString& text);
QDBusMessage AccessDenied(const QDBusMessage& call, const QString& text);
QDBusMessage UnknownMethod(const QDBusMessage& call);

} // namespace updivo
