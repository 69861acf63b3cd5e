#pragma once
// CRemoteCommands: the command codes of the remote users' pages that deal with people: the user
// lists and talk flags ("Gu", "Ga", "Sa"), the remote request to talk ("RR"), the message board
// ("WM" write, "RM" read, "LV" leave) and the voice call ("CS", "CE", "CI", "CT"). It owns the
// message board once the first accepted request made it, and the open request dialogs. A user's
// place on the board ends with the session that joined: the session table tells it of every entry
// its expiry frees (the one freed-entry listener of the window's table, from construction to
// destruction).
//
// Fields are those of the command socket (user names and addresses trimmed); replies are one line,
// except that "CI" and "CT" end without a line feed. A remote request answers when its dialog ends:
// the connection waits meanwhile and other requests go on being served (it may end first; the
// request then still goes on). A name that would leave the web root's "temp" folder ("/" or "\") or
// not fit its field (over 99 bytes) is refused before anything is played or shown.
//
// UI thread only. Waits: the chime of "RR" and "WM" plays to its end on the UI thread (about 1 s;
// the beep without a device); "CS" and "CE" wait up to 5 s for the call's port there.

#include "webserver/PHPCommandHandlers.h"

#include "platform/WinTypes.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChatDlg;
class CPHPRequestSocket;
class CRemoteRequestDlg;
class IRemoteCommandWindow;
struct OnlineUserSlot;

class CRemoteCommands : public QObject {
    Q_OBJECT
public:
    // The answers of PHPRemoteRequest.
    static constexpr int kAccepted = 0;
    static constexpr int kRejected = 1;
    static constexpr int kBoardFull = 2;
    static constexpr int kRefused = -1;
    static constexpr std::size_t kMaxName = 99;
    // A sound of the program: played to its end, the default beep when it cannot be.
    using SoundPlayer = std::function<void(int id)>;

    explicit CRemoteCommands(IRemoteCommandWindow& window);
    ~CRemoteCommands() override;

    // Runs the code's handler and leaves the reply in the socket (or defers it); false for a code
    // that is not one of these.
    bool Handle(const PHPCommand& command, CPHPRequestSocket& socket);

    // The handlers. PHPRemoteRequest answers through done (at once for a refusal, else when the
    // dialog ends).
    void PHPRemoteRequest(const std::string& message, const std::string& user, const std::string& email,
                          const std::string& address, BOOL consoleChannel, std::function<void(int)> done);
    BOOL PHPWriteMessage(const std::string& message, const std::string& user, const std::string& address,
                         BOOL consoleChannel);
    // "Succ=CHANGED\n", "Succ=SAME\n" or "Succ=ILLEGALUSER\n".
    std::string PHPReadMessages(const std::string& user, const std::string& address, BOOL consoleChannel);
    BOOL PHPLeaveBoard(const std::string& user, const std::string& address, BOOL consoleChannel);

    // The board, null until the first accepted request.
    CChatDlg* GetBoard() const { return m_board.get(); }
    // The request dialogs open now, oldest first.
    std::vector<CRemoteRequestDlg*> OpenRequests() const;
    // Tests hear the sounds instead.
    void SetSoundPlayer(SoundPlayer player) { m_sound = std::move(player); }

private:
    void CmdGu(CPHPRequestSocket& socket);
    void CmdGa(CPHPRequestSocket& socket);
    void CmdSa(CPHPRequestSocket& socket);
    void CmdRR(CPHPRequestSocket& socket);
    void CmdWM(CPHPRequestSocket& socket);
    void CmdRM(CPHPRequestSocket& socket);
    void CmdLV(CPHPRequestSocket& socket);
    void CmdCSCE(CPHPRequestSocket& socket, BOOL start);
    void CmdCICT(CPHPRequestSocket& socket, BOOL on);
    // A session ended: its place on the board goes (with its pending text and file), since its name
    // may be handed to another guest.
    void SessionEnded(const OnlineUserSlot& session);
    // An accepted request: the board is shown and the user joins it with the message, unless it is full.
    int JoinBoard(const std::string& message, const std::string& user, const std::string& email,
                  const std::string& address);
    bool SessionCheck(const std::string& user, const std::string& address, BOOL consoleChannel);

    IRemoteCommandWindow& m_window;
    std::unique_ptr<CChatDlg> m_board;
    std::vector<QPointer<CRemoteRequestDlg>> m_requests;
    SoundPlayer m_sound;
};
