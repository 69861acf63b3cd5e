#include "platform/NamedMutex.h"

#include "platform/NamedObject.h"
#include "platform/Sanitizers.h"
#include "platform/WindowTable.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <utility>

namespace platform {

using Internal::CurrentTid;
using Internal::ObjectKind;

namespace {

// The shared record. The pthread mutex is process-shared and robust, so the kernel hands it on when
// its owner dies; recursion and the owner's identity are kept beside it, written only by the owner.
// The owner is its process (pid and start time: a pid, and a thread id, may be reused by a process
// that comes after a dead owner) and the thread's serial number within that process (a thread id is
// reused within a process too).
struct MutexRecord {
    pthread_mutex_t mutex;
    std::atomic<std::uint32_t> ownerPid;
    std::atomic<std::uint32_t> ownerTid;
    std::atomic<std::uint32_t> depth;
    std::atomic<std::uint64_t> ownerStart;
    std::atomic<std::uint64_t> ownerThread;
};
static_assert(sizeof(MutexRecord) <= Internal::kRecordBytes);

MutexRecord* RecordOf(const std::shared_ptr<Internal::SharedObject>& object) {
    return static_cast<MutexRecord*>(object->Record());
}

// This thread's serial number: never given twice in a process.
std::uint64_t ThreadSerial() {
    static std::atomic<std::uint64_t> next{1};
    thread_local std::uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
    return serial;
}

bool OwnedInThisProcess(const MutexRecord* r) {
    Internal::ProcessIdentity self = Internal::SelfIdentity();
    return r->ownerPid.load(std::memory_order_relaxed) == static_cast<std::uint32_t>(self.pid) &&
           r->ownerStart.load(std::memory_order_relaxed) == self.start;
}

bool OwnedByThisThread(const MutexRecord* r) {
    return r->depth.load(std::memory_order_relaxed) > 0 &&
           r->ownerThread.load(std::memory_order_relaxed) == ThreadSerial() && OwnedInThisProcess(r);
}

bool KeepForOwner(const void* record) {
    auto* r = static_cast<const MutexRecord*>(record);
    return r->depth.load() > 0 && OwnedInThisProcess(r);
}

void TakeOwnership(MutexRecord* r) {
    Internal::ProcessIdentity self = Internal::SelfIdentity();
    r->ownerPid.store(static_cast<std::uint32_t>(self.pid), std::memory_order_relaxed);
    r->ownerStart.store(self.start, std::memory_order_relaxed);
    r->ownerTid.store(CurrentTid(), std::memory_order_relaxed);
    r->ownerThread.store(ThreadSerial(), std::memory_order_relaxed);
    r->depth.store(1, std::memory_order_relaxed);
}

void InitRecord(void* memory) {
    auto* r = new (memory) MutexRecord{};
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&r->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

} // namespace

CNamedMutex::CNamedMutex() = default;

CNamedMutex::~CNamedMutex() {
    Close();
}

CNamedMutex::CNamedMutex(CNamedMutex&& other) noexcept
    : m_object(std::move(other.m_object)), m_existed(std::exchange(other.m_existed, false)) {}

CNamedMutex& CNamedMutex::operator=(CNamedMutex&& other) noexcept {
    if (this != &other) {
        Close();
        m_object = std::move(other.m_object);
        m_existed = std::exchange(other.m_existed, false);
    }
    return *this;
}

LONG CNamedMutex::Create(std::string_view name, bool initialOwner) {
    return Acquire(name, true, initialOwner);
}

LONG CNamedMutex::Open(std::string_view name) {
    return Acquire(name, false, false);
}

LONG CNamedMutex::Acquire(std::string_view name, bool create, bool initialOwner) {
    Close();
    std::shared_ptr<Internal::SharedObject> object;
    // A new mutex is taken inside the init step, before any other process can see it.
    auto init = [initialOwner](void* memory) {
        InitRecord(memory);
        if (initialOwner) {
            auto* r = static_cast<MutexRecord*>(memory);
            pthread_mutex_lock(&r->mutex);
            TakeOwnership(r);
        }
    };
    LONG error =
        Internal::OpenObject(name, ObjectKind::Mutex, 0, create, init, KeepForOwner, object, m_existed);
    if (error == ERROR_SUCCESS)
        m_object = std::move(object);
    return error;
}

void CNamedMutex::Close() {
    m_object.reset();
}

DWORD CNamedMutex::Lock(DWORD timeoutMs) {
    if (!m_object)
        return WAIT_FAILED;
    MutexRecord* r = RecordOf(m_object);
    if (OwnedByThisThread(r)) {
        r->depth.fetch_add(1, std::memory_order_relaxed);
        return WAIT_OBJECT_0;
    }
    int rc = 0;
    if (timeoutMs == INFINITE) {
        rc = pthread_mutex_lock(&r->mutex);
    } else if (timeoutMs == 0) {
        rc = pthread_mutex_trylock(&r->mutex);
    } else {
#if CORVANTA_THREAD_SANITIZER
        // ThreadSanitizer does not know clocklock and would miss the lock: its builds wait on the
        // realtime clock instead.
        timespec at{};
        clock_gettime(CLOCK_REALTIME, &at);
        at.tv_sec += static_cast<time_t>(timeoutMs / 1000);
        at.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (at.tv_nsec >= 1000000000L) {
            ++at.tv_sec;
            at.tv_nsec -= 1000000000L;
        }
        rc = pthread_mutex_timedlock(&r->mutex, &at);
#else
        Internal::Deadline deadline(timeoutMs);
        rc = pthread_mutex_clocklock(&r->mutex, CLOCK_MONOTONIC, &deadline.At());
#endif
    }
    DWORD result = WAIT_OBJECT_0;
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(&r->mutex);
        result = WAIT_ABANDONED;
    } else if (rc == ETIMEDOUT || rc == EBUSY) {
        return WAIT_TIMEOUT;
    } else if (rc != 0) {
        return WAIT_FAILED;
    }
    TakeOwnership(r);
    return result;
}

bool CNamedMutex::Unlock() {
    if (!m_object)
        return false;
    MutexRecord* r = RecordOf(m_object);
    if (!OwnedByThisThread(r))
        return false;
    if (r->depth.fetch_sub(1, std::memory_order_relaxed) > 1)
        return true;
    r->ownerThread.store(0, std::memory_order_relaxed);
    r->ownerStart.store(0, std::memory_order_relaxed);
    r->ownerTid.store(0, std::memory_order_relaxed);
    r->ownerPid.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&r->mutex);
    return true;
}

} // namespace platform
