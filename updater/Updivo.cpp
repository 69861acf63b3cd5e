/*
 * handleMessage takes the bus object's calls. It validates the arguments, records the sender as a
 * client unless it is this process's own connection, and then runs the method. The set of clients
 * drives the lifetime. The first client triggers FinalConstruct and Created. The watcher reports
 * each client that leaves, and the last one to go triggers FinalRelease and Released.
 */
#include "updater/Updivo.h"

#include "updater/TrayHandOver.h"
#include "updater/UpdivoBus.h"

#include <QElapsedTimer>
#include <QThread>

namespace updivo {

CUpdivo::CUpdivo(const QDBusConnection& serviceBus, std::string trayProgram, const MakerSite& site,
                 QObject* parent)
    : QDBusVirtualObject(parent), m_bus(serviceBus), m_trayProgram(std::move(trayProgram)), m_site(site),
      m_watcher(QString(), serviceBus, QDBusServiceWatcher::WatchForUnregistration) {
    // The watcher starts with an empty service and watches nothing until AddClient adds each
    // client's unique name.
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CUpdivo::OnClientGone);
}

CUpdivo::~CUpdivo() {
    if (m_registered)
        m_bus.unregisterObject(kObjectPath);
    // Does the same stop as FinalRelease, for an object destroyed while it still has clients; Kill
    // is used only when Stop returns false.
    if (m_checkThread) {
        DWORD code = 0;
        if (!m_checkThread->Stop(code, kStopCount))
            m_checkThread->Kill();
        m_checkThread.reset();
    }
}

bool CUpdivo::Register() {
    m_registered = m_bus.registerVirtualObject(kObjectPath, this);
    return m_registered;
}

void CUpdivo::FinalConstruct() {
    EnsureUiRunning();
    // The tray is started before the check thread, whose hand-overs go to the tray name's owner.
    m_checkThread = std::make_unique<CCheckThread>(std::make_shared<CTrayHandOver>(m_bus), m_site);
    m_checkThread->Start();
}

void CUpdivo::FinalRelease() {
    if (m_checkThread) {
        DWORD code = 0;
        if (!m_checkThread->Stop(code, kStopCount))
            m_checkThread->Kill();
        m_checkThread.reset();
    }
    // The tray is asked to close only after the thread has stopped, so no hand-over from this
    // object follows; send does not wait for an answer.
    QString tray = NameOwner(m_bus, kTrayName);
    if (!tray.isEmpty())
        m_bus.send(QDBusMessage::createMethodCall(tray, kTrayPath, kTrayInterface, "Close"));
    m_trayProcess.Close();
}

void CUpdivo::EnsureUiRunning() {
    // A tray that already owns its name, started by anyone, is kept and nothing is started.
    if (!NameOwner(m_bus, kTrayName).isEmpty())
        return;
    m_trayProcess.Close();
    if (!m_trayProcess.Start({m_trayProgram}))
        return; // the callers go on without a tray
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms for the started tray to claim its name; after kTrayStartWaitMs (about 50
    // polls) it returns, tray or not.
    while (waited.elapsed() < kTrayStartWaitMs) {
        QThread::msleep(10);
        if (!NameOwner(m_bus, kTrayName).isEmpty())
            return;
    }
}

int CUpdivo::StartChecking(const std::string& softwareId, const std::string& exePath,
                           std::uint32_t checkInterval) {
    EnsureUiRunning();
    // m_checkThread is null until the first client arrives, so a call from the process's own
    // connection before then is answered 0 and does nothing.
    if (m_checkThread)
        m_checkThread->Add(WatchEntry{softwareId, exePath, checkInterval, 0});
    return 0;
}

int CUpdivo::StopChecking(const std::string& softwareId) {
    EnsureUiRunning();
    if (m_checkThread)
        m_checkThread->Remove(softwareId);
    return 0;
}

int CUpdivo::CheckAll() {
    if (m_checkThread)
        m_checkThread->CheckAll();
    return 0;
}

bool CUpdivo::IsOwnConnection(const QString& sender) const {
    // Compares with this connection's unique name first and asks the bus only when that differs,
    // once per call.
    return sender == m_bus.baseService() || sender == NameOwner(m_bus, kTrayName);
}

void CUpdivo::AddClient(const QString& sender) {
    // Empty or already known senders are ignored, so repeated calls from one client count once.
    if (sender.isEmpty() || m_clients.contains(sender))
        return;
    bool first = m_clients.isEmpty();
    m_clients.insert(sender);
    // The watch starts before the IsOnBus check below, so a client leaving at any moment is
    // reported once or twice; OnClientGone ignores the second report. The queued call lets the
    // current method finish first.
    m_watcher.addWatchedService(sender);
    if (first) {
        FinalConstruct();
        emit Created();
    }
    // A client that left before the watch began is gone all the same.
    if (!IsOnBus(m_bus, sender))
        QMetaObject::invokeMethod(
            this, [this, sender] { OnClientGone(sender); }, Qt::QueuedConnection);
}

void CUpdivo::OnClientGone(const QString& name) {
    // remove is false for names not in the set, so duplicate or foreign reports change nothing.
    if (!m_clients.remove(name))
        return;
    m_watcher.removeWatchedService(name);
    if (m_clients.isEmpty()) {
        FinalRelease();
        emit Released();
    }
}

QString CUpdivo::introspect(const QString&) const {
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"StartChecking\">\n"
                          "      <arg name=\"softwareID\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"exePath\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"checkInterval\" type=\"u\" direction=\"in\"/>\n"
                          "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"StopChecking\">\n"
                          "      <arg name=\"softwareID\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"CheckAll\">\n"
                          "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n")
        .arg(kInterface);
}

// Arguments are checked before the client bookkeeping, so an invalid or unknown call never makes
// its sender a client or creates the object.
bool CUpdivo::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (!message.interface().isEmpty() && message.interface() != kInterface)
        return false; // the bus's standard interfaces
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList args = message.arguments();
    // Sends InvalidArgs and returns true, meaning the message counts as handled.
    auto refuse = [&](const QString& text) {
        connection.send(InvalidArgs(message, text));
        return true;
    };
    std::string softwareId;
    std::string exePath;
    std::uint32_t interval = 0;
    if (member == "StartChecking") {
        if (signature != "ssu")
            return refuse("StartChecking takes (s softwareID, s exePath, u checkInterval)");
        softwareId = args[0].toString().toStdString();
        exePath = args[1].toString().toStdString();
        interval = args[2].toUInt();
        // Limits count UTF-8 bytes after conversion: 200 two-byte characters make 400 bytes and
        // are refused.
        if (softwareId.size() > kMaxIdBytes)
            return refuse("softwareID is longer than 255 bytes");
        if (exePath.size() > kMaxPathBytes)
            return refuse("exePath is longer than 4095 bytes");
    } else if (member == "StopChecking") {
        if (signature != "s")
            return refuse("StopChecking takes (s softwareID)");
        softwareId = args[0].toString().toStdString();
        if (softwareId.size() > kMaxIdBytes)
            return refuse("softwareID is longer than 255 bytes");
    } else if (member == "CheckAll") {
        if (!signature.isEmpty())
            return refuse("CheckAll takes no arguments");
    } else {
        connection.send(UnknownMethod(message));
        return true;
    }

    const QString sender = message.service();
    if (!IsOwnConnection(sender))
        AddClient(sender);
    int result = 0;
    if (member == "StartChecking")
        result = StartChecking(softwareId, exePath, interval);
    else if (member == "StopChecking")
        result = StopChecking(softwareId);
    else
        result = CheckAll();
    // The reply carries the method's int as int32; all three methods here return 0.
    connection.send(message.createReply(QVariant::fromValue<qint32>(result)));
    return true;
}

} // namespace updivo
