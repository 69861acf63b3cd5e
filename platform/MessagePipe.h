#pragma once
// A duplex message pipe between two processes of the data root (a named pipe in message mode):
// one message sent by one Write arrives by one Read, whole, or not at all. Messages hold 1 to
// kMaxMessage bytes; a longer one is an error on both sides, never cut silently.
//
// The server Creates the pipe, waits for a client (the wait also ends when a stop descriptor becomes
// readable, see CPollEvent), exchanges messages, Disconnects and waits for the next one. Clients
// that come while the server serves another one queue until it gets to them. Each side learns
// which process and user is at the other end from the kernel (SO_PEERCRED), not from the peer's
// word. Pipes are Unix seqpacket sockets in RuntimeDir()/pipes (0700); names are encoded as for the
// named objects (hashed when long) and never leave that folder.

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class CMessagePipe {
public:
    static constexpr std::size_t kMaxMessage = 4104;

    CMessagePipe();
    ~CMessagePipe();
    CMessagePipe(const CMessagePipe&) = delete;
    CMessagePipe& operator=(const CMessagePipe&) = delete;

    // Server: makes the pipe. ERROR_PIPE_BUSY when a live server holds the name (a dead one's pipe is
    // taken over), ERROR_INVALID_NAME for an empty name. Waits while another process makes a pipe
    // or clears the folder (RemoveAbandonedPipes): a few file operations.
    LONG Create(std::string_view name);
    // Server: waits for the next client. ERROR_SUCCESS (connected), ERROR_SEM_TIMEOUT,
    // ERROR_OPERATION_ABORTED (stopFd became readable), ERROR_PIPE_CONNECTED (Disconnect first).
    // Waits at most timeoutMs (INFINITE: until a client comes or stopFd is set).
    LONG WaitForClient(DWORD timeoutMs = INFINITE, int stopFd = -1);
    // Server: ends the exchange with the current client; the pipe stays for the next one.
    void Disconnect();

    // Client: connects to the server of that name, retrying while it cannot take more clients.
    // ERROR_FILE_NOT_FOUND when no server has the pipe, ERROR_PIPE_BUSY when the time ran out.
    // Waits at most timeoutMs.
    LONG Connect(std::string_view name, DWORD timeoutMs = 5000);

    // One whole message. ERROR_BROKEN_PIPE (the other end went), ERROR_MORE_DATA (the message was
    // longer than kMaxMessage; it is dropped), ERROR_SEM_TIMEOUT, ERROR_OPERATION_ABORTED (stopFd),
    // ERROR_PIPE_NOT_CONNECTED. Waits at most timeoutMs (INFINITE: until a message comes, the other
    // end goes or stopFd is set).
    LONG Read(std::string& message, DWORD timeoutMs = INFINITE, int stopFd = -1);
    // ERROR_INVALID_PARAMETER for an empty message or one longer than kMaxMessage (nothing is sent),
    // ERROR_BROKEN_PIPE, ERROR_SEM_TIMEOUT, ERROR_PIPE_NOT_CONNECTED. Waits at most timeoutMs for room
    // (INFINITE: until the other end reads or goes).
    LONG Write(std::string_view message, DWORD timeoutMs = INFINITE);

    bool IsListening() const { return m_listen >= 0; }
    bool IsConnected() const { return m_conn >= 0; }
    // The process and user at the other end while connected (0 and -1 otherwise).
    std::int32_t PeerPid() const { return m_peerPid; }
    std::uint32_t PeerUid() const { return m_peerUid; }
    // Whether the other end runs as the same user as this process (false when not connected).
    bool PeerIsSameUser() const;

    // Ends any exchange; a server also removes its pipe.
    void Close();

private:
    void LearnPeer();

    int m_listen = -1;
    int m_conn = -1;
    int m_lock = -1;
    std::string m_socketPath;
    std::string m_lockPath;
    std::int32_t m_peerPid = 0;
    std::uint32_t m_peerUid = static_cast<std::uint32_t>(-1);
};

// Removes the pipes that servers which died left behind: a server killed before it could Close
// leaves its socket and lock file, and a name that carries its process (a head notification pipe)
// is never taken over by a later server. A pipe counts as left only when no process holds its lock
// file, which the kernel lets go of when its server dies; a live server's pipe is never touched.
// Files of other kinds stay. Runs under the folder lock that Create takes, so no pipe is made
// meanwhile; waits while another process makes a pipe. Returns how many pipes were removed.
int RemoveAbandonedPipes();

namespace Internal {
// A raw connection to a pipe's socket, for the pipe itself and for tests that play a peer which
// breaks the rules.
LONG ConnectPipeSocket(std::string_view name, DWORD timeoutMs, int& fd);
} // namespace Internal

} // namespace platform
