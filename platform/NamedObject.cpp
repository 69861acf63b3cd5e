/*
 * Backs every named object with one file in a per-data-root folder and counts its holders across
 * processes with flock. OpenObject finds the folder, encodes the name into a file path and, under
 * the process's table lock, OpenLocked either reuses this process's SharedObject for the path or
 * opens the file under the folder's .guard lock. It initialises the file when no other process
 * holds it and maps it otherwise. The last release of a SharedObject in the process unmaps it and
 * removes the file when no other process still holds it. The guard file's first page holds the
 * folder's Bell, and the futex and Deadline helpers give the kinds a cross-process wait.
 */
#include "platform/NamedObject.h"

#include "platform/DataRoot.h"

#include <QCryptographicHash>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::Internal {

static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free,
              "futex words must be plain 32-bit words");

namespace {

constexpr std::uint32_t kMagic = 0x4F4E5643; // "CVNO"
// Each object file holds the ObjectHeader at offset 0, the kind's record at 64 and a mapping's
// bytes from 4096, so the body starts on its own page; a mutex or event file is just the 4096-byte
// header page.
constexpr std::size_t kRecordOffset = 64;
constexpr std::size_t kBodyOffset = 4096;
// Room for the longest file name (255) with some to spare for the file system.
constexpr std::size_t kMaxFileChars = 200;

// Written at the start of each object file; kind holds the ObjectKind value and bodySize is 0 for
// anything but a mapping.
struct ObjectHeader {
    std::uint32_t magic;
    std::uint32_t kind;
    std::uint64_t bodySize;
};
// Keeps the header, the record (64 + 256 = 320 bytes) and the body from overlapping.
static_assert(sizeof(ObjectHeader) <= kRecordOffset && kRecordOffset + kRecordBytes <= kBodyOffset);

// Cached ids where 0 means not read yet; ForgetIds resets both in a forked child so that the child
// reads its own.
thread_local std::uint32_t t_tid = 0;
std::atomic<std::uint32_t> g_pid{0};
std::once_flag g_forkHandler;

void ForgetIds() {
    t_tid = 0;
    g_pid = 0;
}

void WatchForks() {
    // Registered once per process and only for the child; in the child only the forking thread
    // runs, so clearing that thread's t_tid is enough.
    std::call_once(g_forkHandler, [] { pthread_atfork(nullptr, nullptr, ForgetIds); });
}

} // namespace

// One folder of named objects (one per data root) and its guard.
class ObjectFolder {
public:
    std::string m_dir;
    // The open .guard file: flock on it serialises opens and closes across processes, and its
    // first page is mapped as m_bell.
    int m_guardFd = -1;
    Bell* m_bell = nullptr;
    // flock belongs to the open file, not the thread: the threads of one process queue here first.
    std::mutex m_threads;
};

namespace {

class FolderGuard {
public:
    // Takes the thread mutex before the flock; members are destroyed after the destructor body, so
    // the flock is released before the mutex. flock is retried only on EINTR.
    explicit FolderGuard(ObjectFolder& folder) : m_folder(folder), m_lock(folder.m_threads) {
        while (flock(m_folder.m_guardFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderGuard() { flock(m_folder.m_guardFd, LOCK_UN); }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

private:
    ObjectFolder& m_folder;
    std::lock_guard<std::mutex> m_lock;
};

// Folders stay open for the life of the process (one per data root it used).
ObjectFolder* FolderOfCurrentRoot(LONG& error) {
    static std::mutex lock;
    // Allocated and never deleted, so the map is never destroyed and stays usable at process exit.
    static auto* folders = new std::map<std::string, ObjectFolder*>;
    int err = 0;
    // The directory is looked up before the lock; each distinct directory string gets its own
    // folder.
    std::string dir = PrivateDir("run/objects", &err);
    if (dir.empty()) {
        error = ErrorFromErrno(err);
        return nullptr;
    }
    std::lock_guard guard(lock);
    if (auto it = folders->find(dir); it != folders->end())
        return it->second;
    // The guard file is created once per folder and kept; O_NOFOLLOW refuses a symbolic link in
    // its place.
    int fd = open((dir + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = ErrorFromErrno(errno);
        return nullptr;
    }
    struct stat st {};
    // Growing to one page is the same whoever does it, so no lock is needed here.
    if (fstat(fd, &st) != 0 || (st.st_size < 4096 && ftruncate(fd, 4096) != 0)) {
        error = ErrorFromErrno(errno);
        close(fd);
        return nullptr;
    }
    // This page is the Bell shared by every process of the folder; a new file's zero-filled page
    // starts rings and sleepers at 0.
    void* view = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        error = ErrorFromErrno(errno);
        close(fd);
        return nullptr;
    }
    auto* folder = new ObjectFolder;
    folder->m_dir = dir;
    folder->m_guardFd = fd;
    folder->m_bell = static_cast<Bell*>(view);
    (*folders)[dir] = folder;
    return folder;
}

// This process's objects by path. Lock order: this table, then a folder's guard.
std::mutex& TableLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Holds weak_ptr entries, so the table never keeps an object alive, and an expired entry is
// replaced by the next open of its path.
std::map<std::string, std::weak_ptr<SharedObject>>& Table() {
    static auto* table = new std::map<std::string, std::weak_ptr<SharedObject>>;
    return *table;
}

// Reserves the bytes now, so a full disk fails here and not later as SIGBUS on a write.
int Reserve(int fd, std::size_t bytes) {
    // fallocate with mode 0 allocates the blocks and sets the size; file systems without it fall
    // back to ftruncate, which only sets the size.
    if (fallocate(fd, 0, 0, static_cast<off_t>(bytes)) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    return ftruncate(fd, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
}

} // namespace

std::string EncodeName(std::string_view name, std::size_t maxChars) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Example: "a/b" gives "a%2Fb"; each escaped byte costs three characters.
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || c == '{' || c == '}';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        // Stops once the limit is passed, since the result will then be replaced by the digest
        // anyway.
        if (out.size() > maxChars)
            break;
    }
    if (out.size() <= maxChars)
        return out;
    QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(name.data(), static_cast<qsizetype>(name.size())), QCryptographicHash::Sha256);
    // '=' is itself escaped by the plain encoding, so a digest name cannot equal an encoded one;
    // the result is 65 characters.
    std::string encoded = "=";
    encoded += digest.toHex().toStdString();
    return encoded;
}

LONG ErrorFromErrno(int err) {
    // Several errnos fold into one code (ENOSPC and EMFILE both give ERROR_NOT_ENOUGH_MEMORY);
    // anything unlisted gives ERROR_GEN_FAILURE.
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
    case EDQUOT:
    case EMFILE:
    case ENFILE:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EPIPE:
    case ECONNRESET:
        return ERROR_BROKEN_PIPE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

std::uint32_t CurrentTid() {
    if (t_tid == 0) {
        WatchForks();
        t_tid = static_cast<std::uint32_t>(gettid());
    }
    return t_tid;
}

std::uint32_t CurrentPid() {
    // Relaxed order is enough, because any threads that race here all store the same value.
    std::uint32_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        WatchForks();
        pid = static_cast<std::uint32_t>(getpid());
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// Example: 1500 ms from 10 s 700000000 ns gives 11 s 1200000000 ns, carried to 12 s 200000000 ns.
// INFINITE leaves m_infinite true and m_at zero.
Deadline::Deadline(DWORD timeoutMs) {
    if (timeoutMs == INFINITE)
        return;
    m_infinite = false;
    clock_gettime(CLOCK_MONOTONIC, &m_at);
    m_at.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    m_at.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (m_at.tv_nsec >= 1000000000L) {
        m_at.tv_sec += 1;
        m_at.tv_nsec -= 1000000000L;
    }
}

bool Deadline::Passed() const {
    if (m_infinite)
        return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > m_at.tv_sec || (now.tv_sec == m_at.tv_sec && now.tv_nsec >= m_at.tv_nsec);
}

int Deadline::PollTimeout() const {
    if (m_infinite)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns =
        (static_cast<long long>(m_at.tv_sec) - now.tv_sec) * 1000000000LL + (m_at.tv_nsec - now.tv_nsec);
    if (ns <= 0)
        return 0;
    // Rounds up so poll never wakes before the deadline: 1500000 ns left gives 2 ms; the result is
    // capped at INT_MAX.
    long long ms = (ns + 999999) / 1000000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const Deadline& deadline) {
    // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC; no PRIVATE flag, as the word is
    // shared with other processes.
    long rc = syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET, expected,
                      deadline.Infinite() ? nullptr : &deadline.At(), nullptr, FUTEX_BITSET_MATCH_ANY);
    // EINTR, EAGAIN (the word already differed) and a wake all return true, so callers must
    // recheck both the word and the deadline.
    return !(rc == -1 && errno == ETIMEDOUT);
}

void FutexWakeAll(std::atomic<std::uint32_t>& word) {
    // INT_MAX wakes every waiter on the word, in any process that maps it.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void* SharedObject::Record() const {
    return static_cast<char*>(m_view) + kRecordOffset;
}

void* SharedObject::Body() const {
    return static_cast<char*>(m_view) + kBodyOffset;
}

Bell& SharedObject::FolderBell() const {
    return *m_folder->m_bell;
}

SharedObject::~SharedObject() {
    std::lock_guard table(TableLock());
    // Checks expired because another thread may already have opened the path again and stored a
    // new object under it; that entry must stay.
    if (auto it = Table().find(m_path); it != Table().end() && it->second.expired())
        Table().erase(it);
    // When kept, the fd and view are never released, so this process keeps its shared lock and the
    // file stays until the process ends.
    if (m_keepOnClose && m_keepOnClose(Record()))
        return;
    // Under the guard no other process can open the file between the test and the unlink; the
    // LOCK_EX|LOCK_NB below converts this process's own shared lock and succeeds only when no
    // other process holds one.
    FolderGuard guard(*m_folder);
    munmap(m_view, m_viewBytes);
    // Exclusive succeeds only when no other holder is left: the object dies with its last holder.
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        unlink(m_path.c_str());
    close(m_fd);
}

namespace {

LONG OpenLocked(ObjectFolder& folder, const std::string& path, ObjectKind kind, std::size_t bodySize,
                bool create, const std::function<void(void*)>& init, KeepOnClose keepOnClose,
                std::shared_ptr<SharedObject>& found, bool& existed) {
    // A live object of this process is reused without touching the file; its kind and size are
    // checked as a file's header would be.
    if (auto it = Table().find(path); it != Table().end())
        found = it->second.lock();
    if (found) {
        if (found->Kind() != kind)
            return ERROR_INVALID_HANDLE;
        if (found->BodySize() < bodySize)
            return ERROR_INVALID_PARAMETER;
        existed = true;
        return ERROR_SUCCESS;
    }

    FolderGuard guard(folder);
    // Without create, a missing file fails here with ERROR_FILE_NOT_FOUND.
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return ErrorFromErrno(errno);
    auto fail = [&](LONG error) {
        close(fd);
        return error;
    };
    ObjectHeader header{};
    std::size_t viewBytes = 0;
    void* view = MAP_FAILED;
    // A successful exclusive lock means no process holds the file, whether it was just created or
    // left behind.
    bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (alone) {
        // Nobody holds it: either it is new, or every holder is gone and it must not outlive them.
        if (!create) {
            unlink(path.c_str());
            return fail(ERROR_FILE_NOT_FOUND);
        }
        // Mutexes and events get no body, so their file is only the header page; a 100-byte
        // mapping gives a 4196-byte file.
        header = {kMagic, static_cast<std::uint32_t>(kind), kind == ObjectKind::Mapping ? bodySize : 0};
        viewBytes = kBodyOffset + header.bodySize;
        // Truncating first drops any leftover contents, so the regrown file reads as zeros before
        // init runs; existed stays false for a leftover file.
        if (ftruncate(fd, 0) != 0)
            return fail(ErrorFromErrno(errno));
        if (int err = Reserve(fd, viewBytes)) {
            (void)!ftruncate(fd, 0);
            return fail(ErrorFromErrno(err));
        }
        view = mmap(nullptr, viewBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED)
            return fail(ErrorFromErrno(errno));
        if (init)
            init(static_cast<char*>(view) + kRecordOffset);
        std::memcpy(view, &header, sizeof header);
    } else {
        // A file too short for a header, or one of another kind, answers ERROR_INVALID_HANDLE.
        if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
            header.magic != kMagic || header.kind != static_cast<std::uint32_t>(kind))
            return fail(ERROR_INVALID_HANDLE);
        if (header.bodySize < bodySize)
            return fail(ERROR_INVALID_PARAMETER);
        // Maps the size the creator stored, which may exceed the requested bodySize; BodySize
        // reports that stored size.
        viewBytes = kBodyOffset + header.bodySize;
        view = mmap(nullptr, viewBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED)
            return fail(ErrorFromErrno(errno));
        existed = true;
    }
    // Under the guard, so dropping the exclusive lock for a moment is seen by nobody.
    flock(fd, LOCK_SH);

    // From here the SharedObject owns fd and view; every earlier failure after the open closed fd
    // through fail.
    found = std::make_shared<SharedObject>(&folder, path, kind, fd, view, viewBytes, header.bodySize,
                                           keepOnClose);
    // Replaces any expired entry left for the path.
    Table()[path] = found;
    return ERROR_SUCCESS;
}

} // namespace

LONG OpenObject(std::string_view name, ObjectKind kind, std::size_t bodySize, bool create,
                const std::function<void(void*)>& init, KeepOnClose keepOnClose,
                std::shared_ptr<SharedObject>& object, bool& existed) {
    // Reset first, so every error path reports existed as false.
    existed = false;
    if (name.empty())
        return ERROR_INVALID_NAME;
    LONG error = ERROR_SUCCESS;
    ObjectFolder* folder = FolderOfCurrentRoot(error);
    if (!folder)
        return error;
    // Example: the name "Global\x" becomes the file "Global%5Cx" in the folder.
    std::string path = folder->m_dir + "/" + EncodeName(name, kMaxFileChars);
    // Released after the table lock, since releasing the last reference takes that lock again.
    std::shared_ptr<SharedObject> found;
    {
        std::lock_guard table(TableLock());
        error = OpenLocked(*folder, path, kind, bodySize, create, init, keepOnClose, found, existed);
    }
    // On failure object is left as the caller passed it.
    if (error == ERROR_SUCCESS)
        object = std::move(found);
    return error;
}

} // namespace platform::Internal
