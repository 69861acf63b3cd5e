/*
 * Serves the tray's bus object. The bus hands every message at kTrayPath to handleMessage, which
 * checks the interface, member, sender and signature in that order before it passes a call to the
 * window. Each call it claims gets exactly one reply or error. The sender check asks the bus for
 * the service name's owner on every call, so a new server process is accepted as soon as it owns
 * the name.
 */
#include "updater/TrayEndpoint.h"

#include "updater/UpdivoBus.h"

namespace updivo {

CTrayEndpoint::CTrayEndpoint(const QDBusConnection& trayBus, QObject* parent)
    : QDBusVirtualObject(parent), m_bus(trayBus) {}

CTrayEndpoint::~CTrayEndpoint() {
    // Unregisters only when Register succeeded, so a failed registration never removes an object
    // that someone else put at the path.
    if (m_registered)
        m_bus.unregisterObject(kTrayPath);
}

bool CTrayEndpoint::Register() {
    m_registered = m_bus.registerVirtualObject(kTrayPath, this);
    return m_registered;
}

QString CTrayEndpoint::introspect(const QString&) const {
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"UpdateReply\">\n"
                          "      <arg name=\"reply\" type=\"ay\" direction=\"in\"/>\n"
                          "    </method>\n"
                          "    <method name=\"Close\"/>\n"
                          "  </interface>\n")
        .arg(kTrayInterface);
}

bool CTrayEndpoint::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (!message.interface().isEmpty() && message.interface() != kTrayInterface)
        return false; // the bus's standard interfaces
    const QString member = message.member();
    if (member != "UpdateReply" && member != "Close") {
        connection.send(UnknownMethod(message));
        return true;
    }
    // An empty sender, or no answer from the bus (NameOwner gives ""), always ends in
    // AccessDenied.
    if (message.service().isEmpty() || message.service() != NameOwner(m_bus, kServiceName)) {
        connection.send(AccessDenied(message, "only the update checker may call the tray"));
        return true;
    }
    if (member == "UpdateReply") {
        if (message.signature() != "ay") {
            connection.send(InvalidArgs(message, "UpdateReply takes one byte array"));
            return true;
        }
        QByteArray bytes = message.arguments().first().toByteArray();
        // Truncates to kMaxReplyBytes: a 70000-byte array gives 65535 bytes of text, copied byte
        // for byte, zero bytes included.
        std::string text(bytes.constData(),
                         std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), kMaxReplyBytes));
        if (m_window)
            m_window->OnUpdateReply(text);
    } else {
        if (!message.signature().isEmpty()) {
            connection.send(InvalidArgs(message, "Close takes no arguments"));
            return true;
        }
        if (m_window)
            m_window->OnCloseRequest();
    }
    // Sent only after the window's handler returned, so the caller's wait ends after the reply was
    // handled.
    connection.send(message.createReply());
    return true;
}

} // namespace updivo
