// Login nonces: which entry an issue takes, their lifetime, uniqueness and the digest check.

#include "webserver/LoginNonceTable.h"

#include "common/Clock.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class LoginNonceTable : public ::testing::Test {
protected:
    void SetUp() override { InstallClock(&m_clock); }
    void TearDown() override { InstallClock(nullptr); }
    void AdvanceSeconds(int seconds) { m_clock.Advance(seconds * 1000LL); }

    CSimulatedClock m_clock;
    CLoginNonceTable m_table;
};

TEST_F(LoginNonceTable, IssuesTakeEntriesInOrderWithTheirOwnNonces) {
    std::set<std::int64_t> nonces;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t nonce = m_table.Issue("10.0.0.1"); // all in the same second
        EXPECT_GE(nonce, 0);
        EXPECT_LE(nonce, 0x7FFFFFFF);
        nonces.insert(nonce);
        const CLoginNonceTable::Entry entry = m_table.GetEntry(i);
        EXPECT_EQ(entry.address, "10.0.0.1");
        EXPECT_EQ(entry.nonce, nonce);
    }
    EXPECT_EQ(nonces.size(), 3u);
    EXPECT_EQ(m_table.GetEntry(3).issueTime, 0);
}

TEST_F(LoginNonceTable, AnEntryLives600Seconds) {
    m_table.Issue("a");
    AdvanceSeconds(600);
    m_table.Issue("b"); // entry 0 is exactly 600 s old: still live
    EXPECT_EQ(m_table.GetEntry(0).address, "a");
    EXPECT_EQ(m_table.GetEntry(1).address, "b");
    AdvanceSeconds(1);
    m_table.Issue("c"); // entry 0 is 601 s old: reused
    EXPECT_EQ(m_table.GetEntry(0).address, "c");
    EXPECT_EQ(m_table.GetEntry(1).address, "b");
}

TEST_F(LoginNonceTable, AFullTableReplacesTheOldestAndNoncesStayUnique) {
    std::set<std::int32_t> nonces;
    m_table.Issue("first");
    AdvanceSeconds(1);
    for (int i = 1; i < CLoginNonceTable::kEntries; ++i)
        m_table.Issue("x");
    for (int i = 0; i < CLoginNonceTable::kEntries; ++i)
        nonces.insert(m_table.GetEntry(i).nonce);
    EXPECT_EQ(nonces.size(), static_cast<std::size_t>(CLoginNonceTable::kEntries));

    AdvanceSeconds(1);
    m_table.Issue("y"); // replaces entry 0, the oldest
    EXPECT_EQ(m_table.GetEntry(0).address, "y");
    m_table.Issue("z"); // all as old as each other now but entry 0: the lowest index of them
    EXPECT_EQ(m_table.GetEntry(1).address, "z");
    EXPECT_EQ(m_table.GetEntry(2).address, "x");
}

TEST_F(LoginNonceTable, ASpentEntryIsTheFirstReused) {
    m_table.Issue("a");
    const std::string nonce = CLoginNonceTable::NonceText(m_table.Issue("b"));
    m_table.Issue("c");
    EXPECT_TRUE(m_table.CheckDigest("b", "ann", "secret", LoginDigest("ann", "secret", nonce)));
    EXPECT_EQ(m_table.GetEntry(1).issueTime, 0);
    m_table.Issue("d");
    EXPECT_EQ(m_table.GetEntry(1).address, "d");
}

TEST_F(LoginNonceTable, DigestCheck) {
    struct Case {
        const char* what;
        const char* address; // of the check; the nonce went to "10.0.0.1"
        int ageSeconds;
        std::string (*sent)(const std::string& digest);
        bool accepted;
    };
    const Case cases[] = {
        {"as issued", "10.0.0.1", 0, [](const std::string& d) { return d; }, true},
        {"blanks around", "10.0.0.1", 0, [](const std::string& d) { return " \t" + d + " \r\n"; }, true},
        {"at 600 s", "10.0.0.1", 600, [](const std::string& d) { return d; }, true},
        {"at 601 s", "10.0.0.1", 601, [](const std::string& d) { return d; }, false},
        {"another address", "10.0.0.2", 0, [](const std::string& d) { return d; }, false},
        {"upper case", "10.0.0.1", 0,
         [](const std::string& d) {
             std::string u = d;
             for (char& c : u)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return u;
         },
         false},
        {"another password", "10.0.0.1", 0,
         [](const std::string&) { return LoginDigest("ann", "other", "1"); }, false},
    };
    for (const Case& c : cases) {
        CLoginNonceTable table;
        const std::string nonce = CLoginNonceTable::NonceText(table.Issue("10.0.0.1"));
        AdvanceSeconds(c.ageSeconds);
        const std::string digest = c.sent(LoginDigest("ann", "secret", nonce));
        EXPECT_EQ(table.CheckDigest(c.address, "ann", "secret", digest) != FALSE, c.accepted) << c.what;
        if (c.accepted) { // spent: the same digest never logs in twice
            EXPECT_FALSE(table.CheckDigest(c.address, "ann", "secret", digest)) << c.what;
        }
    }
}

TEST_F(LoginNonceTable, EveryLiveNonceOfTheAddressIsTried) {
    const std::string older = CLoginNonceTable::NonceText(m_table.Issue("a"));
    const std::string newer = CLoginNonceTable::NonceText(m_table.Issue("a"));
    EXPECT_TRUE(m_table.CheckDigest("a", "ann", "pw", LoginDigest("ann", "pw", older)));
    EXPECT_TRUE(m_table.CheckDigest("a", "ann", "pw", LoginDigest("ann", "pw", newer)));
}

TEST(LoginDigestText, IsMd5OfTheTwoHalves) {
    // md5hex(md5hex("ann:secret") ":" md5hex("secret=42")), worked out independently.
    EXPECT_EQ(LoginDigest("ann", "secret", "42"), "19ac7c226823239fe4a0d5b058c9fe85");
    // Inputs are digested whole, however long.
    EXPECT_EQ(LoginDigest(std::string(5000, 'n'), "b", "1"), "131c950ff9eb4b0b4fe113f31fda0773");
}

} // namespace
