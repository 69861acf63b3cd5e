#include "updater/TrayHandOver.h"

#include "updater/UpdivoBus.h"

#include <QDBusPendingCall>

#include <chrono>
#include <thread>

namespace updivo {

bool CTrayHandOver::HandOver(const std::string& text, const std::function<bool()>& stopRequested) {
    QString tray = NameOwner(m_bus, kTrayName);
    if (tray.isEmpty())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(tray, kTrayPath, kTrayInterface, "UpdateReply");
    call << QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    QDBusPendingCall pending = m_bus.asyncCall(call, kHandOverTimeoutMs);
    // The bus's own thread completes the call (also after its time-out), so looking at it suffices:
    // often at first, then every few milliseconds.
    for (int looks = 0; !pending.isFinished(); ++looks) {
        if (stopRequested && stopRequested())
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(looks < 100 ? 20 : 2000));
    }
    return pending.reply().type() == QDBusMessage::ReplyMessage;
}

} // namespace updivo
