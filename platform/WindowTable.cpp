#include "platform/WindowTable.h"

#include "platform/DataRoot.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::Internal {

namespace {

constexpr std::uint32_t kMagic = 0x57494e32; // "WIN2"

struct Header {
    std::uint32_t magic;
    std::uint32_t slotCount;
    std::atomic<std::int32_t> nextId;
    std::atomic<std::uint32_t> used; // slots at or above this index were never taken
    std::uint8_t pad[48];
};

struct Slot {
    std::atomic<std::int32_t> id;
    std::atomic<std::int32_t> pid;
    std::atomic<std::uint64_t> start;
    std::atomic<std::int32_t> tid;
    std::atomic<std::uint32_t> native; // the window system's id of the window (X11), 0 when none
};

static_assert(sizeof(Header) == 64 && sizeof(Slot) == 24);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "slots are shared between processes");

constexpr std::size_t kFileBytes = sizeof(Header) + sizeof(Slot) * WindowTable::kSlots;

Header* HeaderOf(void* view) {
    return static_cast<Header*>(view);
}

Slot* SlotsOf(void* view) {
    return reinterpret_cast<Slot*>(static_cast<char*>(view) + sizeof(Header));
}

class FileLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { flock(m_fd, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

} // namespace

namespace {

// openError (when given) receives errno of a failed open, else 0.
std::optional<std::uint64_t> StartTimeFrom(const char* path, int* openError = nullptr) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (openError)
        *openError = fd < 0 ? errno : 0;
    if (fd < 0)
        return std::nullopt;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return std::nullopt;
    buf[n] = 0;
    // The command name may hold blanks and ")": the fields start after the last ")".
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return std::nullopt;
    char state = 0;
    unsigned long long start = 0;
    // state is field 3, starttime field 22.
    if (std::sscanf(p + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                    &state, &start) != 2)
        return std::nullopt;
    if (state == 'Z' || state == 'X' || state == 'x')
        return std::nullopt;
    return start;
}

std::atomic<bool> g_selfKnown{false};
ProcessIdentity g_self;

} // namespace

std::optional<std::uint64_t> ProcessStartTime(std::int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    return StartTimeFrom(path);
}

bool IsProcessAlive(const ProcessIdentity& process) {
    if (process.pid <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", process.pid);
    int openError = 0;
    auto start = StartTimeFrom(path, &openError);
    if (!start && (openError == EMFILE || openError == ENFILE || openError == ENOMEM))
        return true; // cannot tell: this process is short of descriptors, not the other one gone
    return start && *start == process.start;
}

ProcessIdentity SelfIdentity() {
    // Asked for every message and every mutex lock: learnt once, and again in a forked child (which
    // runs alone when the fork handler clears it).
    if (g_selfKnown.load(std::memory_order_acquire))
        return g_self;
    static std::mutex mutex;
    static std::once_flag forkHandler;
    std::lock_guard lock(mutex);
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, [] { g_selfKnown = false; }); });
    if (!g_selfKnown.load(std::memory_order_relaxed)) {
        // /proc/self is this process whatever pid namespace it runs in; getpid() names it as its
        // peers see it.
        g_self = {static_cast<std::int32_t>(getpid()), StartTimeFrom("/proc/self/stat").value_or(0)};
        g_selfKnown.store(true, std::memory_order_release);
    }
    return g_self;
}

std::string WindowsDir() {
    return PrivateDir("run/windows");
}

WindowTable* WindowTable::Get() {
    // One table per data root; a root's table stays mapped until the process ends.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<WindowTable>> tables;
    std::string dir = WindowsDir();
    if (dir.empty())
        return nullptr;
    std::lock_guard lock(mutex);
    auto& table = tables[dir];
    if (!table) {
        std::unique_ptr<WindowTable> made(new WindowTable);
        // A new name for the layout with threads: processes of the old layout keep their file.
        if (!made->Open(dir + "/table2"))
            return nullptr;
        table = std::move(made);
    }
    return table.get();
}

bool WindowTable::Open(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    {
        FileLock lock(fd);
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            close(fd);
            return false;
        }
        bool fresh = static_cast<std::size_t>(st.st_size) != kFileBytes;
        if (!fresh) {
            Header h{};
            fresh = pread(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) || h.magic != kMagic ||
                    h.slotCount != kSlots;
        }
        if (fresh) {
            // A new table, or one of another layout: start over (no process can be using it).
            if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(kFileBytes)) != 0) {
                close(fd);
                return false;
            }
        }
        void* view = mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            close(fd);
            return false;
        }
        if (fresh) {
            Header* h = HeaderOf(view);
            h->slotCount = kSlots;
            h->nextId.store(kFirstId);
            h->used.store(0);
            h->magic = kMagic;
        }
        m_view = view;
    }
    m_fd = fd;
    return true;
}

void WindowTable::SweepDeadLocked() {
    Header* h = HeaderOf(m_view);
    Slot* entries = SlotsOf(m_view);
    std::map<std::int32_t, bool> alive;
    std::uint32_t used = h->used.load();
    for (std::uint32_t i = 0; i < used && i < kSlots; ++i) {
        if (entries[i].id.load(std::memory_order_acquire) == 0)
            continue;
        ProcessIdentity owner{entries[i].pid.load(), entries[i].start.load()};
        auto it = alive.find(owner.pid);
        bool ok = it != alive.end() ? it->second : IsProcessAlive(owner);
        alive[owner.pid] = ok;
        if (!ok)
            entries[i].id.store(0, std::memory_order_release);
    }
}

HWND WindowTable::Allocate(std::int32_t tid) {
    ProcessIdentity self = SelfIdentity();
    FileLock lock(m_fd);
    Header* h = HeaderOf(m_view);
    Slot* entries = SlotsOf(m_view);
    if (!m_swept) {
        // Windows of processes that died stay in the table until someone sweeps them.
        SweepDeadLocked();
        m_swept = true;
    }
    auto findFree = [&]() -> std::int64_t {
        std::uint32_t used = h->used.load();
        for (std::uint32_t i = 0; i < used && i < kSlots; ++i)
            if (entries[i].id.load(std::memory_order_acquire) == 0)
                return i;
        if (used < kSlots) {
            h->used.store(used + 1);
            return used;
        }
        return -1;
    };
    std::int64_t index = findFree();
    if (index < 0) {
        SweepDeadLocked();
        index = findFree();
        if (index < 0)
            return 0;
    }
    // Ids are never given twice while the table lives: after the last positive id they start over
    // at the first, skipping any still in use.
    HWND id = 0;
    for (;;) {
        id = h->nextId.load();
        h->nextId.store(id >= 0x7ffffff0 ? kFirstId : id + 1);
        bool inUse = false;
        std::uint32_t used = h->used.load();
        for (std::uint32_t i = 0; i < used && !inUse; ++i)
            inUse = entries[i].id.load(std::memory_order_relaxed) == id;
        if (!inUse)
            break;
    }
    Slot& slot = entries[index];
    slot.pid.store(self.pid, std::memory_order_relaxed);
    slot.start.store(self.start, std::memory_order_relaxed);
    slot.tid.store(tid, std::memory_order_relaxed);
    slot.native.store(0, std::memory_order_relaxed);
    slot.id.store(id, std::memory_order_release);
    return id;
}

void WindowTable::Release(HWND id) {
    if (id == 0)
        return;
    std::int32_t pid = SelfIdentity().pid;
    FileLock lock(m_fd);
    Slot* entries = SlotsOf(m_view);
    std::uint32_t used = HeaderOf(m_view)->used.load();
    for (std::uint32_t i = 0; i < used && i < kSlots; ++i)
        if (entries[i].id.load(std::memory_order_acquire) == id && entries[i].pid.load() == pid)
            entries[i].id.store(0, std::memory_order_release);
}

bool WindowTable::SetNative(HWND id, std::uint32_t native) {
    if (id == 0)
        return false;
    const std::int32_t pid = SelfIdentity().pid;
    FileLock lock(m_fd);
    Slot* entries = SlotsOf(m_view);
    std::uint32_t used = HeaderOf(m_view)->used.load();
    for (std::uint32_t i = 0; i < used && i < kSlots; ++i) {
        if (entries[i].id.load(std::memory_order_acquire) == id && entries[i].pid.load() == pid) {
            entries[i].native.store(native, std::memory_order_release);
            return true;
        }
    }
    return false;
}

std::uint32_t WindowTable::Native(HWND id) const {
    if (id == 0)
        return 0;
    Slot* entries = SlotsOf(m_view);
    std::uint32_t used = HeaderOf(m_view)->used.load(std::memory_order_acquire);
    for (std::uint32_t i = 0; i < used && i < kSlots; ++i) {
        if (entries[i].id.load(std::memory_order_acquire) != id)
            continue;
        const std::uint32_t native = entries[i].native.load(std::memory_order_acquire);
        // As in Owner: the value read is this id's when the id is still there.
        if (entries[i].id.load(std::memory_order_acquire) == id)
            return native;
    }
    return 0;
}

std::optional<WindowOwner> WindowTable::Owner(HWND id) const {
    if (id == 0)
        return std::nullopt;
    Slot* entries = SlotsOf(m_view);
    std::uint32_t used = HeaderOf(m_view)->used.load(std::memory_order_acquire);
    for (std::uint32_t i = 0; i < used && i < kSlots; ++i) {
        if (entries[i].id.load(std::memory_order_acquire) != id)
            continue;
        WindowOwner owner{{entries[i].pid.load(std::memory_order_relaxed),
                           entries[i].start.load(std::memory_order_relaxed)},
                          entries[i].tid.load(std::memory_order_relaxed)};
        // The slot may have been freed and taken again meanwhile; ids are never reused, so the
        // owner read is this id's when the id is still there.
        if (entries[i].id.load(std::memory_order_acquire) == id)
            return owner;
    }
    return std::nullopt;
}

} // namespace platform::Internal
