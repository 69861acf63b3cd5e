/*
 * Serves a voice-call object and a control object on D-Bus from one virtual-object handler.
 * handleMessage sends control "Set" calls to Control and answers voice-call methods itself. For
 * each voice-call method it logs the call and keeps per-sender state in m_callers. It then builds
 * a reply whose first value is an int result, replaces that result with any override in m_results,
 * and sends the reply at once or after the delay set in m_delays. Control changes these overrides,
 * the base port, a fixed call state and the service name's registration while the service runs.
 */
#include "outside/voicecall/VocalixService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <cstdlib>

namespace {

constexpr const char* kService = "com.corvanta.Vocalix";
constexpr const char* kPath = "/VoiceCall";
constexpr const char* kInterface = "com.corvanta.Vocalix.VoiceCall";
// CallerPid blocks on the bus for up to this long, once for every logged call.
constexpr int kPidLookupMs = 2000;

// Returned for every introspected path; it describes both interfaces.
const char* const kIntrospection = R"(<interface name="com.corvanta.Vocalix.VoiceCall">
  <method name="BeginSession"><arg direction="out" type="i"/></method>
  <method name="EndSession"><arg direction="out" type="i"/></method>
  <method name="PlaceCall"><arg name="host" direction="in" type="s"/><arg name="port" direction="in" type="i"/><arg name="tag" direction="in" type="s"/><arg direction="out" type="i"/></method>
  <method name="HangUp"><arg direction="out" type="i"/></method>
  <method name="GetCallInfo"><arg direction="out" type="i"/><arg direction="out" type="s"/><arg direction="out" type="ai"/></method>
  <method name="QueryCallState"><arg name="tag" direction="in" type="s"/><arg direction="out" type="i"/></method>
  <method name="ShowSettings"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="EnableVoIp"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="IsVoIpEnabled"><arg direction="out" type="i"/></method>
</interface>
<interface name="com.corvanta.Vocalix.Control">
  <method name="Set"><arg name="what" direction="in" type="s"/><arg name="value" direction="in" type="s"/><arg direction="out" type="s"/></method>
</interface>
)";

bool ParseInt(const std::string& text, long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // Base 0 accepts "0x80004005" and octal "010". The parse must reach the terminator, so "12abc"
    // fails.
    value = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0';
}

} // namespace

CVocalixService::CVocalixService(QDBusConnection bus, int basePort, std::FILE* log)
    : m_bus(std::move(bus)), m_basePort(basePort), m_log(log) {
    // This registration lets GetCallInfo's QList<int> be marshalled as the "ai" its introspection
    // declares.
    qDBusRegisterMetaType<QList<int>>();
}

bool CVocalixService::Register() {
    // Both objects are registered before any name is claimed, so calls that arrive as soon as a
    // name is taken find a handler.
    if (!m_bus.registerVirtualObject(kPath, this) || !m_bus.registerVirtualObject(kControlPath, this))
        return false;
    return m_bus.registerService(kControlService) && m_bus.registerService(kService);
}

QString CVocalixService::introspect(const QString&) const {
    return QString::fromLatin1(kIntrospection);
}

std::int64_t CVocalixService::CallerPid(const QString& sender) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    call.setArguments({sender});
    // When the reply is an error or carries no argument, the result is -1.
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, kPidLookupMs);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()
               ? answer.arguments().at(0).toLongLong()
               : -1;
}

void CVocalixService::Log(const QDBusMessage& message) {
    if (!m_log)
        return;
    // One tab-separated line per call: the time, the caller's pid, the method name, then each
    // argument as text.
    QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + "\t" +
                   QString::number(CallerPid(message.service())) + "\t" + message.member();
    for (const QVariant& arg : message.arguments())
        line += "\t" + arg.toString();
    std::fprintf(m_log, "%s\n", line.toUtf8().constData());
    std::fflush(m_log);
}

std::string CVocalixService::Control(const std::string& what, const std::string& value) {
    // The value is split at its first space: "PlaceCall 0x80004005" gives the method "PlaceCall"
    // and the number "0x80004005". The port, state and bus commands use the whole value instead.
    const std::size_t blank = value.find(' ');
    const std::string first = value.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : value.substr(blank + 1);
    long number = 0;
    if (what == "hresult" || what == "delay") {
        if (first.empty())
            return "error: a method is needed";
        // "default" removes the override, so the method goes back to its own result or to no
        // delay.
        if (rest == "default") {
            (what == "hresult" ? m_results.remove(QString::fromStdString(first))
                               : m_delays.remove(QString::fromStdString(first)));
            return "ok";
        }
        if (!ParseInt(rest, number))
            return "error: not a number: " + rest;
        if (what == "hresult")
            m_results[QString::fromStdString(first)] = static_cast<std::int32_t>(number);
        else
            m_delays[QString::fromStdString(first)] = static_cast<int>(number);
        return "ok";
    }
    if (what == "port") {
        // Ports outside 1 to 65535 are refused, and the base port then stays unchanged.
        if (!ParseInt(value, number) || number <= 0 || number > 65535)
            return "error: not a port: " + value;
        m_basePort = static_cast<int>(number);
        return "ok";
    }
    if (what == "state") {
        if (value == "auto") {
            m_fixedState.reset();
            return "ok";
        }
        if (!ParseInt(value, number))
            return "error: not a number: " + value;
        m_fixedState = static_cast<std::int32_t>(number);
        return "ok";
    }
    if (what == "bus") {
        // Only the voice-call name is released or claimed, so the control name stays reachable to
        // send "join" again.
        if (value == "leave")
            return m_bus.unregisterService(kService) ? "ok" : "error: the name was not ours";
        if (value == "join")
            return m_bus.registerService(kService) ? "ok" : "error: the name is taken";
        return "error: leave or join";
    }
    return "error: unknown command " + what;
}

bool CVocalixService::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QList<QVariant> args = message.arguments();
    // Control calls are handled before the interface check and are not logged.
    if (message.path() == kControlPath) {
        if (message.member() != "Set" || args.size() != 2)
            return false;
        const std::string answer =
            Control(args.at(0).toString().toStdString(), args.at(1).toString().toStdString());
        m_bus.send(message.createReply(QString::fromStdString(answer)));
        return true;
    }
    // Calls without an interface are accepted as voice-call methods.
    if (message.interface() != kInterface && !message.interface().isEmpty())
        return false;
    Log(message);
    const QString method = message.member();
    // operator[] creates state for a sender on its first call, so all state is kept per unique bus
    // name.
    Caller& caller = m_callers[message.service()];
    std::int32_t hr = 0;
    QList<QVariant> out;
    if (method == "BeginSession") {
        caller.inSession = true;
    } else if (method == "EndSession") {
        caller.inSession = false;
        caller.activeTag.clear();
    } else if (method == "PlaceCall") {
        if (args.size() != 3)
            return false;
        caller.calls += 1;
        // With a base port of 5000, the first call gets 5000 and the second 5002; the base port in
        // effect at the time of the call is used.
        caller.lastPort = m_basePort + 2 * (caller.calls - 1);
        caller.activeTag = args.at(2).toString();
    } else if (method == "HangUp") {
        caller.activeTag.clear();
    } else if (method == "GetCallInfo") {
        // Ten values are sent, but only index 1, the last call's port, is filled in.
        QList<int> values(10, 0);
        values[1] = caller.lastPort;
        out << QString::fromLatin1("vocalix call") << QVariant::fromValue(values);
    } else if (method == "QueryCallState") {
        if (args.size() != 1)
            return false;
        // With no fixed state, the result is 0 only when the tag equals the sender's active call
        // tag. After HangUp, EndSession or with a different tag it is 1.
        hr = m_fixedState
                 ? *m_fixedState
                 : (!caller.activeTag.isEmpty() && caller.activeTag == args.at(0).toString() ? 0 : 1);
    } else if (method == "EnableVoIp") {
        if (args.size() != 1)
            return false;
        m_voipEnabled = args.at(0).toInt() != 0;
    } else if (method == "IsVoIpEnabled") {
        hr = m_voipEnabled ? 0 : 1;
    } else if (method == "ShowSettings") {
        if (args.size() != 1)
            return false;
    } else {
        return false;
    }
    // The override replaces only the result, so the method's state change above has still
    // happened.
    if (m_results.contains(method))
        hr = m_results.value(method);
    // The int result always goes first, ahead of any outputs the method added.
    out.prepend(hr);
    const QDBusMessage reply = message.createReply(out);
    const int delay = m_delays.value(method, 0);
    if (delay <= 0) {
        m_bus.send(reply);
    } else {
        // The connection and the reply are copied into the timer's lambda. With this object as the
        // context, the delayed reply is not sent if the service is destroyed first.
        QDBusConnection bus = m_bus;
        QTimer::singleShot(delay, this, [bus, reply]() mutable { bus.send(reply); });
    }
    return true;
}
