#pragma once
// CUpdivo: the update checker's COM object, served on the session bus as the object kObjectPath
// with the interface kInterface (UpdivoBus.h). Three methods, each answering int32 0:
//   StartChecking(s softwareID, s exePath, u checkInterval)  watch the executable for updates;
//   StopChecking(s softwareID)                                forget the product;
//   CheckAll()                                                check everything now.
// Wrong argument types, an id over 255 bytes or a path over 4095 bytes get InvalidArgs and change
// nothing.
//
// Clients: a client is a connection, other than the update checker's own (this connection and the
// tray's), that made a valid call, until it leaves the bus. The first client makes the object:
// FinalConstruct makes sure a tray runs and starts the check thread. When the last client has left,
// FinalRelease stops the check thread and closes the tray (its Close call), and Released tells the
// process, which ends 5000 + 1000 ms later unless a new client comes. The tray's own CheckAll
// reaches the object only while it exists and does not make it.
//
// Runs on the thread that owns it (the main thread). Waits: the bus queries at most kBusTimeoutMs
// each; EnsureUiRunning at most 500 ms for a started tray to own its name; FinalRelease at most
// 5000 x 100 ms for the check thread (it honours a stop within a step, 100 ms, or a hand-over, 5 s),
// after which the thread is abandoned.

#include "platform/Process.h"
#include "reporter/MakerSite.h"
#include "updater/CheckThread.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QSet>

#include <memory>
#include <string>

namespace updivo {

class CUpdivo : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxIdBytes = 255;
    static constexpr std::size_t kMaxPathBytes = 4095;
    static constexpr int kTrayStartWaitMs = 500;
    static constexpr int kStopCount = 5000;

    // trayProgram: the executable that shows the tray (this program).
    CUpdivo(const QDBusConnection& serviceBus, std::string trayProgram, const MakerSite& site,
            QObject* parent = nullptr);
    ~CUpdivo() override;

    // Registers the object on the connection; false when the path is taken.
    bool Register();

    void FinalConstruct();
    void FinalRelease();
    void EnsureUiRunning();
    int StartChecking(const std::string& softwareId, const std::string& exePath, std::uint32_t checkInterval);
    int StopChecking(const std::string& softwareId);
    int CheckAll();

    // Whether the object exists (it has clients).
    bool HasObject() const { return m_checkThread != nullptr; }
    int ClientCount() const { return static_cast<int>(m_clients.size()); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    void Created();
    void Released();

private:
    bool IsOwnConnection(const QString& sender) const;
    void AddClient(const QString& sender);
    void OnClientGone(const QString& name);

    QDBusConnection m_bus;
    std::string m_trayProgram;
    MakerSite m_site;
    std::unique_ptr<CCheckThread> m_checkThread;
    platform::CProcess m_trayProcess;
    QSet<QString> m_clients;
    QDBusServiceWatcher m_watcher;
    bool m_registered = false;
};

} // namespace updivo
