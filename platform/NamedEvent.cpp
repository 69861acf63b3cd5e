#include "platform/NamedEvent.h"

#include "platform/NamedObject.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

using Internal::Bell;
using Internal::Deadline;
using Internal::FutexWait;
using Internal::FutexWakeAll;
using Internal::ObjectKind;

namespace {

// The shared record: a flag, and a sequence word that waiters of this event sleep on. Every set also
// rings the folder's bell, on which waits for several events sleep. Waiters count themselves first,
// so a setter that sees no waiter may skip the wake-up system call.
struct EventRecord {
    std::atomic<std::uint32_t> signalled;
    std::atomic<std::uint32_t> sequence;
    std::atomic<std::uint32_t> waiters;
    std::uint32_t manualReset;
};
static_assert(sizeof(EventRecord) <= Internal::kRecordBytes);

EventRecord* RecordOf(const std::shared_ptr<Internal::SharedObject>& object) {
    return object ? static_cast<EventRecord*>(object->Record()) : nullptr;
}

// Takes the event when it is set: an auto-reset event only once.
bool TryTake(EventRecord* r) {
    if (r->manualReset)
        return r->signalled.load() != 0;
    std::uint32_t set = 1;
    return r->signalled.compare_exchange_strong(set, 0);
}

DWORD TakeFirst(const std::vector<EventRecord*>& records) {
    for (std::size_t i = 0; i < records.size(); ++i)
        if (TryTake(records[i]))
            return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    return WAIT_TIMEOUT;
}

// Sleeps on the folder's bell until one of the events is set, the time is up, or cancel turns true
// (WAIT_FAILED; whoever sets it rings the bell).
DWORD WaitOnBell(const std::vector<EventRecord*>& records, Bell& bell, DWORD timeoutMs,
                 const std::atomic<bool>* cancel) {
    Deadline deadline(timeoutMs);
    DWORD result = WAIT_TIMEOUT;
    bell.sleepers.fetch_add(1);
    while (true) {
        std::uint32_t seen = bell.rings.load();
        if ((result = TakeFirst(records)) != WAIT_TIMEOUT)
            break;
        if (cancel && cancel->load()) {
            result = WAIT_FAILED;
            break;
        }
        if (!FutexWait(bell.rings, seen, deadline)) {
            result = TakeFirst(records);
            break;
        }
    }
    bell.sleepers.fetch_sub(1);
    return result;
}

} // namespace

Internal::Bell* CNamedEvent::Gather(std::span<CNamedEvent* const> events, std::vector<void*>& records) {
    if (events.empty())
        return nullptr;
    for (CNamedEvent* event : events) {
        if (!event || !event->m_object || event->m_object->Folder() != events[0]->m_object->Folder())
            return nullptr;
        records.push_back(RecordOf(event->m_object));
    }
    return &events[0]->m_object->FolderBell();
}

namespace {

std::vector<EventRecord*> Typed(const std::vector<void*>& records) {
    std::vector<EventRecord*> typed;
    for (void* r : records)
        typed.push_back(static_cast<EventRecord*>(r));
    return typed;
}

} // namespace

CNamedEvent::CNamedEvent() = default;

CNamedEvent::~CNamedEvent() {
    Close();
}

CNamedEvent::CNamedEvent(CNamedEvent&& other) noexcept
    : m_object(std::move(other.m_object)), m_existed(std::exchange(other.m_existed, false)) {}

CNamedEvent& CNamedEvent::operator=(CNamedEvent&& other) noexcept {
    if (this != &other) {
        Close();
        m_object = std::move(other.m_object);
        m_existed = std::exchange(other.m_existed, false);
    }
    return *this;
}

LONG CNamedEvent::Create(std::string_view name, bool manualReset, bool initiallySet) {
    return Acquire(name, true, manualReset, initiallySet);
}

LONG CNamedEvent::Open(std::string_view name) {
    return Acquire(name, false, false, false);
}

LONG CNamedEvent::Acquire(std::string_view name, bool create, bool manualReset, bool initiallySet) {
    Close();
    auto init = [manualReset, initiallySet](void* memory) {
        auto* r = new (memory) EventRecord{};
        r->manualReset = manualReset ? 1 : 0;
        r->signalled = initiallySet ? 1 : 0;
    };
    std::shared_ptr<Internal::SharedObject> object;
    LONG error = Internal::OpenObject(name, ObjectKind::Event, 0, create, init, nullptr, object, m_existed);
    if (error == ERROR_SUCCESS)
        m_object = std::move(object);
    return error;
}

void CNamedEvent::Close() {
    m_object.reset();
}

bool CNamedEvent::Set() {
    EventRecord* r = RecordOf(m_object);
    if (!r)
        return false;
    r->signalled.store(1);
    r->sequence.fetch_add(1);
    if (r->waiters.load() != 0)
        FutexWakeAll(r->sequence);
    Bell& bell = m_object->FolderBell();
    bell.rings.fetch_add(1);
    if (bell.sleepers.load() != 0)
        FutexWakeAll(bell.rings);
    return true;
}

bool CNamedEvent::Reset() {
    EventRecord* r = RecordOf(m_object);
    if (!r)
        return false;
    r->signalled.store(0);
    return true;
}

DWORD CNamedEvent::Wait(DWORD timeoutMs) {
    EventRecord* r = RecordOf(m_object);
    if (!r)
        return WAIT_FAILED;
    if (TryTake(r))
        return WAIT_OBJECT_0;
    if (timeoutMs == 0)
        return WAIT_TIMEOUT;
    Deadline deadline(timeoutMs);
    DWORD result = WAIT_TIMEOUT;
    r->waiters.fetch_add(1);
    while (true) {
        std::uint32_t seen = r->sequence.load();
        if (TryTake(r)) {
            result = WAIT_OBJECT_0;
            break;
        }
        if (!FutexWait(r->sequence, seen, deadline)) {
            result = TryTake(r) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
            break;
        }
    }
    r->waiters.fetch_sub(1);
    return result;
}

DWORD CNamedEvent::WaitAny(std::span<CNamedEvent* const> events, DWORD timeoutMs) {
    std::vector<void*> gathered;
    Bell* bell = Gather(events, gathered);
    if (!bell)
        return WAIT_FAILED;
    if (events.size() == 1)
        return events[0]->Wait(timeoutMs);
    std::vector<EventRecord*> records = Typed(gathered);
    DWORD result = TakeFirst(records);
    if (result != WAIT_TIMEOUT || timeoutMs == 0)
        return result;
    return WaitOnBell(records, *bell, timeoutMs, nullptr);
}

DWORD CNamedEvent::WaitAnyPumping(std::span<CNamedEvent* const> events, DWORD timeoutMs) {
    DWORD result = WaitAny(events, 0);
    if (result != WAIT_TIMEOUT || timeoutMs == 0)
        return result;
    if (!QCoreApplication::instance())
        return WaitAny(events, timeoutMs);
    std::vector<void*> gathered;
    Bell& bell = *Gather(events, gathered); // WaitAny checked them
    std::vector<EventRecord*> records = Typed(gathered);
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::thread waiter([&] {
        result = WaitOnBell(records, bell, timeoutMs, &cancel);
        done = true;
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Only the waiter's own call ends the loop with the answer. Any other end is the thread's or the
    // application's quit (they end every loop of the thread, and each later one at once): the wait
    // ends with it.
    loop.exec();
    if (!done) {
        cancel = true;
        bell.rings.fetch_add(1);
        FutexWakeAll(bell.rings);
    }
    waiter.join();
    // A wait that had its answer when the quit came keeps it (an auto-reset event was taken).
    return cancel && result == WAIT_TIMEOUT ? WAIT_FAILED : result;
}

} // namespace platform
