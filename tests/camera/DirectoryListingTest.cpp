// The public directory: the listing check, the listing posts and the address lookup of a camera
// window in this process, against the maker's web services fixture.
#include "camera/BackgroundThreads.h"
#include "camera/RegisteredMessages.h"
#include "remote/AccountStore.h"
#include "remote/DirectoryClient.h"
#include "tests/camera/MainWindowFixture.h"
#include "tests/camera/MakerWebFixture.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace corvanta::test;

namespace {

constexpr const char* kSavePath = "/Vrel/OnlineUsers/saveuserinfo5.12.php";
constexpr const char* kCheckPath = "/Vrel/OnlineUsers/gridvue.php";
constexpr const char* kLookupPath = "/Vrel/getip.php";

class DirectoryListing : public MainWindowFixture {
protected:
    // The preferred directory host is the maker's fixture, which the reachability check finds and
    // whose lookup page reports an address; the default one answers nobody, unless the camera is
    // listed (its check at the start may run before the reachability check ends).
    void Open(bool listed = false, QJsonObject script = {}) {
        // The fixture's web server must be up before any host is written that points at it.
        ASSERT_TRUE(maker.Started());
        ASSERT_EQ(CreateAccountStore(), 1);
        PrepareCamera("cam1", port);
        // A stored Listed flag makes the camera check its listing as soon as it starts.
        if (listed)
            StoreDword(CameraKey("cam1") + "\\HttpSvr", "Listed", 1);
        platform::CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Maker"), 0);
        auto text = [&](const char* name, std::string value) {
            // The stored text includes its terminating zero, as a registry string value holds it.
            value += '\0';
            key.SetValue(name, REG_SZ, value.data(), value.size());
        };
        // When not listed, the default host is a port that nothing listens on, so requests there
        // fail and only the preferred host answers.
        text("DirectoryHost", listed ? maker.Host() : "127.0.0.1:" + std::to_string(FreePorts(1)));
        text("PreferredDirectoryHost", maker.Host());
        // Bounds each web request; the stalled lookup below expects at least 2900 ms against these
        // 3000.
        const DWORD total = 3000;
        key.SetValue("TotalTimeout", REG_DWORD, &total, 4);
        // The reachability check's lookup learns this address. Its appearance in the list is the
        // sign that the check has ended.
        script[kLookupPath] = QJsonArray{QJsonObject{{"raw", "real_ip=192.0.2.7!"}}};
        maker.Script(script);
        Start();
        // The reachability check has ended once the address it learnt joined the list.
        ASSERT_TRUE(WaitFor(
            [&] {
                std::string list;
                window->GetLocalIP(list, 1);
                return list.find(":Proxy/Router - 192.0.2.7") != std::string::npos;
            },
            30000));
    }
    // Field names in the order the request carried them, so the order of a form is checked as
    // well.
    static std::vector<std::string> Names(const QJsonObject& request) {
        std::vector<std::string> names;
        for (const auto& [name, value] : Fields(request))
            names.push_back(name);
        return names;
    }
    static std::string Field(const QJsonObject& request, const std::string& name) {
        for (const auto& [key, value] : Fields(request))
            if (key == name)
                return value;
        return "<none>";
    }

    MakerWeb maker;
};

} // namespace

TEST_F(DirectoryListing, TheCheckPostsFourFieldsAndTrustsOnlyAListedAnswer) {
    Open();
    // Four replies in turn: a body holding "listed=yes" counts, while the same text with status
    // 404, a stalled answer and "listed=no" do not.
    maker.Script(QJsonObject{
        {kCheckPath, QJsonArray{MakerWeb::Reply("ok listed=yes"), MakerWeb::Reply("listed=yes", 404),
                                MakerWeb::Mode("stall"), MakerWeb::Reply("listed=no")}}});
    EXPECT_TRUE(window->CheckPublicListing());
    EXPECT_FALSE(window->CheckPublicListing());
    EXPECT_FALSE(window->CheckPublicListing());
    EXPECT_FALSE(window->CheckPublicListing());
    const auto requests = maker.Requests(kCheckPath);
    ASSERT_EQ(requests.size(), 4u);
    // The check form carries exactly these four fields in this order. Listed is "N" because Open
    // stored no Listed flag.
    EXPECT_EQ(Names(requests[0]),
              (std::vector<std::string>{"this_is_my_gridvue_id", "port", "listed", "other"}));
    EXPECT_EQ(Field(requests[0], "this_is_my_gridvue_id").size(), 32u);
    EXPECT_EQ(Field(requests[0], "port"), std::to_string(port));
    EXPECT_EQ(Field(requests[0], "listed"), "N");
    EXPECT_EQ(requests[0]["agent"].toString().toStdString(), "Lumivue");
}

TEST_F(DirectoryListing, ListingOnPostsTheFullFormThenRefreshesAndOffWithdraws) {
    Open();
    maker.Script(QJsonObject{
        {kSavePath, QJsonArray{MakerWeb::Reply("x SkeyraIP=203.0.113.7! RealIP=198.51.100.2!")}}});
    // Turning the listing on posts the full form of 15 fields and starts the refresh timer at
    // 300000 ms, five minutes.
    window->EnableOnlineListing(1);
    ASSERT_TRUE(maker.WaitForRequests(kSavePath, 1, 30000));
    auto requests = maker.Requests(kSavePath);
    EXPECT_EQ(Fields(requests[0]).size(), 15u);
    EXPECT_EQ(Field(requests[0], "listed"), "Y");
    EXPECT_EQ(Field(requests[0], "has_id"), "yes");
    EXPECT_EQ(requests[0]["agent"].toString().toStdString(), "Gridvue");
    EXPECT_EQ(requests[0]["http_version"].toString().toStdString(), "HTTP/1.0");
    EXPECT_EQ(window->RunningTimerPeriod(RegMsg("ONLINEUSERS_TIMER")), 300000u);
    std::string seen, real;
    // The addresses named by SkeyraIP and RealIP in the reply are reported some time after the
    // post, so the test waits for them.
    ASSERT_TRUE(WaitFor(
        [&] {
            window->GetReportedAddresses(seen, real);
            return real == "198.51.100.2";
        },
        30000));
    EXPECT_EQ(seen, "203.0.113.7");

    // A timer tick posts only a 6-field refresh.
    window->OnTimer(RegMsg("ONLINEUSERS_TIMER"));
    ASSERT_TRUE(maker.WaitForRequests(kSavePath, 2, 30000));
    EXPECT_EQ(Fields(maker.Requests(kSavePath)[1]).size(), 6u);

    // Turning the listing off posts the full form again with listed "N" and stops the timer, whose
    // period then reads 0.
    window->EnableOnlineListing(0);
    ASSERT_TRUE(maker.WaitForRequests(kSavePath, 3, 30000));
    requests = maker.Requests(kSavePath);
    EXPECT_EQ(Fields(requests[2]).size(), 15u);
    EXPECT_EQ(Field(requests[2], "listed"), "N");
    EXPECT_EQ(window->RunningTimerPeriod(RegMsg("ONLINEUSERS_TIMER")), 0u);
}

TEST_F(DirectoryListing, TheLookupSendsItsBytesAndReadsOneAnswer) {
    Open();
    // Open's reachability check has already made lookup requests, so only later ones are counted.
    const std::size_t before = maker.Requests(kLookupPath).size();
    maker.Script(QJsonObject{
        {kLookupPath, QJsonArray{QJsonObject{{"raw", "ip: real_ip=198.51.100.9!x"}},
                                 QJsonObject{{"raw", "real_ip=198.51.100.9"}}, MakerWeb::Mode("stall")}}});
    std::string address;
    // The address is taken between "real_ip=" and the following "!", ignoring text around them.
    EXPECT_EQ(window->GetExternalIP(address), 1);
    EXPECT_EQ(address, "198.51.100.9");
    const auto requests = maker.Requests(kLookupPath);
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back()["head"].toString().toStdString(),
              ExternalIPRequest(ParseMakerHost(maker.Host())));
    // Without a closing "!" the call returns 0 and leaves the whole answer in address.
    EXPECT_EQ(window->GetExternalIP(address), 0);
    EXPECT_EQ(address, "real_ip=198.51.100.9");
    QElapsedTimer clock;
    clock.start();
    // A stalled lookup returns -1 only once the 3000 ms limit has nearly run out.
    EXPECT_EQ(window->GetExternalIP(address), -1);
    EXPECT_GE(clock.elapsed(), 2900);
}

TEST_F(DirectoryListing, ThePreferredHostThatAnswersServesTheListingAndItsAddressJoinsTheList) {
    // The default host answers nobody: every request below reaches the preferred one.
    Open(false, QJsonObject{{kCheckPath, QJsonArray{MakerWeb::Reply("listed=yes")}},
                            {kSavePath, QJsonArray{MakerWeb::Reply("RealIP=198.51.100.2!")}}});
    // The only lookup so far is the reachability check's, made on the preferred host.
    EXPECT_EQ(maker.Requests(kLookupPath).size(), 1u);
    EXPECT_TRUE(window->CheckPublicListing());
    EXPECT_EQ(maker.Requests(kCheckPath).size(), 1u);
    EXPECT_TRUE(window->SaveUserInfo(0, 1, 1));
    EXPECT_EQ(maker.Requests(kSavePath).size(), 1u);
    std::string address;
    EXPECT_EQ(window->GetExternalIP(address), 1);
    EXPECT_EQ(address, "192.0.2.7");
    // The list still holds the machine's own addresses first.
    std::string list;
    window->GetLocalIP(list, 1);
    EXPECT_EQ(list.rfind(Text("HttpSvr\\IP"), 0), 0u) << list;
    // 16 is the length of ":Proxy/Router - ", so the address first appears right after that label
    // and not earlier in the list.
    EXPECT_EQ(list.find("192.0.2.7"), list.find(":Proxy/Router - 192.0.2.7") + 16) << list;
}

TEST_F(DirectoryListing, AListedCameraChecksItsListingAtTheStart) {
    Open(true, QJsonObject{{kCheckPath, QJsonArray{MakerWeb::Reply("listed=yes")}}});
    // The check runs by itself at the start, so the test waits for the request rather than calling
    // anything.
    ASSERT_TRUE(maker.WaitForRequests(kCheckPath, 1, 30000));
    const QJsonObject check = maker.Requests(kCheckPath)[0];
    EXPECT_EQ(Field(check, "listed"), "Y");
    EXPECT_EQ(Field(check, "port"), std::to_string(port));
}

TEST(DirectoryLookup, OnlyADottedAddressFromTheLookupPageJoinsTheList) {
    // What the lookup page answers reaches the network information reply ("PI") through the list:
    // a host that adds pairs or markup adds nothing there.
    MakerWeb maker;
    ASSERT_TRUE(maker.Started());
    const std::string local = "192.168.1.5:127.0.0.1";
    struct Case {
        std::string answer;
        std::string list;
    };
    for (const Case& c : std::vector<Case>{
             {"real_ip=192.0.2.7!", local + ":Proxy/Router - 192.0.2.7"},
             {"real_ip=192.0.2.7&Injected=<script>alert(1)</script>!", local},
             {"real_ip=<script>alert(1)</script>!", local},
             {"real_ip=192.0.2.7:8080!", local},
             {"real_ip= 192.0.2.7!", local},
             {"real_ip=192.0.2.777!", local},
             {"real_ip=!", local},
         }) {
        maker.Script(
            QJsonObject{{kLookupPath, QJsonArray{QJsonObject{{"raw", QString::fromStdString(c.answer)}}}}});
        // Runs the reachability check directly on a fresh state, with no window involved.
        Internal::BackgroundState state;
        state.preferredHost = maker.Host();
        state.addressList = local;
        Internal::ServerReachability(state);
        // Only a bare dotted address between "real_ip=" and "!" is appended, with its label. Added
        // pairs, markup, a port, a leading blank, an octet of 777 or an empty value leave the list
        // unchanged.
        EXPECT_EQ(state.addressList, c.list) << c.answer;
        // In every case the preferred host answered, so it becomes the directory host whatever its
        // answer held.
        EXPECT_EQ(state.directoryHost, maker.Host()) << c.answer;
    }
    // One lookup request for each of the seven cases.
    EXPECT_EQ(maker.Requests(kLookupPath).size(), 7u);
}
