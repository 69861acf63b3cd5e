// The user lists, talk flags, remote requests and the message board over the command socket, on a
// fake main window with a simulated clock: the replies, what the board shows and writes, the sounds
// played and the dialogs opened.

#include "tests/fixtures/cs/CommandClient.h"
#include "tests/remote/FakeCommandWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/webserver/WebServerTestSupport.h"

#include "common/Clock.h"
#include "platform/Sound.h"
#include "remote/ChatDlg.h"
#include "remote/RemoteRequestDlg.h"
#include "remote/UserListCommands.h"
#include "webserver/PHPSocketDoc.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace {

using namespace webtest;

// Returns the whole file as bytes, or an empty string when it cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ctime text of a time, without its trailing newline, in the form the Gu and Ga replies use
// for login times. It uses local time, like ctime.
std::string CTimeText(std::int64_t t) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::string text = std::ctime(&time);
    text.pop_back();
    return text;
}

// Each test gets a simulated clock and a web root with a temp folder, where the board writes
// per-user files. It also gets commands whose sounds are only recorded in m_sounds, and a command
// socket on port 0 whose handlers hold the window and the commands.
class RemoteCommands : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&m_clock);
        m_window.m_webRoot = corvanta::test::DataRoot() + "/www";
        std::filesystem::create_directories(m_window.m_webRoot + "/temp");
        m_commands = std::make_unique<CRemoteCommands>(m_window);
        m_commands->SetSoundPlayer([this](int id) { m_sounds.push_back(id); });
        m_socket =
            std::make_unique<CPHPSocketDoc>(0, std::make_shared<CFakeRemoteHandlers>(m_window, *m_commands));
        ASSERT_TRUE(m_socket->StartListening());
        // The socket listens on port 0, so the real port is read back here for the clients.
        m_port = m_socket->GetPort();
    }
    void TearDown() override {
        // The socket goes first, and the wait lets every request socket end. Only then are the
        // commands destroyed, because the handlers were built holding *m_commands. The last spin
        // runs deferred deletions before the clock is uninstalled.
        m_socket.reset();
        EXPECT_TRUE(SpinUntil([] { return CPHPRequestSocket::LiveCount() == 0; }, 60s));
        m_commands.reset();
        SpinFor(20ms); // deferred deletions
        InstallClock(nullptr);
    }

    // Each call opens its own client on m_port, sends the code with its fields and returns the
    // reply text.
    template <typename... Fields> std::string cs(const std::string& code, const Fields&... fields) {
        return cstest::CCsClient(m_port).cs(code, fields...);
    }
    // A request whose answer comes later (a remote request): sent from a thread of its own.
    std::future<std::string> Ask(const std::string& message, const std::string& user,
                                 const std::string& address, const std::string& email = "",
                                 int timeoutMs = 60000) {
        // The request bytes are built on the test thread and sent from an async thread. The reply
        // only comes after the operator's dialog ends, and the dialog runs on this thread's event
        // loop.
        const std::string bytes = cstest::Request("RR", {message, user, address, email});
        const int port = m_port;
        return std::async(std::launch::async,
                          [=] { return cstest::Send(port, bytes, false, timeoutMs).reply; });
    }
    static std::string Await(std::future<std::string>& reply) {
        // Spinning keeps the event loop running while the reply is awaited. If the reply is not
        // ready after 60 s, "no answer" is returned, so a hang fails the comparison instead of
        // blocking in get().
        SpinUntil([&] { return reply.wait_for(0ms) == std::future_status::ready; }, 60s);
        return reply.wait_for(0ms) == std::future_status::ready ? reply.get() : "no answer";
    }
    CRemoteRequestDlg* WaitForDialog(std::size_t count) {
        SpinUntil([&] { return m_commands->OpenRequests().size() >= count; }, 60s);
        // count is 1-based. The result is the count-th dialog still open, or nullptr if fewer than
        // count opened in time.
        const auto open = m_commands->OpenRequests();
        return open.size() >= count ? open[count - 1] : nullptr;
    }
    int Login(const std::string& user, const std::string& address, const std::string& group) {
        // Adds a session entry directly, off the channel, and returns its index (-1 when refused).
        return m_window.m_users.Add(user, address, FALSE, group);
    }
    // A guest logs in over the command socket: the name it was given.
    std::string GuestLogin(const std::string& address) {
        const std::string reply = cs("LN", address, "guest", "", "guest", "nolog");
        const std::size_t start = reply.find("&userID=");
        if (start == std::string::npos)
            return "refused: " + reply;
        // 8 is the length of "&userID=". The name runs to the next "&", or to the end of the reply
        // when none follows.
        const std::size_t from = start + 8;
        return reply.substr(from, reply.find('&', from) - from);
    }
    // The user asks and the operator accepts.
    std::string Join(const std::string& user, const std::string& message = "hi",
                     const std::string& address = "127.0.0.1") {
        // The request is asked, its first open dialog is accepted, and the reply is returned. If
        // no dialog opens, "no dialog" is returned.
        auto reply = Ask(message, user, address);
        CRemoteRequestDlg* dialog = WaitForDialog(1);
        if (!dialog)
            return "no dialog";
        dialog->accept();
        return Await(reply);
    }
    std::string Transcript() const {
        return m_commands->GetBoard() ? m_commands->GetBoard()->Transcript()->toPlainText().toStdString()
                                      : "";
    }
    BoardColour ColourAt(int position) const {
        QTextCursor cursor(m_commands->GetBoard()->Transcript()->document());
        // A cursor's char format is that of the character before its position, so position + 1
        // reads the character at position.
        cursor.setPosition(position + 1);
        const QColor c = cursor.charFormat().foreground().color();
        return BoardColour{c.red(), c.green(), c.blue()};
    }

    CSimulatedClock m_clock;
    CFakeCommandWindow m_window;
    std::unique_ptr<CRemoteCommands> m_commands;
    std::unique_ptr<CPHPSocketDoc> m_socket;
    int m_port = 0;
    std::vector<int> m_sounds;
};

TEST_F(RemoteCommands, UserListInIndexOrderForAdministratorsOnly) {
    // Entries 1, 3 and 4 are guests that expire; the others stay touched.
    const char* names[] = {"tune1", "g1", "ann", "g3", "g4", "bob"};
    const char* groups[] = {"admin", "guest", "video", "guest", "guest", "video"};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Login(names[i], "10.0.0." + std::to_string(i), groups[i]), i);
    Login("track1", "10.0.0.9", "track");
    const std::int64_t login = COnlineUserTable::Now();
    m_clock.Advance(181000);
    for (int i : {0, 2, 5})
        m_window.m_users.Touch(names[i], "10.0.0." + std::to_string(i), FALSE, FALSE);
    m_window.m_users.Touch("track1", "10.0.0.9", FALSE, FALSE);
    ASSERT_EQ(m_window.m_users.ExpireSessions(), 3);
    const std::string time = CTimeText(login);
    EXPECT_EQ(cs("Gu", " tune1 ", "10.0.0.0"),
              "Succ=TRUE&users=tune1:10.0.0.0:admin#<R>" + time + "</R>#ann:10.0.0.2:video#<R>" + time +
                  "</R>#bob:10.0.0.5:video#<R>" + time + "</R>#track1:10.0.0.9:track#<R>" + time + "</R>#\n");
    EXPECT_EQ(cs("Gu", "track1", "10.0.0.9"), "Succ=FALSE\n");
    EXPECT_EQ(cs("Gu", "nobody", "10.0.0.9"), "Succ=FALSE\n");
    EXPECT_EQ(cs("Ga", "track1", "10.0.0.9"), "Succ=FALSE\n");
    EXPECT_EQ(cs("Sa", "track1", "10.0.0.9", "yes", "talk"), "Succ=FALSE\n");
    EXPECT_EQ(m_window.m_talk, 0u);
}

TEST_F(RemoteCommands, OnlineViewersByTheirLastPoll) {
    Login("tune1", "127.0.0.1", "admin");
    // A fresh entry counts as polled 6 s before its login, so after 5 s tune1's own poll is 11 s
    // old and tune1 never shows in these lists.
    m_clock.Advance(5000);
    EXPECT_EQ(cs("Ga", "tune1", "127.0.0.1"), "Succ=TRUE&talk=no&users=&logintimes=\n");
    // A session that never polled is online for the first 4 s after its login.
    Login("bob", "10.0.0.2", "video");
    const std::string bobTime = CTimeText(COnlineUserTable::Now());
    // bob's last poll is login - 6. At +4 s it is 10 s old and bob is listed; at +5 s it is 11 s
    // old and bob is gone.
    m_clock.Advance(4000);
    EXPECT_EQ(cs("Ga", "tune1", "127.0.0.1"),
              "Succ=TRUE&talk=no&users=bob@10.0.0.2:&logintimes=" + bobTime + "!\n");
    m_clock.Advance(1000);
    EXPECT_EQ(cs("Ga", "tune1", "127.0.0.1"), "Succ=TRUE&talk=no&users=&logintimes=\n");
    // A poll keeps a viewer online for 10 s.
    Login("ann", "10.0.0.3", "video");
    const std::string annTime = CTimeText(COnlineUserTable::Now());
    // A poll sets ann's last poll to now, so she is listed at +10 s and gone at +11 s.
    m_window.m_users.Touch("ann", "10.0.0.3", FALSE, TRUE);
    m_clock.Advance(10000);
    EXPECT_EQ(cs("Ga", "tune1", "127.0.0.1"),
              "Succ=TRUE&talk=no&users=ann@10.0.0.3:&logintimes=" + annTime + "!\n");
    m_clock.Advance(1000);
    EXPECT_EQ(cs("Ga", "tune1", "127.0.0.1"), "Succ=TRUE&talk=no&users=&logintimes=\n");
}

TEST_F(RemoteCommands, TalkSwitchAndTalkFlags) {
    Login("tune1", "127.0.0.1", "admin");
    Login("ann", "127.0.0.1", "video");
    m_clock.Advance(5000);
    const struct {
        const char* value;
        const char* talk;
    } cases[] = {{"no", "no"}, {"yes", "yes"}, {"Yes", "no"}};
    for (const auto& c : cases) {
        EXPECT_EQ(cs("Sa", "tune1", "127.0.0.1", c.value, "talk"), "Succ=TRUE\n") << c.value;
        EXPECT_EQ(cs("Ga", "tune1", "127.0.0.1"),
                  std::string("Succ=TRUE&talk=") + c.talk + "&users=&logintimes=\n")
            << c.value;
    }
    EXPECT_EQ(cs("Sa", "tune1", "127.0.0.1", "ann", "10.0.0.7"), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_users.GetTalk("ann", "127.0.0.1", FALSE), 0);
    EXPECT_EQ(cs("Sa", "tune1", "127.0.0.1", "ann", "127.0.0.1"), "Succ=TRUE\n");
    EXPECT_EQ(m_window.m_users.GetTalk("ann", "127.0.0.1", FALSE), 1);
}

TEST_F(RemoteCommands, ARequestPlaysThenAsksAndTheAnswerDecides) {
    Login("ann", "127.0.0.1", "video");
    // A 15-character address plus 200 characters is cut to 99 characters, both in the dialog and
    // in the board slot.
    auto reply = Ask("hi", "ann", "127.0.0.1", "ann@example.org" + std::string(200, 'x'));
    CRemoteRequestDlg* dialog = WaitForDialog(1);
    ASSERT_NE(dialog, nullptr);
    // The request sound is recorded by the time the dialog is open.
    EXPECT_EQ(m_sounds, std::vector<int>{platform::kSoundRemoteRequest});
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Lumivue: Remote Request (Talking)");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("user")->text().toStdString(), "ann");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("email")->text().size(), 99);
    EXPECT_EQ(dialog->SecondsLeft(), 20);
    dialog->accept();
    EXPECT_EQ(Await(reply), "Succ=ACCEPTED\n");
    CChatDlg* board = m_commands->GetBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(board->windowTitle().toStdString(), "Lumivue: cam1 - Message Board");
    EXPECT_EQ(Transcript(), "ann -> hi\n");
    EXPECT_EQ(ColourAt(0), (BoardColour{255, 0, 0}));
    EXPECT_EQ(board->GetSlot(0).email.size(), 99u);

    // Rejected by the button, or by the countdown after 20 ticks.
    Login("bob", "127.0.0.1", "video");
    auto rejected = Ask("hello", "bob", "127.0.0.1");
    // The accepted dialog is no longer among the open requests, so index 1 is the new one.
    CRemoteRequestDlg* second = WaitForDialog(1);
    ASSERT_NE(second, nullptr);
    second->reject();
    EXPECT_EQ(Await(rejected), "Succ=REJECTED\n");
    auto ignored = Ask("hello", "bob", "127.0.0.1");
    CRemoteRequestDlg* third = WaitForDialog(1);
    ASSERT_NE(third, nullptr);
    // With the dialog's timer stopped, the test delivers each tick itself. After 19 ticks the
    // countdown shows " 1" and the dialog is still up; the 20th tick rejects.
    third->findChild<QTimer*>()->stop(); // the ticks are delivered here, not by the clock
    for (int i = 0; i < 19; ++i)
        third->OnTimer(third->TimerId());
    EXPECT_TRUE(third->isVisible());
    EXPECT_EQ(third->findChild<QLabel*>("countdown")->text().toStdString(), " 1");
    third->OnTimer(third->TimerId());
    EXPECT_EQ(Await(ignored), "Succ=REJECTED\n");
    // A rejected requester is not added, and the transcript stays as it was.
    EXPECT_FALSE(board->IsOnBoard("bob"));
    EXPECT_EQ(Transcript(), "ann -> hi\n");
}

// Every text of the request dialog shows whole, inside the dialog and over no other control.
TEST(RemoteRequestDialog, ShowsItsTextsWhole) {
    // Long texts are given so that the layout is tested near its widths. Each direct child must
    // lie inside the dialog and overlap no other child, and each label must be at least as wide as
    // its size hint.
    CRemoteRequestDlg dialog("hi", "a-long-user-name", "ann@example.org", "192.168.100.200");
    dialog.show();
    const QRect inside = dialog.rect();
    auto named = [](const QWidget* control) {
        const auto* label = qobject_cast<const QLabel*>(control);
        return (label ? label->text() : control->objectName()).toStdString();
    };
    const QList<QWidget*> controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* control : controls) {
        EXPECT_TRUE(inside.contains(control->geometry())) << named(control);
        if (const auto* label = qobject_cast<const QLabel*>(control))
            EXPECT_GE(label->width(), label->sizeHint().width()) << named(control);
        for (const QWidget* other : controls)
            if (other != control)
                EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                    << named(control) << " over " << named(other);
    }
}

// An unknown user, a name with "/" or a backslash, a 100-character name, and a guest while guests
// are off all get FULL. None of them plays a sound, opens a dialog or creates a board.
TEST_F(RemoteCommands, RefusedRequestsAnswerFullWithoutSoundOrDialog) {
    Login("a/guest", "127.0.0.1", "guest");
    Login(std::string(100, 'n'), "127.0.0.1", "video");
    Login("g00", "127.0.0.1", "guest");
    m_window.m_allowGuests = FALSE;
    for (const std::string& user : {std::string("nobody"), std::string("a/guest"), std::string("a\\b"),
                                    std::string(100, 'n'), std::string("g00")})
        EXPECT_EQ(cs("RR", "hi", user, "127.0.0.1", ""), "Succ=FULL\n") << user;
    EXPECT_TRUE(m_sounds.empty());
    EXPECT_TRUE(m_commands->OpenRequests().empty());
    EXPECT_EQ(m_commands->GetBoard(), nullptr);
}

TEST_F(RemoteCommands, AFullBoardStaysAsItWas) {
    Login("ann", "127.0.0.1", "video");
    ASSERT_EQ(Join("ann"), "Succ=ACCEPTED\n");
    CChatDlg* board = m_commands->GetBoard();
    for (int i = 1; i < CChatDlg::kSlots; ++i)
        board->AddUser("u" + std::to_string(i), "10.0.0.1", "");
    Login("late", "127.0.0.1", "video");
    // The operator accepts, but with no free place the reply is FULL and the board is unchanged.
    EXPECT_EQ(Join("late", "let me in"), "Succ=FULL\n");
    EXPECT_EQ(board->GetUserList().size(), 18u);
    EXPECT_EQ(Transcript(), "ann -> hi\n");
}

TEST_F(RemoteCommands, RequestsAreAnsweredEachAsItsDialogEnds) {
    Login("ann", "127.0.0.1", "video");
    Login("bob", "127.0.0.1", "video");
    auto first = Ask("one", "ann", "127.0.0.1");
    ASSERT_NE(WaitForDialog(1), nullptr);
    auto second = Ask("two", "bob", "127.0.0.1");
    CRemoteRequestDlg* later = WaitForDialog(2);
    ASSERT_NE(later, nullptr);
    // Two dialogs are open at once. Accepting the first answers only its requester, and the second
    // dialog stays up until it is rejected.
    m_commands->OpenRequests().front()->accept();
    EXPECT_EQ(Await(first), "Succ=ACCEPTED\n");
    EXPECT_TRUE(later->isVisible());
    later->reject();
    EXPECT_EQ(Await(second), "Succ=REJECTED\n");

    // A requester that went before its answer: the request still goes on, nobody is answered.
    Login("carl", "127.0.0.1", "video");
    // A 300 ms timeout makes the client give up before the answer, so its reply is empty.
    auto gone = Ask("three", "carl", "127.0.0.1", "", 300);
    CRemoteRequestDlg* dialog = WaitForDialog(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Await(gone), "");
    // Once the request socket has ended, accepting still adds carl to the board, though nobody
    // receives the answer.
    ASSERT_TRUE(SpinUntil([] { return CPHPRequestSocket::LiveCount() == 0; }, 60s));
    SpinFor(20ms);
    dialog->accept();
    EXPECT_TRUE(m_commands->GetBoard()->IsOnBoard("carl"));
}

TEST_F(RemoteCommands, MessagesRepliesAndLeaving) {
    // Leaving before any board exists answers FALSE.
    EXPECT_EQ(cs("LV", "ann", "127.0.0.1"), "Succ=FALSE\n"); // no board yet
    Login("ann", "127.0.0.1", "video");
    Login("bob", "127.0.0.1", "video");
    Login("carl", "127.0.0.1", "video");
    ASSERT_EQ(Join("ann"), "Succ=ACCEPTED\n");
    ASSERT_EQ(Join("bob", "yo"), "Succ=ACCEPTED\n");
    m_sounds.clear();
    // The user name is trimmed. The message is split at line breaks, each line is trimmed and
    // empty lines are dropped, so "a" and "b" become two transcript lines. Each message plays the
    // request sound.
    EXPECT_EQ(cs("WM", "  a \r\n\r\n b ", " ann ", "127.0.0.1"), "Succ=TRUE\n");
    EXPECT_EQ(m_sounds, std::vector<int>{platform::kSoundRemoteRequest});
    EXPECT_EQ(Transcript(), "ann -> hi\nbob -> yo\nann -> a\nann -> b\n");
    EXPECT_EQ(ColourAt(static_cast<int>(Transcript().find("bob"))), (BoardColour{0, 0, 255}));

    // The operator writes twice before ann reads.
    CChatDlg* board = m_commands->GetBoard();
    // The operator's two sends go to the selected user, ann at index 0. The first RM writes both
    // lines to temp/ann.txt with CRLF endings and answers CHANGED. The second finds nothing new
    // and answers SAME.
    board->UserList()->setCurrentIndex(0);
    for (const char* text : {"x", "y"}) {
        board->InputLine()->setText(text);
        board->OnSend();
    }
    const std::string file = m_window.m_webRoot + "/temp/ann.txt";
    EXPECT_EQ(cs("RM", "ann", "127.0.0.1"), "Succ=CHANGED\n");
    EXPECT_EQ(ReadFile(file), "x\r\ny\r\n");
    EXPECT_EQ(cs("RM", "ann", "127.0.0.1"), "Succ=SAME\n");

    // Off the board, or without a session.
    m_sounds.clear();
    // Writing needs a place on the board and the session's own address. A refused write plays no
    // sound.
    EXPECT_EQ(cs("WM", "hello", "carl", "127.0.0.1"), "Succ=FALSE\n");
    EXPECT_EQ(cs("WM", "hello", "ann", "10.9.9.9"), "Succ=FALSE\n");
    EXPECT_TRUE(m_sounds.empty());
    EXPECT_EQ(cs("RM", "carl", "127.0.0.1"), "Succ=ILLEGALUSER\n");
    EXPECT_EQ(cs("RM", "ann", "10.9.9.9"), "Succ=ILLEGALUSER\n");
    // carl was never on the board, yet leaving answers TRUE.
    EXPECT_EQ(cs("LV", "carl", "127.0.0.1"), "Succ=TRUE\n");
    // Only one's own session takes one off the board.
    EXPECT_EQ(cs("LV", "ann", "10.9.9.9"), "Succ=FALSE\n");
    EXPECT_TRUE(board->IsOnBoard("ann"));
    EXPECT_EQ(cs("LV", "ann", "127.0.0.1"), "Succ=TRUE\n");
    EXPECT_FALSE(board->IsOnBoard("ann"));
    // Leaving also removes the user's pending-text file.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(cs("WM", "still here?", "ann", "127.0.0.1"), "Succ=FALSE\n");
}

// A guest's name goes to the next guest once its session expired: nothing the board held for the
// first (its place, pending text and file, address and e-mail) may reach the second.
TEST_F(RemoteCommands, AnExpiredGuestsBoardPlaceGoesWithItsSession) {
    ASSERT_EQ(GuestLogin("10.0.0.1"), "guest00");
    Login("ann", "10.0.0.9", "video");
    ASSERT_EQ(Join("ann", "hi", "10.0.0.9"), "Succ=ACCEPTED\n");
    auto asked = Ask("hello", "guest00", "10.0.0.1", "a@example.org");
    CRemoteRequestDlg* dialog = WaitForDialog(1);
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    ASSERT_EQ(Await(asked), "Succ=ACCEPTED\n");
    CChatDlg* board = m_commands->GetBoard();
    ASSERT_EQ(board->GetUserList(), (std::vector<std::string>{"ann", "guest00"}));
    board->UserList()->setCurrentIndex(1);
    board->InputLine()->setText("for A only: the gate code is 4711");
    board->OnSend();
    const std::string file = m_window.m_webRoot + "/temp/guest00.txt";
    ASSERT_EQ(cs("RM", "guest00", "10.0.0.1"), "Succ=CHANGED\n");
    ASSERT_TRUE(std::filesystem::exists(file));
    board->InputLine()->setText("and the alarm code is 1234");
    board->OnSend(); // still pending when the guest goes idle
    const std::string transcript = Transcript();

    // The guest's session expires (ann's, a viewer's, stays); its name goes to a guest of another
    // address.
    m_clock.Advance(181000);
    // 181 s passes the 180-s guest limit but not the 600-s limit of ann, so only the guest's entry
    // goes.
    ASSERT_EQ(m_window.m_users.ExpireSessions(), 1);
    ASSERT_EQ(GuestLogin("10.0.0.2"), "guest00");
    m_sounds.clear();
    EXPECT_FALSE(board->IsOnBoard("guest00"));
    EXPECT_EQ(board->GetUserList(), std::vector<std::string>{"ann"});
    EXPECT_TRUE(board->IsOnBoard("ann"));
    EXPECT_FALSE(std::filesystem::exists(file));
    // No slot may still hold the old guest's address or e-mail.
    for (int i = 0; i < CChatDlg::kSlots; ++i) {
        EXPECT_NE(board->GetSlot(i).address, "10.0.0.1") << i;
        EXPECT_NE(board->GetSlot(i).email, "a@example.org") << i;
    }
    // The new guest00 is not on the board, so RM neither answers with nor recreates the old file,
    // and WM adds nothing to the transcript.
    EXPECT_EQ(cs("RM", "guest00", "10.0.0.2"), "Succ=ILLEGALUSER\n");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(cs("WM", "it is me", "guest00", "10.0.0.2"), "Succ=FALSE\n");
    EXPECT_EQ(Transcript(), transcript);
    EXPECT_TRUE(m_sounds.empty());

    // Accepted in its own right, the new guest starts with nothing of the first's.
    ASSERT_EQ(Join("guest00", "hello", "10.0.0.2"), "Succ=ACCEPTED\n");
    const int slot = board->FindUser("guest00");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(board->GetSlot(slot).address, "10.0.0.2");
    EXPECT_EQ(board->GetSlot(slot).email, "");
    // Once accepted itself, the new guest has its own address and no e-mail. It has no pending
    // text, so RM answers SAME.
    EXPECT_EQ(cs("RM", "guest00", "10.0.0.2"), "Succ=SAME\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The operator accepts a request whose session ended while the dialog was open (a clock step), its
// name already another guest's, of another address or of the same one: nobody joins the board under
// that name, nor gets the request's text.
TEST_F(RemoteCommands, ARequestWhoseSessionEndedIsNotAccepted) {
    // The next guest comes once from another address and once from the same one. The old session
    // expires while its dialog is open, and then the name goes to the next guest.
    for (const char* next : {"10.0.0.2", "10.0.0.1"}) {
        SCOPED_TRACE(next);
        ASSERT_EQ(GuestLogin("10.0.0.1"), "guest00");
        auto asked = Ask("hello", "guest00", "10.0.0.1", "a@example.org");
        CRemoteRequestDlg* dialog = WaitForDialog(1);
        ASSERT_NE(dialog, nullptr);
        m_clock.Advance(181000);
        ASSERT_EQ(m_window.m_users.ExpireSessions(), 1);
        ASSERT_EQ(GuestLogin(next), "guest00");
        dialog->accept();
        // Accepting a request whose session has ended answers FULL, adds nobody and writes no
        // text.
        EXPECT_EQ(Await(asked), "Succ=FULL\n");
        EXPECT_FALSE(m_commands->GetBoard() && m_commands->GetBoard()->IsOnBoard("guest00"));
        EXPECT_EQ(Transcript().find("hello"), std::string::npos);
        EXPECT_EQ(cs("WM", "it is me", "guest00", next), "Succ=FALSE\n");
        EXPECT_EQ(cs("RM", "guest00", next), "Succ=ILLEGALUSER\n");
        // The new guest goes too, before the next case.
        m_clock.Advance(181000);
        // Expiring the second guest empties the table, so the next pass gets the name guest00
        // again.
        ASSERT_EQ(m_window.m_users.ExpireSessions(), 1);
    }
}

// Board names match only exactly. bob asking while only bobby is listed is accepted but not added,
// so bob's write fails. Leaving as "bo" or "BOB" answers TRUE but removes neither bob nor bobby.
TEST_F(RemoteCommands, SimilarNamesAreKeptApart) {
    for (const char* user : {"bob", "bobby", "bo", "BOB"})
        Login(user, "127.0.0.1", "video");
    ASSERT_EQ(Join("bobby"), "Succ=ACCEPTED\n");
    // bob asking while only bobby is listed is accepted but not added.
    EXPECT_EQ(Join("bob"), "Succ=ACCEPTED\n");
    EXPECT_EQ(cs("WM", "hello", "bob", "127.0.0.1"), "Succ=FALSE\n");
    ASSERT_EQ(cs("LV", "bobby", "127.0.0.1"), "Succ=TRUE\n");
    ASSERT_EQ(Join("bob"), "Succ=ACCEPTED\n");
    ASSERT_EQ(Join("bobby"), "Succ=ACCEPTED\n");
    for (const char* other : {"bo", "BOB"})
        EXPECT_EQ(cs("LV", other, "127.0.0.1"), "Succ=TRUE\n") << other;
    EXPECT_EQ(m_commands->GetBoard()->GetUserList(), (std::vector<std::string>{"bob", "bobby"}));
    EXPECT_EQ(cs("WM", "still here", "bob", "127.0.0.1"), "Succ=TRUE\n");
    EXPECT_NE(Transcript().find("bob -> still here\n"), std::string::npos);
}

TEST_F(RemoteCommands, TalkButtonRequestsAnswerWithoutALineFeed) {
    Login("guest00", "127.0.0.1", "guest");
    Login("see1", "127.0.0.1", "video");
    // The reply has no line feed: the client ends its side, and the connection ends after it.
    auto ask = [&](const char* code, const char* user) {
        // The reply to CI and CT has no line feed. Each accepted request adds one to the window's
        // talk-request count.
        return cstest::SendServing(m_port, cstest::Request(code, {user, "127.0.0.1"}), true).reply;
    };
    EXPECT_EQ(ask("CI", "guest00"), "Succ=TRUE");
    EXPECT_EQ(m_window.m_talkRequest, 1);
    EXPECT_EQ(ask("CT", "see1"), "Succ=TRUE");
    EXPECT_EQ(m_window.m_talkRequest, 2);
    // With guests off, the guest's CI is refused like an unknown user's, and the count stays at 2.
    m_window.m_allowGuests = FALSE;
    EXPECT_EQ(ask("CI", "guest00"), "Succ=FALSE");
    EXPECT_EQ(ask("CI", "nobody"), "Succ=FALSE");
    EXPECT_EQ(m_window.m_talkRequest, 2);
}

} // namespace
