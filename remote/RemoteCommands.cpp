/*
 * Serves the people-related remote command codes: it matches the two-letter entry, reads that
 * code's fields from the command socket in order and leaves a reply in the socket. The user lists,
 * talk flags and voice calls go to free helper functions that are given the window. The request to
 * talk and the board's write, read and leave are handled here. The first accepted request creates
 * the message board, which this object then owns. Request dialogs are held by guarded pointers, so
 * a dialog deleted on close reads as null.
 */
#include "remote/RemoteCommands.h"

#include "common/Helpers.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "remote/ChatDlg.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteCommandWindow.h"
#include "remote/RemoteRequestDlg.h"
#include "remote/UserListCommands.h"
#include "remote/VocalixThread.h"
#include "remote/VoiceCallCommands.h"
#include "webserver/PHPRequestSocket.h"

#include <algorithm>

namespace {

// Each call reads and uses up the next field, so the order of calls must follow the order of the
// fields.
std::string Trimmed(CPHPRequestSocket& socket) {
    std::string field;
    socket.GetField(field);
    return TrimBlanks(field);
}

} // namespace

CRemoteCommands::CRemoteCommands(IRemoteCommandWindow& window) : m_window(window) {
    // The default player falls back to the system beep when the sound resource cannot be played.
    m_sound = [](int id) {
        if (!platform::PlaySoundResource(id, false))
            platform::MessageBeep(MB_OK);
    };
    // Every session the table frees reaches SessionEnded; the destructor removes this listener
    // first, so the table never calls into a destroyed object.
    m_window.GetOnlineUsers().SetFreedListener(
        [this](const OnlineUserSlot& session) { SessionEnded(session); });
}

CRemoteCommands::~CRemoteCommands() {
    m_window.GetOnlineUsers().SetFreedListener(nullptr);
    // A dialog that already closed has a null guard here, and deleting null does nothing.
    for (const QPointer<CRemoteRequestDlg>& dialog : m_requests)
        delete dialog.data(); // their handlers' context (this object) goes with them
}

// Skips dialogs that were deleted and ones that exist but are hidden; the order is that of
// m_requests, where new dialogs are added at the end.
std::vector<CRemoteRequestDlg*> CRemoteCommands::OpenRequests() const {
    std::vector<CRemoteRequestDlg*> open;
    for (const QPointer<CRemoteRequestDlg>& dialog : m_requests)
        if (dialog && dialog->isVisible())
            open.push_back(dialog.data());
    return open;
}

// CS/CE and CI/CT each share one handler, which differs only by the flag.
bool CRemoteCommands::Handle(const PHPCommand& command, CPHPRequestSocket& socket) {
    const std::string entry = command.entry;
    if (entry == "Gu")
        CmdGu(socket);
    else if (entry == "Ga")
        CmdGa(socket);
    else if (entry == "Sa")
        CmdSa(socket);
    else if (entry == "RR")
        CmdRR(socket);
    else if (entry == "WM")
        CmdWM(socket);
    else if (entry == "RM")
        CmdRM(socket);
    else if (entry == "LV")
        CmdLV(socket);
    else if (entry == "CS")
        CmdCSCE(socket, TRUE);
    else if (entry == "CE")
        CmdCSCE(socket, FALSE);
    else if (entry == "CI")
        CmdCICT(socket, TRUE);
    else if (entry == "CT")
        CmdCICT(socket, FALSE);
    else
        return false;
    return true;
}

void CRemoteCommands::CmdGu(CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    std::string reply;
    // The helper writes its own fields into reply, and they follow "Succ=TRUE" directly; a failure
    // sends no fields.
    socket.GetText() = PHPGetUserList(m_window, user, address, socket.IsConsoleChannel(), reply)
                           ? "Succ=TRUE" + reply + "\n"
                           : "Succ=FALSE\n";
}

void CRemoteCommands::CmdGa(CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    std::string reply;
    socket.GetText() = PHPGetOnlineUsers(m_window, user, address, socket.IsConsoleChannel(), reply)
                           ? "Succ=TRUE" + reply + "\n"
                           : "Succ=FALSE\n";
}

void CRemoteCommands::CmdSa(CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    std::string first, second;
    // These two fields go to the helper untrimmed, as they came.
    socket.GetField(first);
    socket.GetField(second);
    socket.GetText() = PHPSetUserTalk(m_window, user, address, socket.IsConsoleChannel(), first, second)
                           ? "Succ=TRUE\n"
                           : "Succ=FALSE\n";
}

void CRemoteCommands::CmdRR(CPHPRequestSocket& socket) {
    std::string message;
    socket.GetField(message);
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    const std::string email = socket.GetLastField();
    // The answer comes at once (a refusal) or when the dialog ends, after this request returned.
    struct Pending {
        bool deferred = false;
        std::string reply;
        // A socket destroyed while the dialog is open reads as null here.
        QPointer<CPHPRequestSocket> connection;
    };
    auto pending = std::make_shared<Pending>();
    pending->connection = &socket;
    // A refusal calls back before PHPRemoteRequest returns, while deferred is still false. Every
    // result other than accepted or rejected, kRefused included, maps to "Succ=FULL\n" and is sent
    // below at once.
    PHPRemoteRequest(message, user, email, address, socket.IsConsoleChannel(), [pending](int result) {
        const char* text = result == kAccepted   ? "Succ=ACCEPTED\n"
                           : result == kRejected ? "Succ=REJECTED\n"
                                                 : "Succ=FULL\n";
        if (!pending->deferred)
            pending->reply = text;
        else if (pending->connection)
            pending->connection->Answer(text); // a requester that went is not answered
    });
    // A non-empty reply means the callback has already run.
    if (!pending->reply.empty()) {
        socket.GetText() = pending->reply;
        return;
    }
    // This is set before Defer and before the dialog can finish, so the later callback answers the
    // connection.
    pending->deferred = true;
    socket.Defer();
}

void CRemoteCommands::PHPRemoteRequest(const std::string& message, const std::string& user,
                                       const std::string& email, const std::string& address,
                                       BOOL consoleChannel, std::function<void(int)> done) {
    // Refused unless BeginGroupRequest accepts this user and address for any group.
    if (!BeginGroupRequest(m_window, user, address, consoleChannel, kAnyGroup)) {
        done(kRefused);
        return;
    }
    // The name becomes a file name under the web root's "temp" folder and fills a 100-byte field.
    if (user.size() > kMaxName || user.find_first_of("/\\") != std::string::npos) {
        done(kRefused);
        return;
    }
    // The requester's session: the accept is for it alone, since its name and address may pass to
    // another guest's session while the dialog is open. The console has no entry and never ends.
    const COnlineUserTable& users = m_window.GetOnlineUsers();
    // For the console, entry stays -1 and session stays 0; the finished handler skips the slot
    // check for the console, so neither is used.
    const bool console = users.IsConsole(user, address, consoleChannel);
    std::string group;
    const int entry = console ? -1 : users.Find(user, address, consoleChannel, group);
    if (!console && entry < 0) {
        done(kRefused);
        return;
    }
    // sessionId tells this session apart from a later one that reuses the same slot, name and
    // address.
    const std::int32_t session = console ? 0 : users.GetSlot(entry).sessionId;
    // Only the email needs cutting, because the name already passed the size check.
    const std::string cutEmail = email.substr(0, kMaxName);
    auto* dialog = new CRemoteRequestDlg(message, user, cutEmail, address);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Pruning closed dialogs here keeps m_requests from growing with every request.
    m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                    [](const QPointer<CRemoteRequestDlg>& d) { return d.isNull(); }),
                     m_requests.end());
    m_requests.emplace_back(dialog);
    m_sound(platform::kSoundRemoteRequest);
    // The lambda holds copies of all it needs, because the request's strings are gone when the
    // dialog finishes. With this as the context object, Qt drops the connection if this object is
    // destroyed first.
    connect(dialog, &QDialog::finished, this,
            [this, message, user, cutEmail, address, console, entry, session,
             done = std::move(done)](int result) {
                // Any end other than Accepted, closing the window included, counts as a rejection.
                if (result != QDialog::Accepted) {
                    done(kRejected);
                    return;
                }
                // The requester's session may have ended meanwhile, its name gone to another guest.
                if (!console) {
                    // The slot was found when the dialog opened; all four fields must still match,
                    // because the table may have reused it since.
                    const OnlineUserSlot& slot = m_window.GetOnlineUsers().GetSlot(entry);
                    if (!slot.inUse || slot.sessionId != session || slot.userName != user ||
                        slot.address != address) {
                        done(kRefused);
                        return;
                    }
                }
                // JoinBoard answers kAccepted or kBoardFull.
                done(JoinBoard(message, user, cutEmail, address));
            });
    // open returns at once, so other requests keep being served while this one waits.
    dialog->open();
}

void CRemoteCommands::SessionEnded(const OnlineUserSlot& session) {
    // Without a board, no one has joined, so there is nothing to remove.
    if (!m_board)
        return;
    // Only the place that session joined with: the same name may be another address's session.
    const int slot = m_board->FindUser(session.userName);
    // Only the first BoardUserSlot::kMaxAddress bytes of the session's address are compared, to
    // match the board slot's address.
    if (slot >= 0 && m_board->GetSlot(slot).address == session.address.substr(0, BoardUserSlot::kMaxAddress))
        m_board->RemoveUser(session.userName);
}

int CRemoteCommands::JoinBoard(const std::string& message, const std::string& user, const std::string& email,
                               const std::string& address) {
    // The board is made on the first join and kept afterwards, captioned with the instance name.
    if (!m_board)
        m_board = std::make_unique<CChatDlg>(m_window.GetInstanceName());
    // A full board is neither shown nor changed; the requester gets "Succ=FULL".
    if (m_board->FindFreeSlot() < 0)
        return kBoardFull;
    m_board->ShowBoard();
    m_board->AddUser(user, address, email);
    m_board->AppendMessage(message, user);
    return kAccepted;
}

bool CRemoteCommands::SessionCheck(const std::string& user, const std::string& address, BOOL consoleChannel) {
    // The same group check that PHPRemoteRequest starts with.
    return BeginGroupRequest(m_window, user, address, consoleChannel, kAnyGroup);
}

void CRemoteCommands::CmdWM(CPHPRequestSocket& socket) {
    std::string message;
    socket.GetField(message);
    const std::string user = Trimmed(socket);
    // Here the address is the last field, read with GetLastField and trimmed like the others.
    const std::string address = TrimBlanks(socket.GetLastField());
    socket.GetText() =
        PHPWriteMessage(message, user, address, socket.IsConsoleChannel()) ? "Succ=TRUE\n" : "Succ=FALSE\n";
}

BOOL CRemoteCommands::PHPWriteMessage(const std::string& message, const std::string& user,
                                      const std::string& address, BOOL consoleChannel) {
    if (!SessionCheck(user, address, consoleChannel))
        return FALSE;
    // Only users who joined through an accepted request may write, and there is no board before
    // the first one.
    if (!m_board || !m_board->IsOnBoard(user))
        return FALSE;
    m_sound(platform::kSoundRemoteRequest);
    m_board->ShowBoard();
    m_board->AppendMessage(message, user);
    return TRUE;
}

void CRemoteCommands::CmdRM(CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = TrimBlanks(socket.GetLastField());
    socket.GetText() = PHPReadMessages(user, address, socket.IsConsoleChannel());
}

std::string CRemoteCommands::PHPReadMessages(const std::string& user, const std::string& address,
                                             BOOL consoleChannel) {
    if (!SessionCheck(user, address, consoleChannel))
        return "Succ=ILLEGALUSER\n";
    if (!m_board || !m_board->IsOnBoard(user))
        return "Succ=ILLEGALUSER\n";
    // A positive result from FlushUserText, which is given the web root, reports CHANGED; zero or
    // less reports SAME.
    return m_board->FlushUserText(user, m_window.GetWebRoot()) > 0 ? "Succ=CHANGED\n" : "Succ=SAME\n";
}

void CRemoteCommands::CmdLV(CPHPRequestSocket& socket) {
    const std::string user = Trimmed(socket);
    const std::string address = TrimBlanks(socket.GetLastField());
    socket.GetText() =
        PHPLeaveBoard(user, address, socket.IsConsoleChannel()) ? "Succ=TRUE\n" : "Succ=FALSE\n";
}

BOOL CRemoteCommands::PHPLeaveBoard(const std::string& user, const std::string& address,
                                    BOOL consoleChannel) {
    // Only the user's own session may take the user off the board.
    if (!SessionCheck(user, address, consoleChannel))
        return FALSE;
    if (!m_board)
        return FALSE;
    // Success is reported even when the user was not on the board.
    m_board->RemoveUser(user);
    return TRUE;
}

void CRemoteCommands::CmdCSCE(CPHPRequestSocket& socket, BOOL start) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    std::string port;
    socket.GetField(port);
    const BOOL ok = PHPVoiceCall(m_window, user, address, socket.IsConsoleChannel(), port, start);
    // The port is read from the voice thread first; only a successful call waits for the new port,
    // so a failure reply never waits.
    int voicePort = m_window.GetVocalixThread().GetVoicePort();
    if (ok)
        voicePort = WaitForVoicePort(m_window);
    if (start)
        socket.GetText() =
            ok ? "Succ=TRUE&port=" + std::to_string(voicePort) + "\n" : "Succ=FALSE&reason=reason\n";
    else
        socket.GetText() = ok ? "Succ=TRUE\n" : "Succ=FALSE\n";
}

void CRemoteCommands::CmdCICT(CPHPRequestSocket& socket, BOOL on) {
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    socket.GetText() =
        PHPSetTalkButton(m_window, user, address, socket.IsConsoleChannel(), on) ? "Succ=TRUE" : "Succ=FALSE";
}
