// The message board on its own: joining and the two lookups, the transcript's lines and colours,
// the operator's text on its way to the user's file, and the sweep.

#include "tests/support/TestSupport.h"

#include "platform/Messages.h"
#include "remote/ChatDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The transcript's text, and the colour of the character at a position.
std::string Text(const CChatDlg& board) {
    return board.Transcript()->toPlainText().toStdString();
}

BoardColour ColourAt(const CChatDlg& board, int position) {
    QTextCursor cursor(board.Transcript()->document());
    cursor.setPosition(position + 1); // the format of the character before the cursor
    const QColor c = cursor.charFormat().foreground().color();
    return BoardColour{c.red(), c.green(), c.blue()};
}

class Board : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = corvanta::test::DataRoot() + "/www";
        std::filesystem::create_directories(m_root + "/temp");
    }
    void Send(const std::string& user, const std::string& text) {
        m_board.UserList()->setCurrentIndex(m_board.UserList()->findText(QString::fromStdString(user)));
        m_board.InputLine()->setText(QString::fromStdString(text));
        m_board.OnSend();
    }
    void Sweep() { m_board.OnTimer(platform::RegisterWindowMessage("Online Users")); }

    std::string m_root;
    CChatDlg m_board{"cam1"};
};

TEST_F(Board, CaptionColoursAndTheLimitOfEighteen) {
    EXPECT_EQ(m_board.windowTitle().toStdString(), "Lumivue: cam1 - Message Board");
    EXPECT_FALSE(m_board.isVisible());
    for (int i = 0; i < CChatDlg::kSlots; ++i)
        ASSERT_EQ(m_board.AddUser("user" + std::string(1, static_cast<char>('a' + i)), "10.0.0.1", "e"), 1);
    for (int i = 0; i < CChatDlg::kSlots; ++i)
        EXPECT_EQ(m_board.GetSlot(i).colour, CChatDlg::kColours[static_cast<std::size_t>(i % 9)]) << i;
    EXPECT_EQ(m_board.FindFreeSlot(), -1);
    EXPECT_EQ(m_board.AddUser("late", "10.0.0.1", ""), 0);
    EXPECT_EQ(m_board.GetUserList().size(), 18u);
    EXPECT_FALSE(m_board.IsOnBoard("late"));
}

TEST_F(Board, JoiningAndLeavingGoByTheListPrefixAndTheExactSlot) {
    ASSERT_EQ(m_board.AddUser("bobby", "10.0.0.2", ""), 1);
    // A name with which a listed entry begins adds nothing, and still answers 1.
    for (const char* refused : {"bob", "BOBBY", "b"}) {
        EXPECT_EQ(m_board.AddUser(refused, "10.0.0.3", ""), 1) << refused;
        EXPECT_FALSE(m_board.IsOnBoard(refused)) << refused;
    }
    ASSERT_EQ(m_board.AddUser("ann", "10.0.0.4", "ann@example.org"), 1);
    // Leaving: a prefix or another case of a name removes nothing.
    for (const char* other : {"bob", "BOBBY", "bo", "an"})
        m_board.RemoveUser(other);
    EXPECT_EQ(m_board.GetUserList(), (std::vector<std::string>{"bobby", "ann"}));
    EXPECT_TRUE(m_board.IsOnBoard("bobby"));
    m_board.RemoveUser("bobby");
    EXPECT_EQ(m_board.GetUserList(), (std::vector<std::string>{"ann"}));
    EXPECT_FALSE(m_board.IsOnBoard("bobby"));
    EXPECT_EQ(m_board.UserList()->count(), 1);
    // The freed first slot comes back with its colour.
    ASSERT_EQ(m_board.AddUser("bob", "10.0.0.3", ""), 1);
    EXPECT_EQ(m_board.FindUser("bob"), 0);
    EXPECT_EQ(m_board.GetSlot(0).colour, (BoardColour{255, 0, 0}));
}

TEST_F(Board, TranscriptLinesArePrefixedColouredTrimmedAndPlain) {
    m_board.AddUser("ann", "10.0.0.1", "");
    m_board.AddUser("bob", "10.0.0.2", "");
    m_board.AppendMessage("  a \r\n\r\n b ", "ann");
    m_board.AppendMessage("<b>z</b>", "bob");
    m_board.AppendMessage("nobody reads this", "carl"); // not listed: nothing
    EXPECT_EQ(Text(m_board), "ann -> a\nann -> b\nbob -> <b>z</b>\n");
    EXPECT_EQ(ColourAt(m_board, 0), (BoardColour{255, 0, 0}));
    const int second = static_cast<int>(Text(m_board).find("bob"));
    EXPECT_EQ(ColourAt(m_board, second), (BoardColour{0, 0, 255}));
    EXPECT_FALSE(m_board.Transcript()->document()->isUndoAvailable());
}

TEST_F(Board, OperatorTextWaitsForTheNextReadThenTheFileHoldsIt) {
    m_board.AddUser("ann", "10.0.0.1", "");
    Send("ann", "x");
    Send("ann", "y");
    EXPECT_EQ(m_board.InputLine()->text(), "");
    EXPECT_EQ(Text(m_board), " ->ann x\n ->ann y\n");
    const std::string file = m_root + "/temp/ann.txt";
    EXPECT_EQ(m_board.FlushUserText("ann", m_root), 6u);
    EXPECT_EQ(ReadFile(file), "x\r\ny\r\n");
    EXPECT_EQ(m_board.FlushUserText("ann", m_root), 0u);
    EXPECT_EQ(ReadFile(file), "x\r\ny\r\n");
    Send("ann", ""); // an empty send queues a bare line end and writes nothing to the transcript
    EXPECT_EQ(Text(m_board), " ->ann x\n ->ann y\n");
    EXPECT_EQ(m_board.FlushUserText("ann", m_root), 2u);
    EXPECT_EQ(ReadFile(file), "\r\n");
    // Leaving deletes the file.
    m_board.RemoveUser("ann");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Board, AFailedWriteKeepsTheTextPending) {
    m_board.AddUser("ann", "10.0.0.1", "");
    Send("ann", "x");
    // "temp" is a file: nothing can be written below it.
    std::filesystem::remove_all(m_root + "/temp");
    std::ofstream(m_root + "/temp") << "not a folder";
    EXPECT_EQ(m_board.FlushUserText("ann", m_root), 0u);
    EXPECT_EQ(m_board.GetSlot(0).pending, "x\r\n");
    std::filesystem::remove(m_root + "/temp");
    std::filesystem::create_directories(m_root + "/temp");
    EXPECT_EQ(m_board.FlushUserText("ann", m_root), 3u);
    EXPECT_EQ(ReadFile(m_root + "/temp/ann.txt"), "x\r\n");
}

TEST_F(Board, ASweepMarksAndTheNextRemovesWhoDidNotRead) {
    m_board.AddUser("A", "10.0.0.1", "");
    m_board.AddUser("B", "10.0.0.2", "");
    m_board.RemoveUser("A");
    m_board.AddUser("C", "10.0.0.3", "");
    EXPECT_EQ(m_board.FindUser("C"), 0); // A's slot and colour
    EXPECT_EQ(m_board.GetSlot(0).colour, (BoardColour{255, 0, 0}));
    EXPECT_EQ(m_board.GetUserList(), (std::vector<std::string>{"B", "C"}));
    Send("C", "hello");
    ASSERT_EQ(m_board.FlushUserText("C", m_root), 7u);
    m_board.OnTimer(12345); // another timer's tick changes nothing
    Sweep();
    EXPECT_TRUE(m_board.IsOnBoard("B"));
    m_board.FlushUserText("B", m_root);
    Sweep();
    EXPECT_TRUE(m_board.IsOnBoard("B"));
    EXPECT_FALSE(m_board.IsOnBoard("C"));
    EXPECT_FALSE(std::filesystem::exists(m_root + "/temp/C.txt"));
    Sweep();
    EXPECT_FALSE(m_board.IsOnBoard("B"));
    EXPECT_TRUE(m_board.GetUserList().empty());
}

} // namespace
