/*
 * The message board dialog shows a transcript, a list of users and an input line. m_list holds the
 * same entries, in the same order, as the combo box. AddUser lists a user and gives the user a
 * slot. OnSend adds text to the chosen user's pending text and to the transcript. FlushUserText
 * writes that pending text to a file under the web root when the user polls, and the user is
 * marked active. Each timer sweep removes a user who has not polled since the last sweep, and
 * marks the others stale.
 */
#include "remote/ChatDlg.h"

#include "common/Helpers.h"
#include "common/SkeyraLog.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

namespace {

// Dialog units of the board's template to pixels (8-point font: 6 x 13 pixels a character).
QRect Units(int x, int y, int width, int height) {
    // Integer division drops fractions: the board's size Units(0, 0, 249, 149) gives 249 * 3 / 2 =
    // 373 by 149 * 13 / 8 = 242 pixels.
    return QRect(x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares as a prefix and folds only ASCII letters. An empty text matches any entry.
bool BeginsWithNoCase(const std::string& entry, const std::string& text) {
    if (text.size() > entry.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Lower(entry[i]) != Lower(text[i]))
            return false;
    return true;
}

} // namespace

CChatDlg::CChatDlg(const std::string& instanceName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setFixedSize(Units(0, 0, 249, 149).size());
    m_transcript = new QTextEdit(this);
    m_transcript->setObjectName("transcript");
    m_transcript->setGeometry(Units(0, 0, 248, 118));
    m_transcript->setAcceptRichText(false);
    m_transcript->setUndoRedoEnabled(false);
    auto* label = new QLabel(tr("Sent to:"), this);
    label->setGeometry(Units(3, 121, 26, 8));
    m_userList = new QComboBox(this);
    m_userList->setObjectName("userList");
    m_userList->setGeometry(Units(34, 120, 126, 12));
    auto* info = new QPushButton(tr("&User Info"), this);
    info->setObjectName("userInfo");
    info->setGeometry(Units(163, 120, 45, 12));
    info->setAutoDefault(false);
    auto* hide = new QPushButton(tr("&Hide"), this);
    hide->setObjectName("hide");
    hide->setGeometry(Units(212, 120, 34, 12));
    hide->setAutoDefault(false);
    m_input = new QLineEdit(this);
    m_input->setObjectName("input");
    m_input->setGeometry(Units(0, 135, 207, 14));
    auto* send = new QPushButton(tr("&Send"), this);
    send->setObjectName("send");
    send->setGeometry(Units(212, 136, 34, 12));
    send->setDefault(true); // Enter in the input line sends
    connect(send, &QPushButton::clicked, this, &CChatDlg::OnSend);
    connect(info, &QPushButton::clicked, this, &CChatDlg::OnUserInfo);
    connect(hide, &QPushButton::clicked, this, &CChatDlg::OnHide);

    setWindowTitle(QString::fromStdString("Lumivue: " + instanceName + " - Message Board"));
    m_timerId = platform::RegisterWindowMessage("Online Users");
    m_timer = new QTimer(this);
    m_timer->setInterval(kSweepMs);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(m_timerId); });
    m_timer->start();
}

CChatDlg::~CChatDlg() {
    m_timer->stop();
}

// Matches only slots in use, and the name must match exactly, including its case.
int CChatDlg::FindUser(const std::string& name) const {
    for (int i = 0; i < kSlots; ++i)
        if (m_slots[static_cast<std::size_t>(i)].inUse == 1 &&
            m_slots[static_cast<std::size_t>(i)].name == name)
            return i;
    return -1;
}

int CChatDlg::FindFreeSlot() const {
    for (int i = 0; i < kSlots; ++i)
        if (m_slots[static_cast<std::size_t>(i)].inUse == 0)
            return i;
    return -1;
}

// Returns the first entry that begins with text: "al" finds "Alice". So a name that is a prefix of
// a listed one counts as listed.
int CChatDlg::FindListEntry(const std::string& text) const {
    for (std::size_t i = 0; i < m_list.size(); ++i)
        if (BeginsWithNoCase(m_list[i], text))
            return static_cast<int>(i);
    return -1;
}

// Compares names without checking inUse. Clear empties a freed slot's name, so a freed slot
// matches only an empty entry.
int CChatDlg::SlotOfEntry(int entry) const {
    if (entry < 0)
        return -1;
    const std::string& name = m_list[static_cast<std::size_t>(entry)];
    for (int i = 0; i < kSlots; ++i)
        if (m_slots[static_cast<std::size_t>(i)].name == name)
            return i;
    return -1;
}

int CChatDlg::AddUser(const std::string& name, const std::string& address, const std::string& email) {
    // A full list refuses the user with 0. A name already found by FindListEntry returns 1 and
    // gets no second slot.
    if (m_list.size() >= static_cast<std::size_t>(kSlots))
        return 0;
    if (FindListEntry(name) >= 0)
        return 1;
    const int free = FindFreeSlot();
    const std::string listed = name.substr(0, BoardUserSlot::kMaxText);
    m_list.push_back(listed);
    m_userList->addItem(QString::fromStdString(listed));
    // The colour repeats every nine slots: slot 10 gets kColours[1]. FillSlot then picks the same
    // free slot, because nothing changed in between.
    const BoardColour colour = free >= 0 ? kColours[static_cast<std::size_t>(free % 9)] : BoardColour{};
    return FillSlot(name, address, email, colour);
}

int CChatDlg::FillSlot(const std::string& name, const std::string& address, const std::string& email,
                       BoardColour colour) {
    const int free = FindFreeSlot();
    if (free < 0)
        return 0;
    BoardUserSlot& slot = m_slots[static_cast<std::size_t>(free)];
    slot.Set(name, address, email);
    slot.colour = colour;
    // Set leaves the slot stale. Clearing the flag here lets the new user survive the next sweep.
    slot.stale = 0;
    slot.inUse = 1;
    return 1;
}

void CChatDlg::RemoveUser(const std::string& name) {
    const int slot = FindUser(name);
    if (slot < 0)
        return;
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        // The list entry and the slot's name are both cut to kMaxText bytes, so the exact
        // comparison finds the entry.
        if (m_list[i] == m_slots[static_cast<std::size_t>(slot)].name) {
            m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(i));
            m_userList->removeItem(static_cast<int>(i));
            break;
        }
    }
    m_slots[static_cast<std::size_t>(slot)].Clear();
}

void CChatDlg::AppendMessage(const std::string& message, const std::string& name) {
    const int entry = FindListEntry(name);
    if (entry < 0)
        return;
    // The colour is black when no slot holds the listed name.
    const int slot = SlotOfEntry(entry);
    const BoardColour colour = slot >= 0 ? m_slots[static_cast<std::size_t>(slot)].colour : BoardColour{};
    WriteTranscript(message, name, colour, true);
}

std::size_t CChatDlg::FlushUserText(const std::string& name, const std::string& webRoot) {
    const int index = FindUser(name);
    if (index < 0)
        return 0;
    BoardUserSlot& slot = m_slots[static_cast<std::size_t>(index)];
    // Any poll marks the user active, even one with nothing pending, so the sweep keeps that user.
    slot.stale = 0;
    // The length is read before WriteFile empties pending. The result is the number of bytes
    // handed to the user, or 0.
    const std::size_t length = slot.pending.size();
    if (length == 0)
        return 0;
    const std::string path = webRoot + "/temp/" + name + ".txt";
    if (!slot.WriteFile(path)) {
        CSkeyraLog().WriteLine(CSkeyraLog::TimeText(std::time(nullptr)) + "\tMessage board: cannot write " +
                               CSkeyraLog::Escape(path));
        return 0;
    }
    return length;
}

void CChatDlg::WriteTranscript(const std::string& message, const std::string& name, BoardColour colour,
                               bool incoming) {
    // Incoming lines are prefixed "name -> ", outgoing ones " ->name ".
    const QString prefix = QString::fromStdString(incoming ? name + " -> " : " ->" + name + " ");
    QTextCharFormat format;
    format.setForeground(QColor(colour.red, colour.green, colour.blue));
    QTextCursor cursor(m_transcript->document());
    // The added newline makes the last line end. Lines that are empty after trimming are skipped,
    // so "hi\r\n" becomes a single line.
    std::string text = message + "\n";
    cursor.beginEditBlock(); // one layout pass for the whole message
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = TrimBlanks(text.substr(start, end - start), " \t\r");
        if (line.empty())
            continue;
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(prefix, format);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromStdString(line) + QLatin1Char('\n'));
    }
    cursor.endEditBlock();
    // Putting the cursor at the end scrolls the transcript to the newest line.
    m_transcript->setTextCursor(cursor);
    m_transcript->ensureCursorVisible();
}

void CChatDlg::ShowBoard() {
    show();
    raise();
    activateWindow();
}

void CChatDlg::OnSend() {
    const std::string target = m_userList->currentText().toStdString();
    const int entry = FindListEntry(target);
    if (entry < 0)
        return;
    std::string text = m_input->text().toStdString();
    m_input->clear();
    // Each send adds a CRLF-ended line. Pending text builds up over several sends until the user's
    // next poll.
    text += "\r\n";
    const int slot = SlotOfEntry(entry);
    BoardColour colour;
    if (slot >= 0) {
        m_slots[static_cast<std::size_t>(slot)].pending += text;
        colour = m_slots[static_cast<std::size_t>(slot)].colour;
    }
    WriteTranscript(text, target, colour, false);
}

void CChatDlg::OnUserInfo() {
    const std::string target = m_userList->currentText().toStdString();
    if (FindListEntry(target) < 0)
        return;
    // The list match above goes by prefix, but FindUser needs the exact name. If no user has
    // exactly that name, no box is shown.
    const int slot = FindUser(target);
    if (slot < 0)
        return;
    const BoardUserSlot& s = m_slots[static_cast<std::size_t>(slot)];
    platform::MessageBox(platform::WindowOf(this),
                         "User Name: " + s.name + "\nIP:\t" + s.address + "\nEmail:\t" + s.email,
                         "Skeyra: User Info", MB_OK);
}

void CChatDlg::OnHide() {
    hide();
}

void CChatDlg::reject() {
    OnHide(); // Escape hides the board as "&Hide" does; it keeps its users and transcript
}

void CChatDlg::OnTimer(UINT_PTR id) {
    if (id != m_timerId)
        return;
    // A user who does not poll between two sweeps is removed. Removal therefore comes one to two
    // intervals after the user's last poll.
    for (int i = 0; i < kSlots; ++i) {
        BoardUserSlot& slot = m_slots[static_cast<std::size_t>(i)];
        if (slot.inUse != 1)
            continue;
        if (slot.stale == 1)
            RemoveUser(std::string(slot.name));
        else
            slot.stale = 1;
    }
}
