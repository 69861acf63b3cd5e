/*
 * Keeps the shared relations table that camera processes read, guarded by a named mutex that is
 * created when the object is built. MapRelations creates and zeroes the table, and Update then
 * rewrites it under the mutex. Update uses two banks: it fills the one that is not current and
 * only then switches the table's bank index to it.
 */
#include "panel/RelationsWriter.h"

#include "platform/MessageBox.h"

#include <atomic>
#include <cstring>

namespace {

// Copies at most 254 bytes and always ends the field with a NUL. A 300-byte name keeps its first
// 254 bytes, with the NUL at index 254.
void CopyName(char (&field)[255], const std::string& name) {
    const std::size_t n = name.size() < sizeof field - 1 ? name.size() : sizeof field - 1;
    std::memcpy(field, name.data(), n);
    field[n] = '\0';
}

} // namespace

CRelationsWriter::CRelationsWriter() {
    // Made with the layout, whichever side comes first creates it.
    m_mutex.Create(kRelationsMutexName);
}

BOOL CRelationsWriter::MapRelations() {
    if (m_mapping.Create(kRelationsMappingName, sizeof(RelationsTable)) != ERROR_SUCCESS)
        return FALSE;
    // Zeroing the whole table also sets the bank index to 0, so bank 0 is current and both banks
    // start empty.
    std::memset(m_mapping.Data(), 0, sizeof(RelationsTable));
    return TRUE;
}

void CRelationsWriter::UnmapRelations() {
    m_mapping.Close();
}

BOOL CRelationsWriter::Update(const std::vector<LocalRelation>& cameras, DWORD lockWaitMs) {
    const DWORD locked = m_mutex.Lock(lockWaitMs);
    // WAIT_ABANDONED also counts as owning the mutex. It means an earlier owner ended while still
    // holding it, and the table is rewritten anyway.
    if (locked != WAIT_OBJECT_0 && locked != WAIT_ABANDONED) {
        platform::MessageBox(
            0, "Unable to acquire Mutex lock for CLayout::UpdateMasterSlaveInfo(). Please restart Gridvue.",
            "Gridvue", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    RelationsTable* table = Table();
    // Without a mapped table the mutex is released before returning, so the table's other users
    // are not blocked.
    if (!table) {
        m_mutex.Unlock();
        return FALSE;
    }
    std::atomic_ref<std::int32_t> current(table->bank);
    // Picks the bank that is not current. With bank 0 current, bank 1 is cleared and filled, then
    // becomes current.
    const int target = current.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    RelationEntry* bank = table->banks[target];
    // Clearing the target first removes entries and slave names left by older updates when the new
    // list is shorter.
    std::memset(bank, 0, sizeof table->banks[target]);
    int index = 0;
    for (const LocalRelation& camera : cameras) {
        // Cameras past kRelationEntries are left out without any error.
        if (index == kRelationEntries)
            break;
        RelationEntry& entry = bank[index++];
        CopyName(entry.name, camera.name);
        if (camera.slave) {
            // A slave's role is -1, and it stores no slave names.
            entry.role = -1;
            continue;
        }
        // A master's role is its full slave count, even when only the first kRelationSlaveNames
        // names fit into the entry.
        entry.role = static_cast<std::int32_t>(camera.slaves.size());
        for (std::size_t s = 0; s < camera.slaves.size() && s < static_cast<std::size_t>(kRelationSlaveNames);
             ++s)
            CopyName(entry.slaves[s], camera.slaves[s]);
    }
    // The whole bank is written before it becomes the current one.
    current.store(target, std::memory_order_release);
    // The mutex is released only after the bank switch, so a reader holding the mutex never sees
    // it halfway.
    m_mutex.Unlock();
    return TRUE;
}
