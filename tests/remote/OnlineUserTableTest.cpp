// The session table: the console, entries and their ids, idle expiry, polls and the limits.

#include "remote/OnlineUserTable.h"

#include "common/Clock.h"
#include "common/SkeyraLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

class OnlineUserTable : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&m_clock);
        m_table.SetOwnAddress("192.168.1.5");
    }
    void TearDown() override { InstallClock(nullptr); }
    void AdvanceSeconds(int seconds) { m_clock.Advance(seconds * 1000LL); }
    static std::string LogText() {
        std::ifstream in(CSkeyraLog().GetPath(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CSimulatedClock m_clock;
    COnlineUserTable m_table;
};

TEST_F(OnlineUserTable, TheConsoleOnAProvenChannel) {
    const struct {
        const char* address;
        BOOL channel;
        int index;
    } cases[] = {
        {"127.0.0.1", TRUE, 0},   {"192.168.1.5", TRUE, 0}, {"10.0.0.9", TRUE, -1},
        {"127.0.0.1", FALSE, -1}, {"", TRUE, -1},
    };
    for (const auto& c : cases) {
        std::string group = "before";
        EXPECT_EQ(m_table.Find("console", c.address, c.channel, group), c.index) << c.address << c.channel;
        EXPECT_EQ(group, c.index == 0 ? "admin" : "before") << c.address;
    }
    // The console occupies no entry and nothing of it is kept.
    EXPECT_EQ(m_table.Touch("console", "127.0.0.1", TRUE, TRUE), 0);
    m_table.SetTalk("console", "127.0.0.1", TRUE, 1);
    EXPECT_EQ(m_table.GetTalk("console", "127.0.0.1", TRUE), 0);
    EXPECT_EQ(m_table.Add("console", "127.0.0.1", TRUE, "admin"), -1);
    EXPECT_EQ(m_table.GetCount(), 0);
    // Elsewhere "console" is an ordinary name.
    EXPECT_EQ(m_table.Add("console", "127.0.0.1", FALSE, "video"), 0);
    std::string group;
    EXPECT_EQ(m_table.Find("console", "127.0.0.1", FALSE, group), 0);
    EXPECT_EQ(group, "video");
    EXPECT_EQ(m_table.GetCount(), 1);
}

TEST_F(OnlineUserTable, EntriesAndTheirSessions) {
    EXPECT_EQ(m_table.Add("ann", "10.0.0.1", FALSE, "track"), 0);
    EXPECT_EQ(m_table.Add("ann", "10.0.0.2", FALSE, "video"), 1);  // the same user from another address
    EXPECT_EQ(m_table.Add("ann", "10.0.0.1", FALSE, "admin"), -1); // has one already
    std::string group;
    EXPECT_EQ(m_table.Find("ann", "10.0.0.2", FALSE, group), 1);
    EXPECT_EQ(group, "video");

    // Logins in one second get their own random ids, plain "%d" digits.
    const std::string first = m_table.GetSessionText(0), second = m_table.GetSessionText(1);
    EXPECT_NE(first, second);
    for (const std::string& id : {first, second})
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_EQ(m_table.FindBySession("ann", second, group), 1);
    EXPECT_EQ(m_table.FindBySession("bob", second, group), -1);

    // A fresh entry polled 6 s before its login; a poll moves both times, a request only the access.
    const OnlineUserSlot& slot = m_table.GetSlot(0);
    EXPECT_EQ(slot.lastPoll, slot.loginTime - 6);
    AdvanceSeconds(5);
    EXPECT_EQ(m_table.Touch("ann", "10.0.0.1", FALSE, FALSE), 0);
    EXPECT_EQ(slot.lastAccess, slot.loginTime + 5);
    EXPECT_EQ(slot.lastPoll, slot.loginTime - 6);
    AdvanceSeconds(5);
    EXPECT_EQ(m_table.TouchBySession("ann", first, TRUE), 0);
    EXPECT_EQ(slot.lastPoll, slot.lastAccess);
    EXPECT_EQ(slot.lastAccess, slot.loginTime + 10);

    m_table.SetTalk("ann", "10.0.0.1", FALSE, 1);
    EXPECT_EQ(m_table.GetTalk("ann", "10.0.0.1", FALSE), 1);
    EXPECT_EQ(m_table.GetTalk("ann", "10.0.0.3", FALSE), 0);
}

TEST_F(OnlineUserTable, IdleSessionsExpire) {
    m_table.Add("guest00", "10.0.0.1", FALSE, "guest");
    m_table.Add("ann", "10.0.0.2", FALSE, "track");
    AdvanceSeconds(180);
    EXPECT_EQ(m_table.ExpireSessions(), 0); // a guest 180 s idle stays
    AdvanceSeconds(1);
    EXPECT_EQ(m_table.ExpireSessions(), 1); // at 181 s it goes, with a log line
    EXPECT_FALSE(m_table.GetSlot(0).inUse);
    const std::string log = LogText();
    EXPECT_NE(log.find("\tuserID=guest00\tIP=10.0.0.1\tGroup=guest\tExpired\r\n"), std::string::npos) << log;

    AdvanceSeconds(600 - 181);
    EXPECT_EQ(m_table.ExpireSessions(), 0); // anybody else 600 s idle stays
    const std::string session = m_table.GetSessionText(1);
    AdvanceSeconds(1);
    EXPECT_EQ(m_table.ExpireSessions(), 1); // at 601 s it goes, silently
    EXPECT_EQ(LogText(), log);
    EXPECT_EQ(m_table.GetCount(), 0);

    // An expired session id is gone, also when the user logs in again.
    m_table.Add("ann", "10.0.0.2", FALSE, "track");
    std::string group;
    if (m_table.GetSessionText(0) != session) { // a new random id (equal only by a 1 in 2^31 chance)
        EXPECT_EQ(m_table.FindBySession("ann", session, group), -1);
    }
}

TEST_F(OnlineUserTable, TheLowestFreeEntryAndTheLimits) {
    for (int i = 0; i < 3; ++i)
        m_table.Add("u" + std::to_string(i), "10.0.0.1", FALSE, "video");
    AdvanceSeconds(601);
    m_table.Touch("u0", "10.0.0.1", FALSE, FALSE);
    m_table.Touch("u2", "10.0.0.1", FALSE, FALSE);
    EXPECT_EQ(m_table.ExpireSessions(), 1);
    EXPECT_EQ(m_table.Add("new", "10.0.0.1", FALSE, "video"), 1);

    for (int i = 3; i < COnlineUserTable::kSlots; ++i)
        ASSERT_GE(m_table.Add("u" + std::to_string(i), "10.0.0.1", FALSE, "video"), 0);
    EXPECT_EQ(m_table.GetCount(), 100);
    EXPECT_EQ(m_table.Add("one-more", "10.0.0.1", FALSE, "video"), -1);
    std::set<std::string> ids;
    for (int i = 0; i < COnlineUserTable::kSlots; ++i)
        ids.insert(m_table.GetSessionText(i));
    EXPECT_EQ(ids.size(), 100u);
}

TEST_F(OnlineUserTable, GuestsOnlineAtOnceAreLimitedNotGuestsEver) {
    // 100 guests fill the table; once they have expired, new guests take their entries, and the
    // limit holds again for the guests online then.
    for (int i = 0; i < COnlineUserTable::kSlots; ++i)
        ASSERT_EQ(m_table.AddGuest("guest", "10.0.0." + std::to_string(i)), i);
    EXPECT_EQ(m_table.AddGuest("guest", "10.0.1.1"), -1);
    AdvanceSeconds(181);
    EXPECT_EQ(m_table.ExpireSessions(), 100);
    EXPECT_EQ(m_table.GetCount(), 0);
    ASSERT_EQ(m_table.AddGuest("guest", "10.0.1.1"), 0);
    EXPECT_EQ(m_table.GetSlot(0).userName, "guest00");
    EXPECT_EQ(m_table.FindGuest("guest", "10.0.1.1"), 0);
    // The old guest of that entry is not the new one.
    EXPECT_EQ(m_table.FindGuest("guest", "10.0.0.0"), -1);
    for (int i = 1; i < COnlineUserTable::kSlots; ++i)
        ASSERT_EQ(m_table.AddGuest("guest", "10.0.2." + std::to_string(i)), i);
    EXPECT_EQ(m_table.FindFreeSlot("guest"), -1);
    EXPECT_EQ(m_table.AddGuest("guest", "10.0.3.1"), -1);
}

} // namespace
