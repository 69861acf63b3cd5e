#include "platform/MessagePipe.h"

#include "platform/DataRoot.h"
#include "platform/NamedObject.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

using Internal::Deadline;
using Internal::ErrorFromErrno;

namespace {

// A socket address holds 107 characters. Binding through "/proc/self/fd/<folder>/" keeps the
// address short however deep the data root lies; this leaves room for an encoded name of 80.
constexpr std::size_t kMaxFileChars = 80;
// A pipe's lock file is its socket's name with this after it.
constexpr std::string_view kLockSuffix = ".lock";

// The pipes folder and a name's file in it.
struct PipePlace {
    std::string dir;
    std::string file;
};

LONG PlaceOf(std::string_view name, PipePlace& place) {
    if (name.empty())
        return ERROR_INVALID_NAME;
    int err = 0;
    place.dir = PrivateDir("run/pipes", &err);
    if (place.dir.empty())
        return ErrorFromErrno(err);
    place.file = Internal::EncodeName(name, kMaxFileChars);
    return ERROR_SUCCESS;
}

// The pipes folder held exclusively while a server is made or the folder is cleared, so that no
// lock file is taken by the clearing at the moment a server tries it.
class FolderLock {
public:
    explicit FolderLock(const std::string& dir)
        : m_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (m_fd >= 0)
            close(m_fd); // lets go of the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Opens the folder and fills addr with the short path to the socket through it.
int AddressOf(const PipePlace& place, sockaddr_un& addr) {
    int dirFd = open(place.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    addr = {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/%s", dirFd, place.file.c_str());
    return dirFd;
}

// Waits until fd is ready for events, the stop descriptor is readable, or the deadline passes.
LONG PollFor(int fd, short events, int stopFd, const Deadline& deadline) {
    while (true) {
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int rc = poll(fds, stopFd >= 0 ? 2 : 1, deadline.PollTimeout());
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return ErrorFromErrno(errno);
        if (stopFd >= 0 && (fds[1].revents & POLLIN))
            return ERROR_OPERATION_ABORTED;
        if (fds[0].revents != 0)
            return ERROR_SUCCESS;
        if (rc == 0)
            return ERROR_SEM_TIMEOUT;
    }
}

} // namespace

LONG Internal::ConnectPipeSocket(std::string_view name, DWORD timeoutMs, int& fd) {
    fd = -1;
    PipePlace place;
    if (LONG error = PlaceOf(name, place))
        return error;
    sockaddr_un addr;
    int dirFd = AddressOf(place, addr);
    if (dirFd < 0)
        return ErrorFromErrno(errno);
    Deadline deadline(timeoutMs);
    LONG result = ERROR_PIPE_BUSY;
    while (true) {
        int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0) {
            result = ErrorFromErrno(errno);
            break;
        }
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            fd = s;
            result = ERROR_SUCCESS;
            break;
        }
        int err = errno;
        close(s);
        if (err == ENOENT || err == ECONNREFUSED) {
            result = ERROR_FILE_NOT_FOUND;
            break;
        }
        if (err != EAGAIN && err != EINTR) {
            result = ErrorFromErrno(err);
            break;
        }
        // The server's queue is full: nothing to wait on but time.
        if (deadline.Passed())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(dirFd);
    return result;
}

CMessagePipe::CMessagePipe() = default;

CMessagePipe::~CMessagePipe() {
    Close();
}

LONG CMessagePipe::Create(std::string_view name) {
    Close();
    PipePlace place;
    if (LONG error = PlaceOf(name, place))
        return error;
    std::string lockPath = place.dir + "/" + place.file + std::string(kLockSuffix);
    const FolderLock folder(place.dir);
    // The lock file says a live server holds the name. A closing server removes it while holding
    // it, so a lock taken on a file that is no longer there is taken again on the new one.
    int lock = -1;
    for (int attempt = 0; attempt < 16 && lock < 0; ++attempt) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return ErrorFromErrno(errno);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return ERROR_PIPE_BUSY;
        }
        struct stat held {
        }, named{};
        if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && SameFile(held, named))
            lock = fd;
        else
            close(fd);
    }
    if (lock < 0)
        return ERROR_PIPE_BUSY;

    sockaddr_un addr;
    int dirFd = AddressOf(place, addr);
    int s = dirFd < 0 ? -1 : socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    LONG error = ERROR_SUCCESS;
    if (s < 0) {
        error = ErrorFromErrno(errno);
    } else {
        // A socket file left behind by a server that died.
        unlinkat(dirFd, place.file.c_str(), 0);
        // The socket file takes the socket's mode when bound: owner-only from the start.
        if (fchmod(s, 0600) != 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(s, 16) != 0)
            error = ErrorFromErrno(errno);
    }
    if (dirFd >= 0)
        close(dirFd);
    if (error != ERROR_SUCCESS) {
        if (s >= 0)
            close(s);
        unlink(lockPath.c_str());
        close(lock);
        return error;
    }
    m_listen = s;
    m_lock = lock;
    m_socketPath = place.dir + "/" + place.file;
    m_lockPath = lockPath;
    return ERROR_SUCCESS;
}

LONG CMessagePipe::WaitForClient(DWORD timeoutMs, int stopFd) {
    if (m_listen < 0)
        return ERROR_INVALID_HANDLE;
    if (m_conn >= 0)
        return ERROR_PIPE_CONNECTED;
    Deadline deadline(timeoutMs);
    while (true) {
        if (LONG error = PollFor(m_listen, POLLIN, stopFd, deadline))
            return error;
        int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c >= 0) {
            m_conn = c;
            LearnPeer();
            return ERROR_SUCCESS;
        }
        // A client that gave up before we took it.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
            return ErrorFromErrno(errno);
    }
}

void CMessagePipe::Disconnect() {
    if (m_conn >= 0)
        close(m_conn);
    m_conn = -1;
    m_peerPid = 0;
    m_peerUid = static_cast<std::uint32_t>(-1);
}

LONG CMessagePipe::Connect(std::string_view name, DWORD timeoutMs) {
    Close();
    int fd = -1;
    if (LONG error = Internal::ConnectPipeSocket(name, timeoutMs, fd))
        return error;
    m_conn = fd;
    LearnPeer();
    return ERROR_SUCCESS;
}

LONG CMessagePipe::Read(std::string& message, DWORD timeoutMs, int stopFd) {
    message.clear();
    if (m_conn < 0)
        return ERROR_PIPE_NOT_CONNECTED;
    Deadline deadline(timeoutMs);
    char buffer[kMaxMessage + 1];
    while (true) {
        // MSG_TRUNC makes recv answer the message's real length, so a longer one is seen, not cut.
        ssize_t n = recv(m_conn, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
        if (n > static_cast<ssize_t>(kMaxMessage))
            return ERROR_MORE_DATA;
        if (n > 0) {
            message.assign(buffer, static_cast<std::size_t>(n));
            return ERROR_SUCCESS;
        }
        if (n == 0)
            return ERROR_BROKEN_PIPE;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return ErrorFromErrno(errno);
        if (LONG error = PollFor(m_conn, POLLIN, stopFd, deadline))
            return error;
    }
}

LONG CMessagePipe::Write(std::string_view message, DWORD timeoutMs) {
    if (m_conn < 0)
        return ERROR_PIPE_NOT_CONNECTED;
    // An empty message could not be told from the end of the connection.
    if (message.empty() || message.size() > kMaxMessage)
        return ERROR_INVALID_PARAMETER;
    Deadline deadline(timeoutMs);
    while (true) {
        ssize_t n = send(m_conn, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(message.size()))
            return ERROR_SUCCESS;
        if (n >= 0)
            return ERROR_GEN_FAILURE;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return ErrorFromErrno(errno);
        if (LONG error = PollFor(m_conn, POLLOUT, -1, deadline))
            return error;
    }
}

void CMessagePipe::Close() {
    Disconnect();
    if (m_listen >= 0) {
        close(m_listen);
        // Removed while the lock is still held, so no new server loses its files to us.
        unlink(m_socketPath.c_str());
        unlink(m_lockPath.c_str());
        close(m_lock);
    }
    m_listen = -1;
    m_lock = -1;
    m_socketPath.clear();
    m_lockPath.clear();
}

int RemoveAbandonedPipes() {
    int err = 0;
    const std::string dir = PrivateDir("run/pipes", &err);
    if (dir.empty())
        return 0;
    const FolderLock folder(dir);
    if (folder.Fd() < 0)
        return 0;
    std::vector<std::string> locks;
    const int listFd = openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr) {
        while (const dirent* e = readdir(d)) {
            const std::string_view name = e->d_name;
            if (name.size() > kLockSuffix.size() && name.ends_with(kLockSuffix))
                locks.emplace_back(name);
        }
        closedir(d);
    } else if (listFd >= 0) {
        close(listFd);
    }
    int removed = 0;
    for (const std::string& lock : locks) {
        const int fd = openat(folder.Fd(), lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{}, socketFile{};
        // Held: a live server. A file no longer under its name: a server closing just now.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folder.Fd(), lock.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
            const std::string socketName = lock.substr(0, lock.size() - kLockSuffix.size());
            if (fstatat(folder.Fd(), socketName.c_str(), &socketFile, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISSOCK(socketFile.st_mode))
                unlinkat(folder.Fd(), socketName.c_str(), 0);
            // Removed while held, as a closing server does.
            unlinkat(folder.Fd(), lock.c_str(), 0);
            ++removed;
        }
        close(fd);
    }
    return removed;
}

bool CMessagePipe::PeerIsSameUser() const {
    return m_conn >= 0 && m_peerUid == static_cast<std::uint32_t>(geteuid());
}

void CMessagePipe::LearnPeer() {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(m_conn, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0) {
        m_peerPid = cred.pid;
        m_peerUid = cred.uid;
    }
}

} // namespace platform
