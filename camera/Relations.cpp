/*
 * Maps the panel's relations table the first time it is needed, then reads this camera's entry
 * from the current bank under the panel's named mutex. From that entry it keeps the camera's index
 * and role. A master also keeps a pointer to its own status byte; a slave keeps pointers to the
 * status bytes of the masters that list it. The process-local m_lock guards these kept values, and
 * the panel's mutex is released once the walk is done, before the new view is stored.
 */
#include "camera/Relations.h"

#include "camera/OcelApp.h"
#include "platform/MessageBox.h"

#include <atomic>
#include <cstring>

namespace {

constexpr const char* kLockFailed =
    "Unable to acquire Mutex lock for GetNewRelations(). Please restart Gridvue.";

// A name field equals the text: the same bytes up to the field's terminator, within the field.
bool NameIs(const char* field, std::size_t fieldSize, const std::string& name) {
    // The check name.size() < fieldSize keeps the terminator test inside the field. With a 32-byte
    // field, "cam1" compares 4 bytes and then needs field[4] to be zero, while a 32-byte name can
    // never match. An empty name matches nothing.
    return !name.empty() && name.size() < fieldSize && field[0] == name[0] &&
           std::memcmp(field, name.data(), name.size()) == 0 && field[name.size()] == '\0';
}

BYTE LoadByte(const std::uint8_t* byte) {
    // Status bytes sit in shared memory that other processes write without the mutex, so they go
    // through atomic_ref. Relaxed order is used because no other data is read through these bytes.
    return std::atomic_ref<std::uint8_t>(*const_cast<std::uint8_t*>(byte)).load(std::memory_order_relaxed);
}

void StoreByte(std::uint8_t* byte, BYTE value) {
    std::atomic_ref<std::uint8_t>(*byte).store(value, std::memory_order_relaxed);
}

} // namespace

void CRelationsReader::SetName(const std::string& name) {
    std::lock_guard guard(m_lock);
    m_name = name;
}

std::string CRelationsReader::GetName() const {
    std::lock_guard guard(m_lock);
    return m_name;
}

bool CRelationsReader::EnsureMapped() {
    std::lock_guard guard(m_lock);
    if (m_table)
        return true;
    // The panel creates the table; without one the camera works alone.
    if (m_mapping.Open(kRelationsMappingName, sizeof(RelationsTable)) != ERROR_SUCCESS)
        return false;
    // If the mutex cannot be created, the mapping is closed again, so a later call retries both
    // steps from the start.
    if (m_mutex.Create(kRelationsMutexName) != ERROR_SUCCESS) {
        m_mapping.Close();
        return false;
    }
    m_table = static_cast<RelationsTable*>(m_mapping.Data());
    return true;
}

void CRelationsReader::Update(BOOL motionCaptureActive) {
    if (!EnsureMapped())
        return;
    // The mutex object is never closed once open, so it is used here without the view lock, which
    // readers of the view must not wait behind for 5 s.
    const DWORD locked = m_mutex.Lock(kLockWaitMs);
    // Once the wait returns with an abandoned mutex, the mutex belongs to this thread, so that
    // case is read like a normal acquisition.
    if (locked != WAIT_OBJECT_0 && locked != WAIT_ABANDONED) {
        platform::MessageBox(0, kLockFailed, kLumivueTitle, MB_OK | MB_ICONERROR);
        return;
    }
    ReadLocked(motionCaptureActive);
}

bool CRelationsReader::TryUpdate(BOOL motionCaptureActive) {
    if (!EnsureMapped())
        return true;
    const DWORD locked = m_mutex.Lock(0);
    if (locked != WAIT_OBJECT_0 && locked != WAIT_ABANDONED)
        return false;
    ReadLocked(motionCaptureActive);
    return true;
}

void CRelationsReader::ReadLocked(BOOL motionCaptureActive) {
    const std::string name = GetName();
    const std::int32_t bank = std::atomic_ref<std::int32_t>(m_table->bank).load(std::memory_order_acquire);
    // A bank index other than 0 or 1 releases the mutex and leaves the previous view untouched.
    if (bank != 0 && bank != 1) {
        m_mutex.Unlock();
        return;
    }
    RelationEntry* entries = m_table->banks[bank];
    int index = -1;
    // The first entry carrying this camera's name wins. With no match, index stays -1, role 0 and
    // empty pointers are stored below, and m_ownIndex keeps its old value.
    for (int i = 0; i < kRelationEntries && index < 0; ++i)
        if (NameIs(entries[i].name, sizeof entries[i].name, name))
            index = i;

    int role = 0;
    std::uint8_t* own = nullptr;
    std::vector<std::uint8_t*> followed;
    if (index >= 0) {
        role = entries[index].role;
        if (role >= 1) {
            own = &entries[index].status;
            StoreByte(own, motionCaptureActive ? 1 : 0);
        } else if (role < 0) {
            // A slave scans entries up to the first one with an empty name. Each entry's role
            // gives how many slave names it has, capped at kRelationSlaveNames, and a role of 0 or
            // below compares none.
            for (int i = 0; i < kRelationEntries && entries[i].name[0] != '\0'; ++i) {
                const int slaves =
                    entries[i].role < kRelationSlaveNames ? entries[i].role : kRelationSlaveNames;
                for (int s = 0; s < slaves; ++s) {
                    if (NameIs(entries[i].slaves[s], sizeof entries[i].slaves[s], name)) {
                        followed.push_back(&entries[i].status);
                        break;
                    }
                }
            }
        }
    }
    // The new view is stored only after this release, so the panel's mutex is held just for the
    // walk.
    m_mutex.Unlock();

    std::lock_guard guard(m_lock);
    if (index >= 0)
        m_ownIndex = index;
    m_ownRole = role;
    // Only a master writes a status byte: one that pointed at an entry of an older bank goes.
    m_ownStatus = own;
    m_followed = std::move(followed);
}

bool CRelationsReader::IsAnyMasterCapturing() const {
    std::lock_guard guard(m_lock);
    if (!m_table)
        return false;
    // These pointers point into the mapping, which stays mapped for the reader's whole life. A
    // bank switch by the panel is seen only at the next Update or TryUpdate.
    for (const std::uint8_t* status : m_followed)
        if (LoadByte(status) != 0)
            return true;
    return false;
}

void CRelationsReader::SetOwnStatus(BYTE status) {
    std::lock_guard guard(m_lock);
    if (m_ownStatus)
        StoreByte(m_ownStatus, status);
}

bool CRelationsReader::IsMapped() const {
    std::lock_guard guard(m_lock);
    return m_table != nullptr;
}

int CRelationsReader::OwnIndex() const {
    std::lock_guard guard(m_lock);
    return m_ownIndex;
}

int CRelationsReader::OwnRole() const {
    std::lock_guard guard(m_lock);
    return m_ownRole;
}

int CRelationsReader::FollowedCount() const {
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_followed.size());
}

BYTE CRelationsReader::OwnStatus() const {
    std::lock_guard guard(m_lock);
    return m_ownStatus ? LoadByte(m_ownStatus) : 0;
}

CRelationsReader& Relations() {
    static CRelationsReader reader;
    return reader;
}

bool IsAnyMasterCapturing() {
    return Relations().IsAnyMasterCapturing();
}
