/*
 * Drives voice calls through the voice-call service on the session bus from a command thread,
 * while other threads set the peer and read the results. SetPeer writes the peer into the shared
 * block under its lock, and the run reads it there when a call command arrives. After placing the
 * call, the run stores the local port from the call record. A query command stores the service's
 * HRESULT as the state, which GetState and GetVoicePort read from atomics.
 */
#include "remote/VocalixThread.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <unistd.h>

struct CVocalixThread::Shared {
    std::mutex peerLock;
    std::string peerAddress;
    int peerPort = 0;
    std::atomic<int> state{1};
    std::atomic<int> voicePort{0};

    // The local port of the call just placed; on the voice thread.
    void SetVoicePort(int port) { voicePort.store(port); }
};

namespace {

// One method of the service: its HRESULT, E_FAIL for a bus error or time-out; the reply's other
// arguments in *reply.
std::int32_t Invoke(QDBusConnection& bus, const char* method, const QList<QVariant>& args = {},
                    QList<QVariant>* reply = nullptr) {
    // An empty reply, or a first argument that is not exactly int32 (unsigned included), counts as
    // failure. Example: a reply of (0, x, y) returns 0 and leaves (x, y) in *reply.
    QDBusMessage call = QDBusMessage::createMethodCall(CVocalixThread::kService, CVocalixThread::kPath,
                                                       CVocalixThread::kInterface, method);
    call.setArguments(args);
    const QDBusMessage answer = bus.call(call, QDBus::Block, CVocalixThread::kCallTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return CVocalixThread::kFailed;
    bool ok = false;
    const int hr = answer.arguments().at(0).toInt(&ok);
    if (!ok || answer.arguments().at(0).typeId() != QMetaType::Int)
        return CVocalixThread::kFailed;
    if (reply)
        *reply = answer.arguments().mid(1);
    return hr;
}

// Asks the bus daemon whether the service's name has an owner. A bus error, a time-out or an empty
// answer all read as no owner.
bool HasOwner(QDBusConnection& bus) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "NameHasOwner");
    call.setArguments({QString::fromLatin1(CVocalixThread::kService)});
    const QDBusMessage answer = bus.call(call, QDBus::Block, CVocalixThread::kCallTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().at(0).toBool();
}

// The process id as decimal text, sent with PlaceCall and QueryCallState.
QString Tag() {
    return QString::number(static_cast<long long>(getpid()));
}

} // namespace

CVocalixThread::CVocalixThread() : m_shared(std::make_shared<Shared>()) {
    m_commandsEnabled = TRUE;
}

CVocalixThread::~CVocalixThread() {
    StopAndWaitForEnd();
}

BOOL CVocalixThread::SetPeer(const std::string& address, int port) {
    std::lock_guard lock(m_shared->peerLock);
    m_shared->peerAddress = address;
    m_shared->peerPort = port;
    return TRUE;
}

int CVocalixThread::GetState() const {
    return m_shared->state.load();
}

int CVocalixThread::GetVoicePort() const {
    return m_shared->voicePort.load();
}

DWORD CVocalixThread::ThreadHandler() {
    const std::shared_ptr<Shared> shared = m_shared; // what the run touches outlives a kill
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !HasOwner(bus))
        return 0;
    Invoke(bus, "BeginSession");
    RunCommandLoop(INFINITE, {}, [&shared, &bus](UINT code, void*) {
        switch (code) {
        case CMD_CALL: {
            std::string address;
            int port = 0;
            {
                // The peer is copied under the lock and used after the lock is released, so
                // SetPeer on another thread never waits on a bus call.
                std::lock_guard lock(shared->peerLock);
                address = shared->peerAddress;
                port = shared->peerPort;
            }
            const std::int32_t placed =
                Invoke(bus, "PlaceCall", {QString::fromStdString(address).left(254), port, Tag()});
            QList<QVariant> info;
            const std::int32_t got = Invoke(bus, "GetCallInfo", {}, &info);
            // A call that failed, or a record that did not come, keeps the previous port.
            if (placed >= 0 && got >= 0 && info.size() >= 2) {
                // info holds the reply's arguments after the HRESULT. Its second entry is a list
                // of ints, and that list's second value is taken as the port. Example: arguments
                // (0, a, [5, 40000]) give port 40000.
                const QList<int> values = qdbus_cast<QList<int>>(info.at(1));
                if (values.size() >= 2)
                    shared->SetVoicePort(values.at(1));
            }
            break;
        }
        case CMD_HANGUP:
            Invoke(bus, "HangUp");
            break;
        case CMD_QUERY:
            // A failed query stores E_FAIL, so the state reads negative after a bus error or
            // time-out.
            shared->state.store(Invoke(bus, "QueryCallState", {Tag()}));
            break;
        default:
            return LoopReply::Default;
        }
        return LoopReply::Handled;
    });
    Invoke(bus, "EndSession");
    return 0;
}
