#pragma once
// CChatDlg: the message board at the camera. Remote users whom the operator accepted (remote
// request) take one of 18 slots and a line in the "Sent to:" list; their messages (WM) go into the
// transcript after their name in their colour; the operator's replies wait in the user's slot until
// the user's next read (RM), which writes them to the user's file under the web root. A sweep every
// 120 s removes users who did not read since the sweep before.
//
// Lookups: the list finds the first entry that begins with a text, without regard to case;
// FindUser finds the lowest slot in use whose name equals the name exactly. A user leaves by the
// slot FindUser finds and the list entry equal to its name.
//
// Modeless, without a close box; made once (by the first accepted request) and hidden by "&Hide".
// UI thread only. Outside text is shown as plain text.

#include "remote/BoardUserSlot.h"

#include "platform/WinTypes.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;

class CChatDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSlots = 18;
    static constexpr int kSweepMs = 120000;
    static constexpr std::array<BoardColour, 9> kColours = {{{255, 0, 0},
                                                             {0, 0, 255},
                                                             {255, 0, 128},
                                                             {0, 128, 0},
                                                             {255, 0, 255},
                                                             {0, 128, 128},
                                                             {255, 128, 64},
                                                             {0, 255, 0},
                                                             {128, 128, 0}}};

    // The caption names the camera's instance; the sweep starts at once.
    explicit CChatDlg(const std::string& instanceName, QWidget* parent = nullptr);
    ~CChatDlg() override;

    // 0 when the list holds 18 users; 1 without change when a list entry begins with the name;
    // else the result of FillSlot with the colour of the free slot's index mod 9.
    int AddUser(const std::string& name, const std::string& address, const std::string& email);
    int FillSlot(const std::string& name, const std::string& address, const std::string& email,
                 BoardColour colour);
    // The user's slot (FindUser) is cleared and the list entry equal to the name removed; nothing
    // changes for a name without a slot.
    void RemoveUser(const std::string& name);
    // A remote user's message, in the colour of the user's slot; nothing when no list entry begins
    // with the name.
    void AppendMessage(const std::string& message, const std::string& name);
    // The user polled: not stale; the pending text goes to webRoot + "/temp/" + name + ".txt". The
    // length that was pending; 0 when the file could not be written (the text then stays pending,
    // and the failure is logged).
    std::size_t FlushUserText(const std::string& name, const std::string& webRoot);

    int FindUser(const std::string& name) const;
    bool IsOnBoard(const std::string& name) const { return FindUser(name) >= 0; }
    int FindFreeSlot() const;
    // The first list entry that begins with the text, without regard to case; -1 when none does.
    int FindListEntry(const std::string& text) const;

    // Every non-empty line of the message (trimmed of blanks, tabs and carriage returns) becomes a
    // transcript line: "name -> " (incoming) or " ->name " (outgoing) in the colour, then the line.
    void WriteTranscript(const std::string& message, const std::string& name, BoardColour colour,
                         bool incoming);

    // Shows the board and brings it to the top.
    void ShowBoard();

    // The buttons, the Enter key in the input line, and the sweep timer's tick (any other id only
    // goes on to the default handling).
    void OnSend();
    void OnUserInfo();
    void OnHide();
    void OnTimer(UINT_PTR id);

    const BoardUserSlot& GetSlot(int index) const { return m_slots.at(static_cast<std::size_t>(index)); }
    const std::vector<std::string>& GetUserList() const { return m_list; }
    QTextEdit* Transcript() const { return m_transcript; }
    QComboBox* UserList() const { return m_userList; }
    QLineEdit* InputLine() const { return m_input; }

protected:
    void reject() override;

private:
    // The slot whose name equals the list entry at index; -1 when none.
    int SlotOfEntry(int entry) const;

    std::array<BoardUserSlot, kSlots> m_slots{};
    std::vector<std::string> m_list; // the "Sent to:" entries, as the combo box shows them
    UINT_PTR m_timerId = 0;
    QTimer* m_timer = nullptr;
    QComboBox* m_userList = nullptr;
    QLineEdit* m_input = nullptr;
    QTextEdit* m_transcript = nullptr;
};
