/*
 * Checks CPopulateAvailableHttpPortsThread through a fake page and a fake port probe, joined by a
 * shared CPortListPage. CPortsPage records each port text and the last status. Probe gives the
 * thread proposals from FindFreePort over its own settings root. It answers "in use" from a set,
 * or, for one chosen proposal, by asking IsPortInUse about a real bound listener. Each test starts
 * the thread, waits on the page and then detaches the link before the page goes away.
 */
#include "settings/PopulateAvailableHttpPortsThread.h"

#include "camera/SettingsTable.h"
#include "camera/TransparentWnd.h"
#include "common/Settings.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The remote access page as the thread sees it.
class CPortsPage : public QObject, public IAvailablePortsPage {
public:
    // Keeps entries in arrival order and then runs onAdd, so a test can act right after a given
    // entry lands.
    void AddPortText(const std::string& text) override {
        ports.push_back(text);
        if (onAdd)
            onAdd();
    }
    void SetStatusText(const std::string& text) override { status = text; }

    std::vector<std::string> ports;
    // Left unchanged unless SetStatusText is called, so the second test can tell that no final
    // status was ever reported.
    std::string status = "Populating list...";
    std::function<void()> onAdd;
};

// Runs the event loop for ms milliseconds in slices of at most 20 ms, so anything still pending
// reaches the page.
void SpinFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Probe {
    CSettings root;
    std::set<int> taken; // ports the fake finds in use
    int realTaken = 0;   // a proposal that is tried against the real listener instead
    QTcpServer listener; // one real listener on a port of the system's choice
    PortProbe Make() {
        listener.listen(QHostAddress::LocalHost, 0);
        return PortProbe{[this](int previous) { return FindFreePort(root, previous); },
                         [this](const std::string& host, int port) {
                             // The proposal itself is not bound but the listener's own port is, so
                             // this proposal goes through the real check and counts as taken.
                             if (port == realTaken)
                                 return IsPortInUse(host, listener.serverPort()) != FALSE;
                             return taken.count(port) > 0;
                         }};
    }
};

std::vector<std::string> Texts(std::initializer_list<int> ports) {
    std::vector<std::string> out;
    for (int p : ports)
        out.push_back(std::to_string(p));
    return out;
}

} // namespace

TEST(PopulateAvailableHttpPorts, ListsTenFreePortsAndSkipsTakenAndListedOnes) {
    struct Case {
        int realTaken;
        std::string listed;
        std::vector<std::string> ports;
    };
    // The expected lists hold ten ports in steps of 10 from 9010. A taken 9030 is dropped and the
    // list runs on to 9110. A stored ",9045" also drops 9040 and 9050, so the list ends at 9120.
    for (const Case& c : std::vector<Case>{
             {0, "", Texts({9010, 9020, 9030, 9040, 9050, 9060, 9070, 9080, 9090, 9100})},
             {9030, "", Texts({9010, 9020, 9040, 9050, 9060, 9070, 9080, 9090, 9100, 9110})},
             {0, ",9045", Texts({9010, 9020, 9030, 9060, 9070, 9080, 9090, 9100, 9110, 9120})},
         }) {
        Probe probe;
        probe.realTaken = c.realTaken;
        probe.root.RegisterString("HttpSvr\\PortsUsed", c.listed, 0);
        CPortsPage page;
        auto link = std::make_shared<CPortListPage>(&page, &page, probe.Make());
        CPopulateAvailableHttpPortsThread thread(link);
        thread.Start();
        ASSERT_TRUE(corvanta::test::WaitFor([&] { return page.status == "List populated."; }, 60000))
            << c.listed;
        EXPECT_EQ(page.ports, c.ports) << c.realTaken << c.listed;
        link->Detach();
    }
}

TEST(PopulateAvailableHttpPorts, APageClosedWhileFillingKeepsWhatItGot) {
    Probe probe;
    CPortsPage page;
    auto link = std::make_shared<CPortListPage>(&page, &page, probe.Make());
    auto thread = std::make_unique<CPopulateAvailableHttpPortsThread>(link);
    // The page closes when its third entry arrives: the link goes, then the thread is killed.
    page.onAdd = [&] {
        // Detach comes before Kill, so the page is cut off first and no entry after the third may
        // arrive.
        if (page.ports.size() == 3) {
            link->Detach();
            thread->Kill(0, TRUE);
        }
    };
    thread->Start();
    ASSERT_TRUE(corvanta::test::WaitFor([&] { return page.ports.size() >= 3; }, 60000));
    SpinFor(300);
    EXPECT_EQ(page.ports, Texts({9010, 9020, 9030}));
    EXPECT_EQ(page.status, "Populating list...");
    thread.reset();
}
