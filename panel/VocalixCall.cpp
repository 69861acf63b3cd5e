/*
 * Turns each IVoiceCall method into one blocking session-bus call through Invoke. Invoke insists
 * that the answer starts with an int32, returns it as the HRESULT, and hands any further arguments
 * to the caller; outgoing texts pass through Text first. CVocalixCallFactory asks the bus daemon
 * whether the service name has an owner before making the object, and registers the list-of-int
 * type that GetCallInfo unpacks.
 */
#include "panel/VocalixCall.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QList>
#include <QString>
#include <QVariant>

namespace {

constexpr const char* kService = "com.corvanta.Vocalix";
constexpr const char* kPath = "/VoiceCall";
constexpr const char* kInterface = "com.corvanta.Vocalix.VoiceCall";
constexpr int kMaxText = 255;

HRESULT Invoke(const char* method, const QList<QVariant>& args = {}, QList<QVariant>* reply = nullptr) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return CVocalixCall::E_FAIL;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(args);
    // Blocks the GUI thread until the answer or the time-out; a time-out comes back as an error
    // message, and so as E_FAIL.
    const QDBusMessage answer = bus.call(call, QDBus::Block, CVocalixCall::kCallTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty() ||
        answer.arguments().at(0).typeId() != QMetaType::Int)
        return CVocalixCall::E_FAIL;
    if (reply)
        *reply = answer.arguments().mid(1);
    // Only the leading int32 is the result, so a service answer of 1 comes back as S_FALSE.
    return static_cast<HRESULT>(answer.arguments().at(0).toInt());
}

QString Text(const std::u16string& text) {
    // left counts UTF-16 units, so a 300-unit tag goes out as its first 255.
    return QString::fromStdU16String(text).left(kMaxText);
}

} // namespace

HRESULT CVocalixCall::PlaceCall(const std::u16string& host, LONG port, const std::u16string& tag) {
    return Invoke("PlaceCall", {Text(host), static_cast<int>(port), Text(tag)});
}

HRESULT CVocalixCall::HangUp() {
    return Invoke("HangUp");
}

HRESULT CVocalixCall::GetCallInfo(VoiceCallInfo& info) {
    QList<QVariant> reply;
    const HRESULT hr = Invoke("GetCallInfo", {}, &reply);
    // A success that lacks either the text or the value list still answers E_FAIL; a failing
    // HRESULT is passed on unchanged.
    if (hr < 0 || reply.size() < 2)
        return hr < 0 ? hr : E_FAIL;
    info = VoiceCallInfo{};
    // Cutting at 255 keeps the zeroed last element of the 256-unit array as its terminator.
    const std::u16string text = reply.at(0).toString().left(255).toStdU16String();
    std::copy(text.begin(), text.end(), info.text);
    const QList<int> values = qdbus_cast<QList<int>>(reply.at(1));
    // At most ten values are kept; a shorter list leaves the rest zero.
    for (int i = 0; i < 10 && i < values.size(); ++i)
        info.values[i] = values.at(i);
    return hr;
}

HRESULT CVocalixCall::ShowSettings(LONG ownerWindow) {
    return Invoke("ShowSettings", {static_cast<int>(ownerWindow)});
}

HRESULT CVocalixCall::EnableVoIp(LONG enable) {
    return Invoke("EnableVoIp", {static_cast<int>(enable)});
}

HRESULT CVocalixCall::IsVoIpEnabled() {
    return Invoke("IsVoIpEnabled");
}

HRESULT CVocalixCall::QueryCallState(const std::u16string& tag) {
    return Invoke("QueryCallState", {Text(tag)});
}

std::unique_ptr<IVoiceCall> CVocalixCallFactory::Create() {
    // This registration must happen before qdbus_cast can turn a reply argument into a list of
    // ints.
    qDBusRegisterMetaType<QList<int>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    // The bus daemon's NameHasOwner answers whether any connection currently owns the service's
    // name.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "NameHasOwner");
    call.setArguments({QString::fromLatin1(kService)});
    const QDBusMessage answer = bus.call(call, QDBus::Block, CVocalixCall::kCallTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty() ||
        !answer.arguments().at(0).toBool())
        return nullptr;
    return std::make_unique<CVocalixCall>();
}
