// The COM object and the tray's end on a session bus of the test's own: who may call, what bad
// calls get, and when the object exists.
#include "updater/UpdivoBus.h"
#include "updater/TrayEndpoint.h"
#include "updater/TrayHandOver.h"
#include "updater/Updivo.h"

#include "tests/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QSignalSpy>

#include <future>

namespace updivo {
namespace {

using namespace corvanta::test;

// Stands in for the tray window. It keeps each reply text and counts close requests, so tests see
// exactly what the endpoint passed on.
class RecordingWindow : public ITrayWindow {
public:
    void OnUpdateReply(const std::string& text) override { replies.push_back(text); }
    void OnCloseRequest() override { ++closes; }
    std::vector<std::string> replies;
    int closes = 0;
};

// Uses three connections to one session bus. m_tray serves the tray endpoint and owns the tray
// name. m_service owns the service name, and its calls are the only ones the tray accepts. m_other
// acts as a stranger.
class UpdivoBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tray.isConnected()) << "the test runs on a session bus of its own";
        ASSERT_TRUE(m_service.isConnected());
        ASSERT_TRUE(m_other.isConnected());
        ASSERT_TRUE(m_endpoint.Register());
        m_endpoint.SetWindow(&m_window);
        ASSERT_TRUE(ClaimName(m_tray, kTrayName));
        ASSERT_TRUE(ClaimName(m_service, kServiceName));
    }
    // Named connections stay in Qt's registry until disconnected. Dropping them here keeps a later
    // test from getting back a connection that still owns a name.
    void TearDown() override {
        for (const char* name :
             {"updivo-test-service", "updivo-test-other", "updivo-test-client", "updivo-test-client2"})
            QDBusConnection::disconnectFromBus(name);
    }

    // Calls without blocking this thread, which serves the objects.
    QDBusMessage Call(const QDBusConnection& from, const QString& service, const QString& path,
                      const QString& interface, const QString& member, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, member);
        call.setArguments(args);
        // The call is asynchronous because the objects it reaches are served by this thread.
        // pending.reply() gives an error message when the call failed or timed out, which the
        // cases compare against.
        QDBusPendingCall pending = from.asyncCall(call, 20000);
        EXPECT_TRUE(WaitFor([&] { return pending.isFinished(); }, 30000));
        return pending.reply();
    }
    QDBusMessage CallTray(const QDBusConnection& from, const QString& member, const QVariantList& args = {}) {
        return Call(from, kTrayName, kTrayPath, kTrayInterface, member, args);
    }
    QDBusMessage CallObject(const QDBusConnection& from, const QString& member,
                            const QVariantList& args = {}) {
        return Call(from, kServiceName, kObjectPath, kInterface, member, args);
    }
    // A hand-over runs on a thread of its own, as the check thread's does.
    bool HandOver(const std::string& text) {
        CTrayHandOver handOver(m_service);
        // HandOver waits for the tray's answer, and this thread must serve the tray endpoint
        // meanwhile. So HandOver runs through std::async while WaitFor watches the future.
        auto done = std::async(std::launch::async, [&] { return handOver.HandOver(text, nullptr); });
        EXPECT_TRUE(WaitFor(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
        return done.get();
    }

    QDBusConnection m_tray = QDBusConnection::sessionBus();
    QDBusConnection m_service =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "updivo-test-service");
    QDBusConnection m_other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "updivo-test-other");
    RecordingWindow m_window;
    CTrayEndpoint m_endpoint{m_tray};
};

TEST_F(UpdivoBusTest, TheTrayTakesRepliesOnlyFromTheServiceOwner) {
    // A 70000-byte reply reaches the window cut to 65535 bytes.
    ASSERT_TRUE(HandOver(std::string(70000, 'r')));
    ASSERT_EQ(m_window.replies.size(), 1u);
    EXPECT_EQ(m_window.replies[0].size(), 65535u);

    struct Case {
        const char* name;
        QDBusConnection* from;
        QString member;
        QVariantList args;
        QDBusError::ErrorType error;
    } cases[] = {
        {"reply from another connection",
         &m_other,
         "UpdateReply",
         {QByteArray("P\n1\n")},
         QDBusError::AccessDenied},
        {"close from another connection", &m_other, "Close", {}, QDBusError::AccessDenied},
        {"reply of another type", &m_service, "UpdateReply", {QString("P\n1\n")}, QDBusError::InvalidArgs},
        {"close with an argument", &m_service, "Close", {1}, QDBusError::InvalidArgs},
    };
    // Calls from another connection are denied, and wrong argument types or counts get
    // InvalidArgs. None of them reaches the window.
    for (const Case& c : cases) {
        QDBusMessage reply = CallTray(*c.from, c.member, c.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.name;
        EXPECT_EQ(reply.errorName(), QDBusError::errorString(c.error)) << c.name;
    }
    EXPECT_EQ(m_window.replies.size(), 1u);
    EXPECT_EQ(m_window.closes, 0);

    EXPECT_EQ(CallTray(m_service, "Close").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_window.closes, 1);

    // No tray: the hand-over says so.
    ReleaseName(m_tray, kTrayName);
    EXPECT_FALSE(HandOver("P\n1\n"));
    EXPECT_EQ(m_window.replies.size(), 1u);
}

TEST_F(UpdivoBusTest, BadCallsGetInvalidArgsAndMakeNoObject) {
    // The object runs "/bin/false" with an empty MakerSite. Register exports it on the service
    // connection.
    CUpdivo object(m_service, "/bin/false", MakerSite{});
    ASSERT_TRUE(object.Register());
    const QString id255(255, 'i');
    const QString path4095(4095, 'p');
    struct Case {
        const char* name;
        QString member;
        QVariantList args;
    } cases[] = {
        {"wrong types", "StartChecking", {QString("P"), QString("/p"), QString("3600")}},
        {"too few", "StartChecking", {QString("P"), QString("/p")}},
        {"id over 255 bytes", "StartChecking", {id255 + "i", QString("/p"), 3600u}},
        {"id over 255 bytes in UTF-8", "StartChecking", {QString(128, QChar(0xe9)), QString("/p"), 3600u}},
        {"path over 4095 bytes", "StartChecking", {QString("P"), path4095 + "p", 3600u}},
        {"stop with a number", "StopChecking", {7}},
        {"stop with a long id", "StopChecking", {id255 + "i"}},
        {"check all with an argument", "CheckAll", {QString("P")}},
    };
    // Length limits count UTF-8 bytes: 128 copies of U+00E9 are 128 characters but 256 bytes, one
    // over the 255 limit. A rejected call makes neither the object nor a client.
    for (const Case& c : cases) {
        QDBusMessage reply = CallObject(m_other, c.member, c.args);
        EXPECT_EQ(reply.errorName(), QDBusError::errorString(QDBusError::InvalidArgs)) << c.name;
    }
    EXPECT_FALSE(object.HasObject());
    EXPECT_EQ(object.ClientCount(), 0);

    // At the limits the call is taken.
    QDBusMessage reply = CallObject(m_other, "StartChecking", {id255, path4095, 3600u});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_EQ(reply.arguments().value(0).toInt(), 0);
    EXPECT_TRUE(object.HasObject());
}

TEST_F(UpdivoBusTest, TheObjectLivesWhileClientsAreOnTheBus) {
    CUpdivo object(m_service, "/bin/false", MakerSite{});
    ASSERT_TRUE(object.Register());
    QSignalSpy created(&object, &CUpdivo::Created);
    QSignalSpy released(&object, &CUpdivo::Released);

    // The tray's own CheckAll reaches nothing and makes no client.
    EXPECT_EQ(CallObject(m_tray, "CheckAll").arguments().value(0).toInt(), 0);
    EXPECT_FALSE(object.HasObject());

    // Each client is one connection; it leaves the bus once no handle holds it.
    for (const char* name : {"updivo-test-client", "updivo-test-client2"}) {
        // Each named connection is a separate client. Both calls share one object, created once,
        // and raise the client count to two.
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        EXPECT_EQ(CallObject(client, "StartChecking", {QString("P"), QString("/p"), 3600u}).type(),
                  QDBusMessage::ReplyMessage);
    }
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(object.ClientCount(), 2);

    // A departing client is dropped from the count. With one client left, the object lives on and
    // the tray is not closed.
    QDBusConnection::disconnectFromBus("updivo-test-client");
    ASSERT_TRUE(WaitFor([&] { return object.ClientCount() == 1; }, 20000));
    EXPECT_TRUE(object.HasObject());
    EXPECT_EQ(m_window.closes, 0);

    // When the last client leaves, the object is released. The tray is then asked to close, so the
    // window's close count reaches one.
    QDBusConnection::disconnectFromBus("updivo-test-client2");
    ASSERT_TRUE(WaitFor([&] { return released.count() == 1; }, 20000));
    EXPECT_FALSE(object.HasObject());
    // The object's end closes the tray.
    EXPECT_TRUE(WaitFor([&] { return m_window.closes == 1; }, 20000));
}

} // namespace
} // namespace updivo
