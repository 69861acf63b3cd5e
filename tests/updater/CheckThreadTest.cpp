// The check thread against the maker's web services fixture, on a simulated clock.
#include "updater/CheckThread.h"

#include "common/Clock.h"
#include "tests/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace updivo {
namespace {

using namespace corvanta::test;

class FakeHandOver : public IReplyHandOver {
public:
    bool HandOver(const std::string& text, const std::function<bool()>&) override {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
        return true;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// A simulated clock that counts the waits begun on it, so that the test moves time on only after
// the thread has taken the last step and waits again.
class SteppingClock : public IClock {
public:
    LocalTime NowLocal() const override { return m_clock.NowLocal(); }
    std::int64_t MonotonicMs() const override { return m_clock.MonotonicMs(); }
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t timeoutMs,
                 const std::function<bool()>& pred) const override {
        ++m_waits;
        return m_clock.WaitFor(lock, cv, timeoutMs, pred);
    }
    // Moves on a second once the thread waits, then waits (at most 30 s of real time) until it has
    // begun its next wait.
    bool Step() {
        if (!m_clock.WaitForWaiters(1, 30000))
            return false;
        const int before = m_waits;
        m_clock.Advance(1000);
        return corvanta::test::WaitFor([&] { return m_waits > before && m_clock.Waiters() >= 1; }, 30000);
    }

private:
    CSimulatedClock m_clock;
    mutable std::atomic<int> m_waits{0};
};

class CheckThreadTest : public ::testing::Test {
protected:
    void SetUp() override { InstallClock(&m_clock); }
    void TearDown() override { InstallClock(nullptr); }

    // Moves the simulated time on a second at a time, until done() holds; false after `seconds`
    // simulated seconds without it.
    bool RunUntil(const std::function<bool()>& done, int seconds) {
        for (int i = 0; i < seconds && !done(); ++i)
            if (!m_clock.Step())
                return false;
        return done();
    }

    MakerWeb m_web;
    SteppingClock m_clock;
};

TEST_F(CheckThreadTest, StatusTwoHundredBodiesGoToTheTrayCutTo65535Bytes) {
    ASSERT_TRUE(m_web.Started());
    struct Case {
        const char* name;
        QJsonObject reply;
        int handedOver; // -1: nothing
    } cases[] = {
        {"short", MakerWeb::Reply("P\n1\n2.0\nhttps://x/i\n0\n"), 22},
        {"70000 bytes", QJsonObject{{"body", "0123456789"}, {"size", 70000}}, 65535},
        {"over the client's limit", QJsonObject{{"body", "0123456789"}, {"size", 8388609}}, -1},
        {"status 500", MakerWeb::Reply("P\n1\n", 500), -1},
    };
    MakerSite site;
    site.url = m_web.HttpUrl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_web.Script(QJsonObject{{MakerWeb::kCheckPath, QJsonArray{c.reply}}});
        const std::size_t before = m_web.Requests(MakerWeb::kCheckPath).size();
        auto handOver = std::make_shared<FakeHandOver>();
        CCheckThread thread(handOver, site);
        thread.Start();
        ASSERT_TRUE(thread.Add({"P", HelperPath("failing-app"), 3600, 0}));
        ASSERT_TRUE(RunUntil([&] { return m_web.Requests(MakerWeb::kCheckPath).size() > before; }, 60));
        QJsonObject request = m_web.Requests(MakerWeb::kCheckPath).back();
        EXPECT_EQ(request["agent"].toString(), "Corvanta Version Checker 1.0");
        EXPECT_EQ(Fields(request), (std::vector<std::pair<std::string, std::string>>{
                                       {"software_id", "P"}, {"version", "1.2.3.4"}}));
        std::vector<std::string> texts = handOver->Texts();
        if (c.handedOver < 0) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].size(), static_cast<std::size_t>(c.handedOver));
        }
    }
}

TEST_F(CheckThreadTest, AnExecutableWithoutAVersionIsNotAskedAbout) {
    ASSERT_TRUE(m_web.Started());
    m_web.Script(QJsonObject{{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Reply("no update available")}}});
    MakerSite site;
    site.url = m_web.HttpUrl();
    auto handOver = std::make_shared<FakeHandOver>();
    CCheckThread thread(handOver, site);
    thread.Start();
    ASSERT_TRUE(thread.Add({"N", HelperPath("failing-app-norecord"), 3600, 0}));
    ASSERT_TRUE(thread.Add({"M", DataRoot() + "/missing", 3600, 0}));
    ASSERT_TRUE(thread.Add({"Q", HelperPath("failing-app"), 3600, 0}));
    // Each tick takes the first due entry; Q's request shows that the two before it were taken.
    ASSERT_TRUE(RunUntil([&] { return !m_web.Requests(MakerWeb::kCheckPath).empty(); }, 60));
    std::vector<QJsonObject> requests = m_web.Requests(MakerWeb::kCheckPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Fields(requests[0])[0].second, "Q");
}

} // namespace
} // namespace updivo
