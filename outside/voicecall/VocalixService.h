#pragma once
// CVocalixService: the stand-in for the outside voice-call service on the session bus. It serves
// "com.corvanta.Vocalix" at "/VoiceCall", interface "com.corvanta.Vocalix.VoiceCall"; every method
// answers an int32 HRESULT first:
//   BeginSession, EndSession, HangUp -> (i)
//   PlaceCall(s host, i port, s tag) -> (i)
//   GetCallInfo -> (i, s, ai): ten values, [1] the local port of the caller's last call
//   QueryCallState(s tag) -> (i): 0 while the caller's call with that tag is active, else 1
// The panel's methods: EnableVoIp(i) switches voice calls on (nonzero) or off -> (i) 0;
//   IsVoIpEnabled -> (i) 0 while they are on, 1 while off (off at the start); ShowSettings(i owner
//   window) -> (i) 0, shows nothing (the line in the log is the settings dialog's stand-in).
// State is kept per caller (its unique bus name): the n-th call a caller places gets the local port
// P + 2(n - 1). Each call is logged as one line: the time, the caller's pid, the method and its
// arguments, separated by tabs.
//
// Control ("com.corvanta.Vocalix.Control" at "/Control", method Set(s what, s value) -> s "ok" or an
// error): "hresult METHOD N" (the HRESULT a method answers; "default" goes back), "delay METHOD MS"
// (the reply is sent that much later; the service keeps serving meanwhile), "port P", "state N" or
// "state auto" (a fixed answer of QueryCallState), "bus leave" and "bus join" (gives up or takes the
// service name again; the control name stays).

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

class CVocalixService : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr const char* kControlService = "com.corvanta.Vocalix.Control";
    static constexpr const char* kControlPath = "/Control";
    static constexpr const char* kControlInterface = "com.corvanta.Vocalix.Control";

    CVocalixService(QDBusConnection bus, int basePort, std::FILE* log);

    // Takes the service name and the control name; false when either is taken.
    bool Register();
    // The control's answer to one command.
    std::string Control(const std::string& what, const std::string& value);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Caller {
        int calls = 0;
        int lastPort = 0;
        QString activeTag; // empty when no call is active
        bool inSession = false;
    };
    void Log(const QDBusMessage& message);
    std::int64_t CallerPid(const QString& sender);

    QDBusConnection m_bus;
    int m_basePort;
    std::FILE* m_log;
    std::map<QString, Caller> m_callers;
    QMap<QString, std::int32_t> m_results;
    QMap<QString, int> m_delays;
    std::optional<std::int32_t> m_fixedState;
    bool m_voipEnabled = false; // the switch, one for the whole service
};
