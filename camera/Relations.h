#pragma once
// The camera's side of the panel's relations table: the named mapping in which the panel says which
// local cameras are masters of which, and in which a master camera shows whether its motion
// capture runs. A slave camera records while any of its masters does.
//
// The panel creates the table, writes a whole bank under the mutex and then makes it the current
// one; the camera reads its own entry of the current bank under the same mutex. The table:
//   int32 current bank (0 or 1), two banks of 256 RelationEntry records, 256 x 1024 spare bytes.
//
// Reading keeps within the table whatever it holds: a bank index other than 0 or 1 changes
// nothing, names are read only up to their field's end, at most 256 slave names of an entry are
// compared whatever its role says. The status bytes are single bytes that other processes write
// without the mutex; they are read and written atomically.

#include "common/RelationsTable.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CRelationsReader {
public:
    // How long a read waits for the panel's mutex before it gives up with a message.
    static constexpr DWORD kLockWaitMs = 5000;

    CRelationsReader() = default;
    CRelationsReader(const CRelationsReader&) = delete;
    CRelationsReader& operator=(const CRelationsReader&) = delete;

    // This camera's name in the table (the instance name).
    void SetName(const std::string& name);
    std::string GetName() const;

    // (Re)reads this camera's place in the current bank. Without a table (no panel, or one that
    // keeps none) nothing changes. The first read that finds the table maps it and opens its mutex
    // for the life of the reader. A master's status byte is set to motionCaptureActive at once.
    // When the mutex is not had within kLockWaitMs: the message box "Unable to acquire Mutex lock
    // for GetNewRelations(). Please restart Gridvue." and the view stays as it was. Any thread.
    void Update(BOOL motionCaptureActive);
    // The same read when the mutex is free at once; false (nothing read, nothing said) only while
    // the panel holds it.
    bool TryUpdate(BOOL motionCaptureActive);

    // TRUE when the table is mapped and a master this camera follows records motion. Any thread;
    // takes no lock of the panel's.
    bool IsAnyMasterCapturing() const;

    // A master's own status byte (1 while its motion capture runs); nothing for a camera that is
    // not a master.
    void SetOwnStatus(BYTE status);

    bool IsMapped() const;
    int OwnIndex() const;
    int OwnRole() const;
    int FollowedCount() const;
    // The own status byte's value, 0 when the camera is not a master.
    BYTE OwnStatus() const;

private:
    bool EnsureMapped();
    // Reads the table; the caller has locked the mutex, which this releases.
    void ReadLocked(BOOL motionCaptureActive);

    mutable std::mutex m_lock; // the view and the handles; never held while waiting for the panel
    std::string m_name;
    platform::CNamedMapping m_mapping;
    platform::CNamedMutex m_mutex;
    RelationsTable* m_table = nullptr;
    int m_ownIndex = 0;
    int m_ownRole = 0;
    std::uint8_t* m_ownStatus = nullptr;
    std::vector<std::uint8_t*> m_followed;
};

// The process's reader. Its readers are handed the camera's motion capture state (a master's status
// byte) by whoever asks for the read: no thread reaches the main window through it.
CRelationsReader& Relations();
bool IsAnyMasterCapturing();
