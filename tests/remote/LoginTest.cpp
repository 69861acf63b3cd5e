// Login, the group mapping, access and the common steps of a request, on a fake main window.

#include "tests/remote/FakeMainWindow.h"

#include "common/Clock.h"
#include "remote/AccountStore.h"
#include "webserver/LoginNonceTable.h"

#include <gtest/gtest.h>

namespace {

// Fixture for the login tests. SetUp installs m_clock as the clock the code under test reads, and
// gives the fake window the own address 192.168.1.5. It requires CreateAccountStore to return 1
// before any case runs. TearDown installs nullptr, so the fixture's clock is not left installed
// after the fixture is destroyed.
class Login : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&m_clock);
        m_window.m_users.SetOwnAddress("192.168.1.5");
        ASSERT_EQ(CreateAccountStore(), 1);
    }
    void TearDown() override { InstallClock(nullptr); }

    // A digest for the account made with a fresh nonce of the client.
    static std::string Digest(const std::string& user, const std::string& password,
                              const std::string& client) {
        // Each call issues a new nonce for the client address from the shared nonce table. A
        // digest made here for one address is refused from another, and its nonce can be spent
        // only once (see RefusedDigestsAndAFullTable).
        return LoginDigest(user, password, CLoginNonceTable::NonceText(TheLoginNonceTable().Issue(client)));
    }

    CSimulatedClock m_clock;
    CFakeMainWindow m_window;
};

// No account exists here, so only the console and guests can get in. Result 2 is the console, 4 is
// a guest and -2 is a refusal. "unset" in consoleSize means PHPLogin left that output alone. The
// window's table is shared by all cases, so the guest entries pile up in order: guest00 at index
// 0, myguestname01 at 1, then "my guest_1-a.b02" at 2.
TEST_F(Login, WithoutAnAccount) {
    const struct {
        const char* user;
        const char* password;
        const char* client;
        const char* group;
        BOOL channel;
        BOOL guests;
        int result;
        const char* userAfter;
        const char* consoleSize;
    } cases[] = {
        {"console", "", "127.0.0.1", "admin", TRUE, TRUE, 2, "console", "ConsoleSize=Small&"},
        {"console", "", "192.168.1.5", "admin", TRUE, TRUE, 2, "console", "ConsoleSize=Small&"},
        {"console", "", "10.0.0.9", "admin", TRUE, TRUE, -2, "console", "ConsoleSize=Small&"},
        {"console", "", "127.0.0.1", "admin", FALSE, TRUE, -2, "console", "unset"}, // an ordinary name
        {"bob", "", "10.0.0.9", "video", TRUE, TRUE, -2, "bob", "unset"},
        {"guest", "", "10.0.0.1", "guest", FALSE, TRUE, 4, "guest00", "ConsoleSize=Small&"},
        {"myguestname", "x", "10.0.0.1", "guest", FALSE, TRUE, 4, "myguestname01", "ConsoleSize=Small&"},
        {"myguestname", "x", "10.0.0.1", "video", FALSE, TRUE, -2, "myguestname", "ConsoleSize=Small&"},
        {"guest", "", "10.0.0.2", "guest", FALSE, FALSE, -2, "guest", "ConsoleSize=Small&"},
        {"guest&Group=admin", "", "10.0.0.2", "guest", FALSE, TRUE, -2, "guest&Group=admin", "unset"},
        {"guest\x01", "", "10.0.0.2", "guest", FALSE, TRUE, -2, "guest\x01", "unset"},
        {"gu\nest", "", "10.0.0.2", "guest", FALSE, TRUE, -2, "gu\nest", "unset"},
        // Guest names keep to letters, digits, blank, "_", "-" and ".": nothing of the user list's
        // separators or markup.
        {"my guest_1-a.b", "x", "10.0.0.2", "guest", FALSE, TRUE, 4, "my guest_1-a.b02",
         "ConsoleSize=Small&"},
        {"guest:x", "x", "10.0.0.2", "guest", FALSE, TRUE, -2, "guest:x", "ConsoleSize=Small&"},
        {"guest#x", "x", "10.0.0.2", "guest", FALSE, TRUE, -2, "guest#x", "ConsoleSize=Small&"},
        {"guest@x", "x", "10.0.0.2", "guest", FALSE, TRUE, -2, "guest@x", "ConsoleSize=Small&"},
        {"guest!x", "x", "10.0.0.2", "guest", FALSE, TRUE, -2, "guest!x", "ConsoleSize=Small&"},
        {"guest<b>", "x", "10.0.0.2", "guest", FALSE, TRUE, -2, "guest<b>", "ConsoleSize=Small&"},
        {"guest\xE9", "x", "10.0.0.2", "guest", FALSE, TRUE, -2, "guest\xE9", "ConsoleSize=Small&"},
    };
    for (const auto& c : cases) {
        m_window.m_allowGuests = c.guests;
        // Both outputs start as "unset", so a case can tell "not written" apart from "written
        // empty".
        std::string user = c.user, session = "unset", consoleSize = "unset";
        EXPECT_EQ(PHPLogin(m_window, user, c.password, c.client, c.group, c.channel, session, consoleSize),
                  c.result)
            << c.user << " " << c.client;
        EXPECT_EQ(user, c.userAfter) << c.user;
        EXPECT_EQ(consoleSize, c.consoleSize) << c.user;
        // A guest's given name ends in its two-digit entry index. For example, "myguestname01"
        // gives stoi("01") = 1, and the returned session must be that entry's session text.
        if (c.result == 4)
            EXPECT_EQ(session, m_window.m_users.GetSessionText(std::stoi(user.substr(user.size() - 2))))
                << c.user;
        else
            EXPECT_EQ(session, "unset") << c.user;
    }
}

// Guest names get the entry index appended to the whole requested name. Guest logins never take
// over an entry made by an account login, or one of another address, even when the names look
// alike.
TEST_F(Login, AGuestLoginTakesOnlyAGuestEntryOfItsNameAndAddress) {
    // An administrator whose account name holds "guest", and a guest, both at 10.0.0.1 (every local
    // user and every host behind one NAT share an address).
    ASSERT_EQ(AddAccount("boardguest", "pw", "q", "a", "tune"), 0);
    std::string admin = "boardguest", adminSession, consoleSize;
    // The account group "tune" maps to admin, and result 0 goes with that mapping (see
    // AccountGroupsMapToSessionGroups).
    ASSERT_EQ(PHPLogin(m_window, admin, Digest("boardguest", "pw", "10.0.0.1"), "10.0.0.1", "admin", FALSE,
                       adminSession, consoleSize),
              0);
    std::string guest = "guest", guestSession;
    // Index 0 is held by the administrator, so the first guest gets index 1 and the name
    // "guest01".
    ASSERT_EQ(PHPLogin(m_window, guest, "", "10.0.0.1", "guest", FALSE, guestSession, consoleSize), 4);
    ASSERT_EQ(guest, "guest01");

    // Guests named after those entries get entries of their own.
    const struct {
        const char* user;
        const char* userAfter;
    } cases[] = {{"boardguest", "boardguest02"}, {"guest01", "guest0103"}};
    for (const auto& c : cases) {
        std::string user = c.user, session;
        // A guest with another name than "guest" gives any password.
        EXPECT_EQ(PHPLogin(m_window, user, "x", "10.0.0.1", "guest", FALSE, session, consoleSize), 4)
            << c.user;
        EXPECT_EQ(user, c.userAfter);
        EXPECT_NE(session, adminSession) << c.user;
        EXPECT_NE(session, guestSession) << c.user;
    }
    std::string group;
    // The guest logins left both earlier entries as they were, including their groups and session
    // texts.
    EXPECT_EQ(m_window.m_users.Find("boardguest", "10.0.0.1", FALSE, group), 0);
    EXPECT_EQ(group, "admin");
    EXPECT_EQ(m_window.m_users.GetSessionText(0), adminSession);
    EXPECT_EQ(m_window.m_users.Find("guest01", "10.0.0.1", FALSE, group), 1);
    EXPECT_EQ(group, "guest");
    EXPECT_EQ(m_window.m_users.GetSessionText(1), guestSession);

    // The guest logging in again from its address gets its own entry back; from another address a
    // new one.
    std::string again = "guest", session;
    EXPECT_EQ(PHPLogin(m_window, again, "", "10.0.0.1", "guest", FALSE, session, consoleSize), 4);
    EXPECT_EQ(again, "guest01");
    EXPECT_EQ(session, guestSession);
    again = "guest";
    EXPECT_EQ(PHPLogin(m_window, again, "", "10.0.0.2", "guest", FALSE, session, consoleSize), 4);
    // Indices 0 to 3 are taken, so a guest from a new address gets 4 and the name "guest04".
    EXPECT_EQ(again, "guest04");
}

// Each case adds a new account user0, user1, and so on, so its entry lands at the next free index.
// Group matching ignores case ("TRACK", "Move"). In this table, 3 goes with a requested group
// other than the mapped one. An account mapped to admin returns 0 even when video is requested.
// "track|move" is accepted with an empty entry group.
TEST_F(Login, AccountGroupsMapToSessionGroups) {
    const struct {
        const char* accountGroup;
        const char* requested;
        int result;
        const char* entryGroup;
    } cases[] = {
        {"tune", "video", 0, "admin"},         {"TRACK", "track", 1, "track"},
        {"track", "admin", 3, "track"},        {"move", "", 2, "remotecontrol"},
        {"Move", "track", 3, "remotecontrol"}, {"see", "admin", 3, "video"},
        {"track|move", "track", 3, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // n makes every account name unique, so no case reuses an earlier case's entry.
        const std::string name = "user" + std::to_string(n++);
        ASSERT_EQ(AddAccount(name.c_str(), "pw", "q", "a", c.accountGroup), 0) << c.accountGroup;
        std::string user = name, session, consoleSize;
        EXPECT_EQ(PHPLogin(m_window, user, Digest(name, "pw", "10.0.0.1"), "10.0.0.1", c.requested, FALSE,
                           session, consoleSize),
                  c.result)
            << c.accountGroup;
        std::string group;
        const int index = m_window.m_users.Find(name, "10.0.0.1", FALSE, group);
        ASSERT_GE(index, 0) << c.accountGroup;
        EXPECT_EQ(group, c.entryGroup) << c.accountGroup;
        EXPECT_EQ(session, m_window.m_users.GetSessionText(index));
    }
    // Logging in again from the same address keeps the entry, its group and its session id.
    std::string user = "user1", session, consoleSize;
    EXPECT_EQ(PHPLogin(m_window, user, Digest("user1", "pw", "10.0.0.1"), "10.0.0.1", "admin", FALSE, session,
                       consoleSize),
              3);
    EXPECT_EQ(session, m_window.m_users.GetSessionText(1));
}

TEST_F(Login, RefusedDigestsAndAFullTable) {
    ASSERT_EQ(AddAccount("ann", "secret", "q", "a", "see"), 0);
    std::string user = "ann", session, consoleSize;
    const std::string digest = Digest("ann", "secret", "10.0.0.1");
    EXPECT_EQ(PHPLogin(m_window, user, digest, "10.0.0.2", "video", FALSE, session, consoleSize),
              -2); // other address
    EXPECT_EQ(PHPLogin(m_window, user, Digest("ann", "wrong", "10.0.0.1"), "10.0.0.1", "video", FALSE,
                       session, consoleSize),
              -2);
    EXPECT_EQ(CheckAccountLogin("nobody", digest.c_str(), "10.0.0.1"), 1);
    std::string message;
    GetAccountStoreMessage(message);
    EXPECT_EQ(message, "Wrong user ID or password.");

    // Fill every slot of the session table with entries at another address, so a valid login finds
    // no free entry.
    for (int i = 0; i < COnlineUserTable::kSlots; ++i)
        ASSERT_GE(m_window.m_users.Add("u" + std::to_string(i), "10.0.0.3", FALSE, "video"), 0);
    // The result is -5, not the -2 of a refused digest. So the digest passed the check here, which
    // means the refusals above had left its nonce usable.
    EXPECT_EQ(PHPLogin(m_window, user, digest, "10.0.0.1", "video", FALSE, session, consoleSize), -5);
    // The nonce was spent all the same.
    EXPECT_EQ(CheckAccountLogin("ann", digest.c_str(), "10.0.0.1"), 1);
}

// Guests need m_allowGuests unless the access user is "console", and other groups are unaffected.
// PHPGetGroup answers -1 for a guest entry and for an unknown name.
TEST_F(Login, AccessAndTheGroupQuery) {
    EXPECT_TRUE(IsAccessAllowed(m_window, "guest", ""));
    m_window.m_allowGuests = FALSE;
    EXPECT_FALSE(IsAccessAllowed(m_window, "guest", ""));
    EXPECT_TRUE(IsAccessAllowed(m_window, "guest", "console"));
    EXPECT_TRUE(IsAccessAllowed(m_window, "video", ""));

    m_window.m_users.Add("guest00", "10.0.0.1", FALSE, "guest");
    m_window.m_users.Add("ann", "10.0.0.1", FALSE, "track");
    std::string group;
    EXPECT_EQ(PHPGetGroup(m_window, "guest00", "10.0.0.1", FALSE, group), -1);
    EXPECT_EQ(PHPGetGroup(m_window, "bob", "10.0.0.1", FALSE, group), -1);
    // The table keeps whole seconds: 7000 ms on the clock shows up as lastAccess = loginTime + 7
    // on ann's entry (index 1).
    m_clock.Advance(7000);
    EXPECT_EQ(PHPGetGroup(m_window, "ann", "10.0.0.1", FALSE, group), 0);
    EXPECT_EQ(group, "track");
    EXPECT_EQ(m_window.m_users.GetSlot(1).lastAccess, m_window.m_users.GetSlot(1).loginTime + 7);
}

TEST_F(Login, CommonStepsOfARequest) {
    COnlineUserTable& users = m_window.m_users;
    users.Add("ad", "10.0.0.1", FALSE, "admin");
    users.Add("tr", "10.0.0.1", FALSE, "track");
    users.Add("gu00", "10.0.0.1", FALSE, "guest");
    // The session text is taken once here, because the cases point at this string.
    const std::string trSession = users.GetSessionText(1);
    const std::string wrongSession = "x";
    const struct {
        const char* user;
        const char* client;
        BOOL channel;
        const char* accessUser;
        unsigned groups;
        BOOL guests;
        const std::string* session;
        int index;
    } cases[] = {
        {"ad", "10.0.0.1", FALSE, "", kGroupAdmin, TRUE, nullptr, 0},
        {"tr", "10.0.0.1", FALSE, "", kGroupAdmin, TRUE, nullptr, -1},
        {"tr", "10.0.0.1", FALSE, "", kGroupAdmin | kGroupTrack, TRUE, nullptr, 1},
        {"gu00", "10.0.0.1", FALSE, "", kAnyGroup, FALSE, nullptr, -1},
        {"gu00", "10.0.0.1", FALSE, "console", kAnyGroup, FALSE, nullptr, 2},
        {"bob", "10.0.0.1", FALSE, "", kAnyGroup, TRUE, nullptr, -1},
        {"console", "127.0.0.1", TRUE, "", kGroupAdmin, TRUE, nullptr, 0},
        {"console", "127.0.0.1", FALSE, "", kAnyGroup, TRUE, nullptr, -1},
        {"tr", "10.0.0.7", FALSE, "", kGroupTrack, TRUE, &trSession, 1},
        {"tr", "10.0.0.7", FALSE, "", kGroupTrack, TRUE, &wrongSession, -1},
    };
    for (const auto& c : cases) {
        m_window.m_allowGuests = c.guests;
        RemoteRequest request;
        request.user = c.user;
        request.client = c.client;
        request.consoleChannel = c.channel;
        request.accessUser = c.accessUser;
        request.groups = c.groups;
        request.session = c.session;
        std::string group = "none";
        // Each case moves the clock one second, so a touched entry's lastAccess differs from any
        // earlier value.
        m_clock.Advance(1000);
        EXPECT_EQ(BeginRemoteRequest(m_window, request, group), c.index) << c.user << " " << c.accessUser;
        // Index 0 is skipped because the console case also answers 0, and it has no entry to
        // check.
        if (c.index > 0) { // a session entry: touched now
            EXPECT_EQ(users.GetSlot(c.index).lastAccess, COnlineUserTable::Now()) << c.user;
            EXPECT_EQ(group, users.GetSlot(c.index).group);
        }
    }
}

} // namespace
