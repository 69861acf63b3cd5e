/*
 * Wraps the bus daemon's own methods and Qt's error replies. NameOwner and IsOnBus send plain
 * calls to org.freedesktop.DBus and block for at most kBusTimeoutMs. ClaimName and ReleaseName go
 * through the connection's QDBusConnectionInterface. Any failure reads as no owner, not on the
 * bus, or not claimed.
 */
#include "updater/UpdivoBus.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>

namespace updivo {

namespace {

QDBusMessage BusCall(const char* method) {
    return QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", method);
}

} // namespace

QString NameOwner(const QDBusConnection& bus, const QString& name) {
    QDBusMessage call = BusCall("GetNameOwner");
    call << name;
    QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    // GetNameOwner answers with an error for a name without an owner, so that case, a time-out and
    // an empty reply all give "".
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toString();
}

bool ClaimName(const QDBusConnection& bus, const QString& name) {
    // Through the connection's own interface, so the connection knows the name it owns.
    QDBusConnectionInterface* busInterface = bus.interface();
    if (!busInterface)
        return false;
    // The interface object belongs to the connection, so this time-out also holds for later calls
    // through it.
    busInterface->setTimeout(kBusTimeoutMs);
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = busInterface->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // Only ServiceRegistered counts; with DontQueueService a name held elsewhere is refused at
    // once instead of queued.
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

void ReleaseName(const QDBusConnection& bus, const QString& name) {
    if (QDBusConnectionInterface* busInterface = bus.interface()) {
        busInterface->setTimeout(kBusTimeoutMs);
        // The result is ignored.
        busInterface->unregisterService(name);
    }
}

bool IsOnBus(const QDBusConnection& bus, const QString& uniqueName) {
    QDBusMessage call = BusCall("NameHasOwner");
    call << uniqueName;
    QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

QDBusMessage InvalidArgs(const QDBusMessage& call, const QString& text) {
    return call.createErrorReply(QDBusError::InvalidArgs, text);
}

QDBusMessage AccessDenied(const QDBusMessage& call, const QString& text) {
    return call.createErrorReply(QDBusError::AccessDenied, text);
}

QDBusMessage UnknownMethod(const QDBusMessage& call) {
    // For example, "No method Foo in" followed by the interface, which is empty when the call
    // named none.
    return call.createErrorReply(QDBusError::UnknownMethod,
                                 QStringLiteral("No method %1 in %2").arg(call.member(), call.interface()));
}

} // namespace updivo
