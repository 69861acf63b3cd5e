#pragma once
// CTrayEndpoint: the tray window on the session bus, the object kTrayPath with kTrayInterface:
//   UpdateReply(ay)  a check reply for the window to announce (at most 65535 bytes are taken);
//   Close()          the server's object went: the window closes.
// Both are taken only from the current owner of the service name (the process whose checker runs);
// anyone else gets AccessDenied and nothing happens. Wrong arguments get InvalidArgs. The window
// handles the call before the reply goes, so the caller waits until the reply was announced.
// Runs on the thread of the object (the GUI thread).

#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <string>

namespace updivo {

class ITrayWindow {
public:
    virtual ~ITrayWindow() = default;
    virtual void OnUpdateReply(const std::string& text) = 0;
    virtual void OnCloseRequest() = 0;
};

class CTrayEndpoint : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxReplyBytes = 65535;

    explicit CTrayEndpoint(const QDBusConnection& trayBus, QObject* parent = nullptr);
    ~CTrayEndpoint() override;

    // Registers the object on the connection; false when the path is taken.
    bool Register();
    // The window that gets the calls; none: calls are answered and dropped.
    void SetWindow(ITrayWindow* window) { m_window = window; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection m_bus;
    ITrayWindow* m_window = nullptr;
    bool m_registered = false;
};

} // namespace updivo
