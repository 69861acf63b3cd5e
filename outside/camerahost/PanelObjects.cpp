/*
 * Builds and keeps the shared objects that stand in for the panel. ParseRelations turns relation
 * text into RelationSpec values. Create makes the two rights events, the relations table with its
 * mutex, and the free-space record. The other methods write into those mappings. UpdateRelations
 * fills the bank that is not current and only then stores its index, so a reader of the current
 * bank never sees a half-written one. SetStatus and SetLowFlag change single bytes in place with
 * atomic stores, and they read the mapped data, so Create must have succeeded first.
 */
#include "outside/camerahost/PanelObjects.h"

#include "outside/camerahost/HostRecord.h"
#include "platform/DriveKey.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace camerahost {

namespace {

// Lower-cases byte by byte, going through unsigned char so bytes above 127 are valid for tolower,
// and turns spaces into underscores. It then cuts the name to kNameBytes - 1 = 254 bytes, so a
// name copied into a zeroed 255-byte slot keeps a terminating zero.
std::string Normalise(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == ' ')
            c = '_';
    }
    if (name.size() > kNameBytes - 1)
        name.resize(kNameBytes - 1);
    return name;
}

// Empty parts are dropped, so "a;;b;" gives two parts, and separators at either end change
// nothing.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// The first int32 of the table names the current bank; a new, zero-filled table starts at bank 0.
std::int32_t& BankIndex(BYTE* table) {
    return *reinterpret_cast<std::int32_t*>(table);
}

// Skips the 4-byte bank index, then whole banks, then whole entries; e.g. bank 1, entry 2 starts
// at 4 + 16,781,312 + 131,104 = 16,912,420 bytes.
BYTE* Entry(BYTE* table, int bank, int index) {
    return table + 4 + static_cast<std::size_t>(bank) * kBankBytes +
           static_cast<std::size_t>(index) * kEntryBytes;
}

} // namespace

// An item holding '>' is a master, one ending in '<' is a slave, and anything else is a plain
// camera. E.g. "Front Door>Yard, Gate" gives the name "front_door" with the slaves "yard" and
// "_gate", because the blank after the comma is kept and becomes "_".
std::vector<RelationSpec> ParseRelations(const std::string& text) {
    std::vector<RelationSpec> cameras;
    for (const std::string& item : Split(text, ';')) {
        RelationSpec camera;
        const std::size_t master = item.find('>');
        if (master != std::string::npos) {
            camera.name = Normalise(item.substr(0, master));
            for (const std::string& slave : Split(item.substr(master + 1), ','))
                camera.slaves.push_back(Normalise(slave));
        } else if (!item.empty() && item.back() == '<') {
            camera.name = Normalise(item.substr(0, item.size() - 1));
            camera.slave = true;
        } else {
            camera.name = Normalise(item);
        }
        // Items whose name is empty after normalising, such as ">a" or "<", are dropped together
        // with their slaves.
        if (!camera.name.empty())
            cameras.push_back(std::move(camera));
    }
    return cameras;
}

// Stops at the first object that cannot be made and puts the reason in m_error; the objects made
// before it stay in place.
bool CPanelObjects::Create() {
    if (m_granted.Create(kGrantedEvent, true, false) != ERROR_SUCCESS ||
        m_refused.Create(kRefusedEvent, true, false) != ERROR_SUCCESS) {
        m_error = "cannot create the rights events";
        return false;
    }
    // A new table is all zeros: bank 0, no entries.
    if (m_relations.Create(kRelationsName, kRelationsBytes) != ERROR_SUCCESS ||
        m_relationsMutex.Create(kRelationsMutexName) != ERROR_SUCCESS) {
        m_error = "cannot create the relations table";
        return false;
    }
    if (m_freeSpace.Create(kFreeSpaceName, kFreeSpaceBytes) != ERROR_SUCCESS) {
        m_error = "cannot create the free-space record";
        return false;
    }
    // A pair for every local file system, in the first free pair, unless one carries its key.
    BYTE* pairs = static_cast<FreeSpaceBlock*>(m_freeSpace.Data())->pairs;
    // A file system with key 0 is skipped, and so is one whose key already has a pair in the
    // record.
    for (const platform::MountedFileSystem& system : platform::MountedFileSystems()) {
        if (system.key == 0 || platform::FindDrivePair(pairs, kFreeSpacePairs, system.key) >= 0)
            continue;
        for (std::size_t k = 0; k < kFreeSpacePairs; ++k) {
            // A pair is free when its key byte is 0. The flag is cleared before the key is stored
            // atomically, so a reader that finds the key never sees a stale flag with it. When
            // every one of the kFreeSpacePairs pairs is taken, the file system gets none.
            if (pairs[2 * k] == 0) {
                pairs[2 * k + 1] = 0;
                std::atomic_ref<BYTE>(pairs[2 * k]).store(system.key);
                break;
            }
        }
    }
    return true;
}

bool CPanelObjects::UpdateRelations(const std::vector<RelationSpec>& cameras) {
    const DWORD locked = m_relationsMutex.Lock(kRelationsLockMs);
    // WAIT_ABANDONED still hands the mutex to this thread, so it counts as taken. A timeout or
    // failure returns before either bank is touched.
    if (locked != WAIT_OBJECT_0 && locked != WAIT_ABANDONED) {
        std::printf(
            "Unable to acquire Mutex lock for CLayout::UpdateMasterSlaveInfo(). Please restart Gridvue.\n");
        std::fflush(stdout);
        return false;
    }
    BYTE* table = Relations();
    // Writes into the bank readers are not using. The whole bank is zeroed first, so shorter names
    // leave no old bytes behind and unused entries read as empty.
    const int target = BankIndex(table) == 0 ? 1 : 0;
    std::memset(Entry(table, target, 0), 0, kBankBytes);
    int index = 0;
    for (const RelationSpec& camera : cameras) {
        // Cameras past the 256th are left out.
        if (index == kEntries)
            break;
        BYTE* entry = Entry(table, target, index++);
        // The relation is -1 for a slave, else the full slave count, even though at most
        // kSlaveNames names are stored.
        std::int32_t relation = camera.slave ? -1 : static_cast<std::int32_t>(camera.slaves.size());
        std::memcpy(entry, &relation, sizeof relation);
        std::memcpy(entry + kEntryNameOffset, camera.name.data(), camera.name.size());
        if (!camera.slave)
            for (std::size_t s = 0; s < camera.slaves.size() && s < static_cast<std::size_t>(kSlaveNames);
                 ++s)
                std::memcpy(entry + kEntrySlavesOffset + s * kNameBytes, camera.slaves[s].data(),
                            camera.slaves[s].size());
    }
    // The release store publishes the new bank only after all its bytes are written, pairing with
    // the acquire load in SetStatus.
    std::atomic_ref<std::int32_t>(BankIndex(table)).store(target, std::memory_order_release);
    m_relationsMutex.Unlock();
    return true;
}

// Runs without the mutex. It loads the bank index with acquire ordering and searches only that
// bank.
bool CPanelObjects::SetStatus(const std::string& name, BYTE status) {
    BYTE* table = Relations();
    const int bank = std::atomic_ref<std::int32_t>(BankIndex(table)).load(std::memory_order_acquire);
    // An index other than 0 or 1 names no bank, so nothing is written.
    if (bank != 0 && bank != 1)
        return false;
    const std::string wanted = Normalise(name);
    for (int i = 0; i < kEntries; ++i) {
        BYTE* entry = Entry(table, bank, i);
        const char* entryName = reinterpret_cast<const char*>(entry + kEntryNameOffset);
        // A match needs equal length as well as equal bytes, so "cam" does not match "cam2". An
        // empty wanted name matches the first empty entry.
        if (strnlen(entryName, kNameBytes) == wanted.size() &&
            wanted == std::string(entryName, wanted.size())) {
            std::atomic_ref<BYTE>(entry[kEntryStatusOffset]).store(status);
            return true;
        }
    }
    return false;
}

// Takes the same wait as UpdateRelations; after a true result the caller must call
// ReleaseRelations on this thread.
bool CPanelObjects::HoldRelations() {
    const DWORD locked = m_relationsMutex.Lock(kRelationsLockMs);
    return locked == WAIT_OBJECT_0 || locked == WAIT_ABANDONED;
}

void CPanelObjects::ReleaseRelations() {
    m_relationsMutex.Unlock();
}

// Finds the pair whose key byte equals the drive key of path and stores only its flag byte. A key
// with no pair gives false and changes nothing.
bool CPanelObjects::SetLowFlag(const std::string& path, BYTE flag) {
    bool needsPair = false;
    const BYTE key = platform::DriveKey(path, needsPair);
    BYTE* pairs = static_cast<FreeSpaceBlock*>(m_freeSpace.Data())->pairs;
    const int pair = platform::FindDrivePair(pairs, kFreeSpacePairs, key);
    if (pair < 0)
        return false;
    std::atomic_ref<BYTE>(pairs[2 * pair + 1]).store(flag);
    return true;
}

} // namespace camerahost
